// ValueField: a form's field: one value on one line of a ValueText, drawn left to right in the
// order its characters stand, the whole of it selectable. It asks to be as wide as its value's
// first FormSheet::kShownCharacters characters draw (all of them for a whole value, an address);
// when what it draws is narrower than its value, it rests with the deciding end of the value in
// sight (the end for a host or an address, the start for a path, a name or a number) and Hidden
// tells how many characters are out of sight, judged from the value as laid out in the font it is
// drawn in, never by counting characters. Scrolled by a person (a click, a key), it comes back to
// rest when it loses the keys. GUI thread only.
#pragma once

#include "FormSheet.h"
#include "ValueText.h"

class QFontMetricsF;

class ValueField : public ValueText {
    Q_OBJECT

public:
    ValueField(const QString& inValue, FormRow::Deciding inDeciding, bool inWhole, QWidget* inParent);

    QString Value() const { return ValueText::Value(0); }
    FormRow::Deciding Deciding() const { return mDeciding; }
    // Gives the field another value (a list's field given the line scrolled into its place).
    void SetValue(const QString& inValue, FormRow::Deciding inDeciding);
    // How many of the value's characters are out of sight at rest, at the present width.
    qsizetype Hidden() const;
    // Where the field rests: scrolled so that the deciding end of its value is in sight.
    void Rest();

    // The width a field asks for to draw a text inTextWidth wide (its frame and margins added).
    int WidthFor(qreal inTextWidth) const;
    // Whether a value whose text is inTextWidth wide is cut in a field inFieldWidth wide, as
    // Hidden judges it once drawn (measured with the field's font, which may differ from the
    // laid-out line by a fraction of a pixel: the drawn field has the last word).
    bool WouldCut(qreal inTextWidth, int inFieldWidth) const;
    // The width of inValue's first inCharacters characters (graphemes), in inMetrics' font.
    static qreal DrawnWidthOf(const QString& inValue, qsizetype inCharacters, const QFontMetricsF& inMetrics);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* inEvent) override;
    void showEvent(QShowEvent* inEvent) override;
    void focusOutEvent(QFocusEvent* inEvent) override;

private:
    // The width the value's first inCharacters characters take, as laid out on the field's line.
    qreal DrawnWidth(qsizetype inCharacters) const;
    // The width inside the frame that the text is seen through.
    int SeenWidth() const;
    // Where the seen width starts, in the line's coordinates, at rest.
    qreal RestingScroll() const;

    FormRow::Deciding mDeciding;
    bool mWhole;
};
