// ValueText: a read-only box of values from outside (hosts, addresses, paths, names), one to a
// line, each drawn left to right in the order its characters stand whatever letters it holds: a
// value takes no direction from its text, so a host, an address, a path or a number with
// right-to-left letters reads as it is written, never with its parts traded. Each value is held
// between a left-to-right override and the override's end (the box's lines run left to right
// too); copying, dragging and the selection leave those two marks out, so what is copied is the
// value itself. A line may begin with the program's words before its value (a list's note).
// A value must hold no bidirectional formatting character of its own (the form's values are
// written out before they are shown): one would end the override early. GUI thread only.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class ValueText : public QPlainTextEdit {
    Q_OBJECT

public:
    struct Line {
        QString words; // the program's, before the value; "" for none
        QString value;
    };

    explicit ValueText(QWidget* inParent);

    void SetLines(const QList<Line>& inLines);
    qsizetype LineCount() const { return mLines.size(); }
    // The value of line inLine, as given.
    QString Value(qsizetype inLine) const { return mLines.value(inLine).value; }
    // Where line inLine's value starts in its block's text (past its words and the override).
    int ValueStart(qsizetype inLine) const;

    // The width it asks for (QPlainTextEdit's own otherwise).
    void SetWantedWidth(int inWidth) { mWantedWidth = inWidth; updateGeometry(); }
    QSize sizeHint() const override;

    // inText without the marks a value is drawn between.
    static QString WithoutMarks(QString inText);

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QList<Line> mLines;
    int mWantedWidth = 0;
};
