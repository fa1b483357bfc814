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

class ValueField : public ValueText {
    Q_OBJECT

public:
    ValueField(const QString& inValue, FormRow::Deciding inDeciding, bool inWhole, QWidget* inParent);

    QString Value() const { return ValueText::Value(0); }
    FormRow::Deciding Deciding() const { return mDeciding; }
    // How many of the value's characters are out of sight at rest, at the present width.
    qsizetype Hidden() const;
    // Where the field rests: scrolled so that the deciding end of its value is in sight.
    void Rest();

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
