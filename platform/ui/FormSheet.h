// FormSheet: an asking sheet drawn as a form: the program's own words (sentences, labels, list
// headings and the notes beside a list's values) kept apart from the values it shows (names,
// hosts, paths, addresses that came from a document, the disk or the network). A value is shown
// in a read-only field of its own on one line, the whole of it selectable, drawn left to right in
// the order its characters stand; a field is made wide enough for kShownCharacters of its value
// (all of it when the value is whole: an address), and wherever what is drawn is not the whole
// value, "(N more characters)" says so, with the end that decides what the value is (a host's
// last labels, an address's domain; a path's or a name's start) in sight. A list's values stand
// one to a line, each line a field of its own under the same rule (its deciding end in sight,
// "(N more characters)" under it when cut), in a box that scrolls and never grows past
// kListLines lines. The presenter draws it
// (AlertBox with FormView) or records it (ScriptedPresenter); neither lets a value touch the
// program's words. The values must come already written for showing (no line break and no
// bidirectional formatting character in them): the sheet does not judge them. A plain value;
// any thread.
#pragma once

#include "Presenter.h"

#include <QString>
#include <QStringList>

#include <vector>

struct FormRow {
    enum class Kind { sentence, field, list };
    // The end of a field's value that tells what it is, kept in sight when the value is cut:
    // a host's last labels and an address's domain are at its end; a path, a name or a number
    // is read from its start.
    enum class Deciding { start, end };
    Kind kind = Kind::sentence;
    QString words;      // the program's: a sentence, a field's label, a list's heading
    QStringList values; // a field's one value; a list's values, one a line
    QStringList notes;  // a field: the program's words after its value; a list: before each value ("" for none)
    bool whole = false; // a field made wide enough for all of its value (an address)
    Deciding deciding = Deciding::start;  // a field's
    QList<Deciding> lineDeciding;        // a list's, one for each value (start where none is given)

    // The deciding end of a list's line inLine.
    Deciding LineDeciding(qsizetype inLine) const { return lineDeciding.value(inLine, Deciding::start); }
};

struct FormSheet {
    static constexpr int kShownCharacters = 120;
    static constexpr int kListLines = 5;

    AlertKind kind = AlertKind::caution;
    QString message;
    AlertButtons buttons = AlertButtons::okCancelDefaultCancel;
    std::vector<FormRow> rows;

    void AddSentence(const QString& inWords);
    void AddField(const QString& inLabel, const QString& inValue, const QString& inNote = {},
                  FormRow::Deciding inDeciding = FormRow::Deciding::start);
    void AddWholeField(const QString& inLabel, const QString& inValue, const QString& inNote = {},
                       FormRow::Deciding inDeciding = FormRow::Deciding::end);
    // inNotes: the program's words before each value; none, or one for each value. inDeciding:
    // each value's deciding end; one for all of them, or one for each.
    void AddList(const QString& inHeading, const QStringList& inValues, const QStringList& inNotes = {},
                 const QList<FormRow::Deciding>& inDeciding = {});

    // The sentences, labels and headings in order: what the program says, whatever the values.
    QStringList Words() const;
    // The form as lines of text (for a log or a test): each sentence, "label value note", a
    // heading then each "note value" of its list.
    QString PlainText() const;
    // "(N more characters)": the note of a field that draws all but inHidden characters of its
    // value; empty for none hidden.
    static QString MoreNote(qsizetype inHidden);
};
