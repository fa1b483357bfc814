// ValueList: a form's list: its values one to a line, each line a ValueField of its own (so each
// rests with its deciding end in sight: an address's domain, a host's last labels; a path's or a
// name's start) with the program's words for it (the list's note) on a line above it, and
// "(N more characters)" under it, counted from what is drawn, whenever the line does not draw its
// whole value. The lines stand in a box that scrolls up and down, never sideways, and never grows
// past FormSheet::kListLines lines. GUI thread only.
#pragma once

#include "FormSheet.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;
class ValueField;

// A label of the form's own words: plain text, wrapped, selectable (the form's and its lists').
QLabel* FormWordsLabel(const QString& inWords, QWidget* inParent);

class ValueList : public QScrollArea {
    Q_OBJECT

public:
    ValueList(const FormRow& inList, QWidget* inParent);

    // Each line's field, and the words under it ("(N more characters)"; hidden when none).
    QList<ValueField*> Lines() const { return mLines; }
    QList<QLabel*> LineNotes() const { return mMoreNotes; }

    // Writes under each line what it does not draw at its present width, then takes the height
    // of its first kListLines lines.
    void WriteNotesAndFit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QList<ValueField*> mLines;
    QList<QLabel*> mMoreNotes;
    QList<QWidget*> mCells;
    int mWantedWidth = 0;
};
