/*
 * Measures a one-line ValueText on its document's first laid-out line: DrawnWidth sizes the field,
 * RestingScroll picks the scroll that shows the deciding end, and Hidden counts what lies outside
 * it. Rest clears the selection and applies that scroll after each new value, resize, show and
 * loss of focus. DrawnWidthOf and WouldCut measure with font metrics instead, for callers without
 * a laid-out field.
 */
#include "ValueField.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace {

// The laid-out line of a document's first block (laid out now if it was not yet).
QTextLine FirstLine(const QTextDocument* inDocument)
{
    const QTextBlock block = inDocument->firstBlock();
    // Asking for the block's rect makes the layout lay the block out, so its QTextLayout has
    // lines.
    inDocument->documentLayout()->blockBoundingRect(block);
    return block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineAt(0) : QTextLine();
}

} // namespace

ValueField::ValueField(const QString& inValue, FormRow::Deciding inDeciding, bool inWhole, QWidget* inParent)
    : ValueText(inParent)
    , mDeciding(inDeciding)
    , mWhole(inWhole)
{
    SetLines({Line{QString(), inValue}});
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ValueField::SetValue(const QString& inValue, FormRow::Deciding inDeciding)
{
    mDeciding = inDeciding;
    SetLines({Line{QString(), inValue}});
    Rest();
}

qreal ValueField::DrawnWidthOf(const QString& inValue, qsizetype inCharacters, const QFontMetricsF& inMetrics)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, inValue);
    qsizetype end = 0;
    // One grapheme boundary per character: for "e" plus a combining accent, inCharacters 1 ends at
    // 2 code units; it stops early at the value's end.
    for (qsizetype i = 0; i < inCharacters && end < inValue.size(); ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return inMetrics.horizontalAdvance(inValue.left(end));
}

int ValueField::WidthFor(qreal inTextWidth) const
{
    // Worked example: a margin of 4 and a frame of 1 give 10, so text 100.3 wide asks for 101 + 10
    // + 2 = 113, never under 80.
    const int margins = int(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth();
    // One pixel over: the document counts its width in whole pixels.
    return std::max(80, int(std::ceil(inTextWidth)) + margins + 2);
}

bool ValueField::WouldCut(qreal inTextWidth, int inFieldWidth) const
{
    // The text starts past the document's margin; the frame takes its width at either side.
    return document()->documentMargin() + inTextWidth > inFieldWidth - 2 * frameWidth() + 0.5;
}

qreal ValueField::DrawnWidth(qsizetype inCharacters) const
{
    const QTextLine line = FirstLine(document());
    if (!line.isValid())
        return 0;
    // Measured between cursor positions on the laid-out line, so the width is what is drawn;
    // nextCursorPosition steps whole graphemes.
    const int start = ValueStart(0);
    int end = start;
    const QTextLayout* layout = document()->firstBlock().layout();
    for (qsizetype i = 0; i < inCharacters && end < start + Value().size(); ++i)
        end = layout->nextCursorPosition(end);
    return line.cursorToX(end) - line.cursorToX(start);
}

int ValueField::SeenWidth() const
{
    return width() - 2 * frameWidth();
}

qreal ValueField::RestingScroll() const
{
    // A start-deciding field rests unscrolled; otherwise a document 300 wide seen through 200
    // rests at 100, never below 0.
    if (mDeciding == FormRow::Deciding::start)
        return 0;
    // As the box's horizontal scroll bar counts it: the document's width less what is seen.
    const int documentWidth = int(document()->documentLayout()->documentSize().width());
    return std::max(0, documentWidth - SeenWidth());
}

qsizetype ValueField::Hidden() const
{
    const QTextLine line = FirstLine(document());
    if (!line.isValid())
        return 0;
    const QTextLayout* layout = document()->firstBlock().layout();
    const qreal left = RestingScroll();
    const qreal right = left + SeenWidth();
    const QString value = Value();
    const int start = ValueStart(0);
    const int end = start + int(value.size());
    qsizetype hidden = 0;
    // Grapheme by grapheme: a character with marks on it is seen whole or not at all.
    for (int at = start; at < end;) {
        const int next = std::min(end, layout->nextCursorPosition(at));
        const qreal x0 = line.cursorToX(at);
        const qreal x1 = line.cursorToX(next);
        // Half a pixel of slack keeps a grapheme that only touches an edge in sight.
        if (std::min(x0, x1) < left - 0.5 || std::max(x0, x1) > right + 0.5)
            hidden += QStringView(value).mid(at - start, next - at).toUcs4().size();
        at = next > at ? next : at + 1;
    }
    return hidden;
}

void ValueField::Rest()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
    // The scroll is set after the cursor, which may have scrolled the box to keep itself in sight.
    horizontalScrollBar()->setValue(int(RestingScroll()));
}

QSize ValueField::sizeHint() const
{
    const int margins = int(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth();
    // A whole value asks for all its characters; the height is one line plus margins.
    return QSize(WidthFor(DrawnWidth(mWhole ? Value().size() : FormSheet::kShownCharacters)),
                 fontMetrics().lineSpacing() + margins);
}

QSize ValueField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

void ValueField::resizeEvent(QResizeEvent* inEvent)
{
    ValueText::resizeEvent(inEvent);
    Rest();
}

void ValueField::showEvent(QShowEvent* inEvent)
{
    ValueText::showEvent(inEvent);
    Rest();
}

void ValueField::focusOutEvent(QFocusEvent* inEvent)
{
    ValueText::focusOutEvent(inEvent);
    if (inEvent->reason() != Qt::PopupFocusReason) // a context menu of its own: keep the selection
        Rest();
}
