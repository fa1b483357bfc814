#include "ValueText.h"

#include <QMimeData>
#include <QTextDocument>
#include <QTextOption>

namespace {

constexpr QChar kLeftToRightOverride(0x202D);
constexpr QChar kPopDirectionalFormatting(0x202C);

QString Drawn(const ValueText::Line& inLine)
{
    QString line = inLine.words;
    if (!line.isEmpty())
        line += QLatin1Char(' ');
    return line + kLeftToRightOverride + inLine.value + kPopDirectionalFormatting;
}

} // namespace

ValueText::ValueText(QWidget* inParent)
    : QPlainTextEdit(inParent)
{
    setReadOnly(true);
    // The keys move through a value too: a cut one can be read to its other end.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    // The lines run left to right whatever their first letter: a line's direction is not
    // guessed from its text.
    setLayoutDirection(Qt::LeftToRight);
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
}

void ValueText::SetLines(const QList<Line>& inLines)
{
    mLines = inLines;
    QStringList lines;
    lines.reserve(inLines.size());
    for (const Line& line : inLines)
        lines << Drawn(line);
    setPlainText(lines.join(QLatin1Char('\n')));
}

int ValueText::ValueStart(qsizetype inLine) const
{
    const QString words = mLines.value(inLine).words;
    return int(words.isEmpty() ? 1 : words.size() + 2);
}

QSize ValueText::sizeHint() const
{
    const QSize own = QPlainTextEdit::sizeHint();
    return mWantedWidth > 0 ? QSize(mWantedWidth, own.height()) : own;
}

QString ValueText::WithoutMarks(QString inText)
{
    inText.remove(kLeftToRightOverride);
    inText.remove(kPopDirectionalFormatting);
    return inText;
}

QMimeData* ValueText::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // A selection's line breaks come back from the document as paragraph separators.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    data->setText(WithoutMarks(text));
    return data;
}
