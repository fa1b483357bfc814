// FormSheet: an asking sheet drawn as a form: the program's own words (sentences, labels, list
// headings and the notes beside a list's values) kept apart from the values it shows (names,
// hosts, paths, addresses that came from a document, the disk or the network). A value is shown
// in a read-only field of its own on one line, the whole of it selectable; a field's value longer
// than kShownCharacters is followed by "(N more characters)" unless it is whole (an address,
// never cut). A list's values stand one to a line in a box that scrolls and never grows past
// kListLines. The presenter draws it (FormBox) or records it (ScriptedPresenter); neither lets a
// value touch the program's words. The values must come already written for showing (no line
// break in them): the sheet does not judge them. A plain value; any thread.
#pragma once

#include "Presenter.h"

#include <QString>
#include <QStringList>

#include <vector>

struct FormRow {
    enum class Kind { sentence, field, list };
    Kind kind = Kind::sentence;
    QString words;      // the program's: a sentence, a field's label, a list's heading
    QStringList values; // a field's one value; a list's values, one a line
    QStringList notes;  // a field: the program's words after its value; a list: before each value ("" for none)
    bool whole = false; // a field never cut (an address)
};

struct FormSheet {
    static constexpr int kShownCharacters = 120;
    static constexpr int kListLines = 5;

    AlertKind kind = AlertKind::caution;
    QString message;
    AlertButtons buttons = AlertButtons::okCancelDefaultCancel;
    std::vector<FormRow> rows;

    void AddSentence(const QString& inWords);
    void AddField(const QString& inLabel, const QString& inValue, const QString& inNote = {});
    void AddWholeField(const QString& inLabel, const QString& inValue, const QString& inNote = {});
    // inNotes: the program's words before each value; none, or one for each value.
    void AddList(const QString& inHeading, const QStringList& inValues, const QStringList& inNotes = {});

    // The sentences, labels and headings in order: what the program says, whatever the values.
    QStringList Words() const;
    // The form as lines of text (for a log or a test): each sentence, "label value note", a
    // heading then each "note value" of its list.
    QString PlainText() const;
    // "(N more characters)" when inValue is cut on a field; empty when it is shown whole.
    static QString MoreNote(const QString& inValue);
};
