#include "ValueList.h"

#include "ValueField.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 2;      // around the lines, inside the frame
constexpr int kRowSpacing = 4;  // between two lines
constexpr int kNoteSpacing = 1; // between a line's field and the words above or under it

} // namespace

QLabel* FormWordsLabel(const QString& inWords, QWidget* inParent)
{
    auto* label = new QLabel(inParent);
    label->setTextFormat(Qt::PlainText);
    label->setText(inWords);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

ValueList::ValueList(const FormRow& inList, QWidget* inParent)
    : QAbstractScrollArea(inParent)
    , mList(inList)
{
    if (mList.values.isEmpty())
        mList.values = QStringList{QString()};
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed from the start: a scroll bar that came and went would change the lines' width after
    // their notes were written.
    setVerticalScrollBarPolicy(inList.values.size() > FormSheet::kListLines ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // One field and the words under it, never shown, tell the sizes every line shares.
    mPrototype = MakeCell();
    mFieldHeight = mPrototype.field->sizeHint().height();
    mPrototype.more->setText(FormSheet::MoreNote(999999));
    mMoreHeight = mPrototype.more->sizeHint().height();

    // Each value's width on a field's line, measured once; the widest of the first
    // kShownCharacters characters is how wide the box asks to be.
    const QFontMetricsF metrics(mPrototype.field->font());
    mWidths.reserve(size_t(mList.values.size()));
    qreal widest = 0;
    for (const QString& value : std::as_const(mList.values)) {
        const qreal width = metrics.horizontalAdvance(value);
        mWidths.push_back(float(width));
        widest = std::max(widest, value.size() <= FormSheet::kShownCharacters
                                      ? width
                                      : ValueField::DrawnWidthOf(value, FormSheet::kShownCharacters, metrics));
    }
    mCut.assign(mWidths.size(), -1);
    mWantedWidth = mPrototype.field->WidthFor(widest) + 2 * kMargin + 2 * frameWidth() +
                   (inList.values.size() > FormSheet::kListLines ? verticalScrollBar()->sizeHint().width() : 0);
    verticalScrollBar()->setSingleStep(mFieldHeight);
}

ValueList::~ValueList() = default;

ValueList::Cell ValueList::MakeCell()
{
    Cell cell;
    cell.box = new QWidget(viewport());
    cell.note = FormWordsLabel(QString(), cell.box);
    cell.field = new ValueField(QString(), FormRow::Deciding::start, false, cell.box);
    cell.more = FormWordsLabel(QString(), cell.box);
    cell.box->hide();
    return cell;
}

int ValueList::LineWidth() const
{
    // From the box's own width, not the viewport's: a box not yet shown has not placed its viewport.
    const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? verticalScrollBar()->sizeHint().width() : 0;
    return std::max(1, width() - 2 * frameWidth() - bar - 2 * kMargin);
}

bool ValueList::IsCut(qsizetype inRow) const
{
    if (mCut[size_t(inRow)] >= 0)
        return mCut[size_t(inRow)] != 0;
    return mPrototype.field->WouldCut(mWidths[size_t(inRow)], LineWidth());
}

int ValueList::NoteHeight(qsizetype inRow) const
{
    const QString note = mList.notes.value(inRow);
    if (note.isEmpty())
        return 0;
    auto known = mNoteHeights.constFind(note);
    if (known == mNoteHeights.constEnd()) {
        mPrototype.note->setText(note);
        known = mNoteHeights.insert(note, mPrototype.note->heightForWidth(LineWidth()));
    }
    return *known + kNoteSpacing;
}

int ValueList::RowHeight(qsizetype inRow) const
{
    return NoteHeight(inRow) + mFieldHeight + (IsCut(inRow) ? kNoteSpacing + mMoreHeight : 0);
}

void ValueList::LayOutRows()
{
    if (mLaidOutWidth != LineWidth()) {
        mLaidOutWidth = LineWidth();
        mNoteHeights.clear();
        std::fill(mCut.begin(), mCut.end(), -1); // the fields' words were for another width
    }
    mTops.resize(mWidths.size() + 1);
    mTops[0] = kMargin;
    LayOutRowsFrom(0);
}

void ValueList::LayOutRowsFrom(qsizetype inRow)
{
    for (size_t row = size_t(inRow); row < mWidths.size(); ++row)
        mTops[row + 1] = mTops[row] + RowHeight(qsizetype(row)) + kRowSpacing;
    const int end = mTops.back() - kRowSpacing + kMargin;
    const int seen = std::max(0, height() - 2 * frameWidth());
    verticalScrollBar()->setPageStep(seen);
    verticalScrollBar()->setRange(0, std::max(0, end - seen));
}

qsizetype ValueList::RowAt(int inY) const
{
    const auto after = std::upper_bound(mTops.begin(), mTops.end() - 1, inY);
    const qsizetype row = std::max<qsizetype>(0, qsizetype(after - mTops.begin()) - 1);
    // Only the spacing after a row is at inY: the row is out of sight.
    return row + 1 < RowCount() && inY >= mTops[size_t(row) + 1] - kRowSpacing ? row + 1 : row;
}

ValueList::Cell& ValueList::CellFor(qsizetype inRow, std::vector<Cell>& ioFree)
{
    for (Cell& cell : mCells)
        if (cell.row == inRow)
            return cell;
    Cell cell;
    if (!ioFree.empty()) {
        cell = ioFree.back();
        ioFree.pop_back();
    } else {
        cell = MakeCell();
    }
    // A field that had the keys gives them to the box: its value is now another line's.
    if (cell.field->hasFocus())
        setFocus(Qt::OtherFocusReason);
    cell.row = inRow;
    cell.field->SetValue(mList.values[inRow], mList.LineDeciding(inRow));
    const QString note = mList.notes.value(inRow);
    cell.note->setText(note);
    cell.note->setVisible(!note.isEmpty());
    mCells.push_back(cell);
    return mCells.back();
}

void ValueList::PlaceCells(qsizetype inAtLeastRows)
{
    if (mPlacing)
        return;
    mPlacing = true;
    if (mTops.size() != mWidths.size() + 1 || mLaidOutWidth != LineWidth())
        LayOutRows();
    const int seen = std::max(0, height() - 2 * frameWidth());
    const int width = LineWidth();
    for (int pass = 0; pass < 3; ++pass) {
        const int top = verticalScrollBar()->value();
        const int bottom = top + seen;
        const qsizetype first = RowAt(top);
        qsizetype last = first;
        while (last < RowCount() && (mTops[size_t(last)] < bottom || last < inAtLeastRows))
            ++last;
        // The cells of rows no longer in view are free for those that came into view.
        std::vector<Cell> free;
        std::vector<Cell> kept;
        for (const Cell& cell : mCells)
            (cell.row >= first && cell.row < last ? kept : free).push_back(cell);
        mCells = kept;
        bool moved = false;
        qsizetype row = first;
        for (; row < RowCount() && (mTops[size_t(row)] < verticalScrollBar()->value() + seen || row < inAtLeastRows);
             ++row) {
            Cell& cell = CellFor(row, free);
            const int noteHeight = NoteHeight(row);
            cell.note->setGeometry(0, 0, width, std::max(0, noteHeight - kNoteSpacing));
            cell.field->setGeometry(0, noteHeight, width, mFieldHeight);
            cell.field->Rest();
            const qsizetype hidden = cell.field->Hidden();
            if ((hidden > 0) != IsCut(row)) {
                mCut[size_t(row)] = hidden > 0 ? 1 : 0;
                LayOutRowsFrom(row);
                moved = true;
            }
            cell.more->setText(FormSheet::MoreNote(hidden));
            cell.more->setGeometry(0, noteHeight + mFieldHeight + kNoteSpacing, width, mMoreHeight);
            cell.more->setVisible(hidden > 0);
            cell.box->setGeometry(kMargin, mTops[size_t(row)] - verticalScrollBar()->value(), width, RowHeight(row));
            cell.box->show();
        }
        // Rows that moved out of view below, as a line above them grew.
        for (auto cell = mCells.begin(); cell != mCells.end();) {
            if (cell->row >= row) {
                free.push_back(*cell);
                cell = mCells.erase(cell);
            } else {
                ++cell;
            }
        }
        for (Cell& cell : free) {
            cell.row = -1;
            cell.box->hide();
            mCells.push_back(cell);
        }
        if (!moved)
            break;
    }
    mPlacing = false;
}

QList<qsizetype> ValueList::LineRows() const
{
    QList<qsizetype> rows;
    for (const Cell& cell : mCells)
        if (cell.row >= 0)
            rows << cell.row;
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<ValueField*> ValueList::Lines() const
{
    QList<ValueField*> fields;
    for (const qsizetype row : LineRows())
        for (const Cell& cell : mCells)
            if (cell.row == row)
                fields << cell.field;
    return fields;
}

QList<QLabel*> ValueList::LineNotes() const
{
    QList<QLabel*> notes;
    for (const qsizetype row : LineRows())
        for (const Cell& cell : mCells)
            if (cell.row == row)
                notes << cell.more;
    return notes;
}

void ValueList::ScrollToRow(qsizetype inRow)
{
    if (mTops.size() != mWidths.size() + 1)
        LayOutRows();
    verticalScrollBar()->setValue(mTops[size_t(std::clamp<qsizetype>(inRow, 0, RowCount() - 1))] - kMargin);
    PlaceCells();
}

void ValueList::WriteNotesAndFit()
{
    LayOutRows();
    // The first kListLines lines are what the box is made to show: the fields say whether each
    // is cut before the box takes its height.
    const qsizetype shown = std::min<qsizetype>(RowCount(), FormSheet::kListLines);
    verticalScrollBar()->setValue(0);
    PlaceCells(shown);
    const int bottom = mTops[size_t(shown)] - kRowSpacing + kMargin;
    setFixedHeight(bottom + 2 * frameWidth());
    LayOutRowsFrom(0);
    PlaceCells();
}

void ValueList::resizeEvent(QResizeEvent* inEvent)
{
    QAbstractScrollArea::resizeEvent(inEvent);
    if (mLaidOutWidth != LineWidth())
        LayOutRows();
    else
        LayOutRowsFrom(0);
    PlaceCells();
}

void ValueList::scrollContentsBy(int, int)
{
    PlaceCells();
}

QSize ValueList::sizeHint() const
{
    return QSize(mWantedWidth, height());
}

QSize ValueList::minimumSizeHint() const
{
    return QSize(80, height());
}
