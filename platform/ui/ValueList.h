// ValueList: a form's list: its values one to a line, each line drawn as a ValueField of its own
// (so each rests with its deciding end in sight: an address's domain, a host's last labels; a
// path's or a name's start) with the program's words for it (the list's note) on a line above
// it, and "(N more characters)" under it, counted from what is drawn, whenever the line does not
// draw its whole value. The lines stand in a box that scrolls up and down, never sideways, and
// never grows past FormSheet::kListLines lines.
//
// Only the lines in view are made: a few fields are kept and given the values of the lines
// scrolled into view, so a list of a hundred thousand lines costs what its visible lines cost,
// plus a few bytes a line (its place in the box and the width of its value, measured once with
// the field's font). Whether a line is cut, which decides whether it takes the note's room, is
// judged from that width, then from the field itself once the line is drawn; the lines below
// move if the field says otherwise. GUI thread only.
#pragma once

#include "FormSheet.h"

#include <QAbstractScrollArea>
#include <QHash>

#include <vector>

class QLabel;
class ValueField;

// A label of the form's own words: plain text, wrapped, selectable (the form's and its lists').
QLabel* FormWordsLabel(const QString& inWords, QWidget* inParent);

class ValueList : public QAbstractScrollArea {
    Q_OBJECT

public:
    ValueList(const FormRow& inList, QWidget* inParent);
    ~ValueList() override;

    // How many lines it has (one, empty, for a list of none).
    qsizetype RowCount() const { return qsizetype(mWidths.size()); }
    // The lines drawn now (in view, whole or in part), top to bottom: each one's row, its field
    // and the words under it ("(N more characters)"; hidden when none).
    QList<qsizetype> LineRows() const;
    QList<ValueField*> Lines() const;
    QList<QLabel*> LineNotes() const;
    // Scrolls so that row inRow stands at the top (or as near as the end allows).
    void ScrollToRow(qsizetype inRow);

    // Writes under each line in view what it does not draw at its present width, then takes the
    // height of its first kListLines lines.
    void WriteNotesAndFit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* inEvent) override;
    void scrollContentsBy(int inDx, int inDy) override;

private:
    struct Cell {
        QWidget* box = nullptr;
        QLabel* note = nullptr;
        ValueField* field = nullptr;
        QLabel* more = nullptr;
        qsizetype row = -1;
    };

    // The width inside the box's margins that a line's field takes.
    int LineWidth() const;
    // Whether row inRow's value is cut at the present width (the field's word once it was drawn).
    bool IsCut(qsizetype inRow) const;
    int NoteHeight(qsizetype inRow) const;
    int RowHeight(qsizetype inRow) const;
    // Every row's place from the present width; then the scroll bar's range.
    void LayOutRows();
    void LayOutRowsFrom(qsizetype inRow);
    // The row at height inY of the lines (the last one below them).
    qsizetype RowAt(int inY) const;
    // Gives the rows in view (and at least the first inAtLeastRows) fields; a field that draws
    // otherwise than its row's width said moves the rows below.
    void PlaceCells(qsizetype inAtLeastRows = 0);
    Cell& CellFor(qsizetype inRow, std::vector<Cell>& ioFree);
    Cell MakeCell();

    FormRow mList;
    std::vector<float> mWidths;    // each value's drawn width on a field's line, from the font
    std::vector<signed char> mCut; // -1 judged from the width; else what the drawn field said
    std::vector<int> mTops;        // each row's top in the lines; one more: their end
    Cell mPrototype;               // never shown: what a line's parts measure
    std::vector<Cell> mCells;      // the rows in view, and spare ones (row -1)
    mutable QHash<QString, int> mNoteHeights; // at mLaidOutWidth
    int mLaidOutWidth = -1;
    int mFieldHeight = 0;
    int mMoreHeight = 0;
    int mWantedWidth = 0;
    bool mPlacing = false;
};
