#include "FormView.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

// The widest a field or list is made for its value: about kShownCharacters of text.
constexpr int kWidestValue = 520;

QLabel* WordsLabel(const QString& inWords, QWidget* inParent, bool inWrap)
{
    auto* label = new QLabel(inParent);
    label->setTextFormat(Qt::PlainText);
    label->setText(inWords);
    label->setWordWrap(inWrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The width of inText on a line, within what a field is made for.
int ValueWidth(const QFontMetrics& inMetrics, const QString& inText, bool inWhole)
{
    const int cut = inMetrics.horizontalAdvance(inText.left(FormSheet::kShownCharacters));
    const int text = inWhole ? inMetrics.horizontalAdvance(inText) : cut;
    return std::clamp(text + 16, 120, kWidestValue);
}

} // namespace

FormView::FormView(const FormSheet& inForm, QWidget* inParent)
    : QWidget(inParent)
    , mForm(inForm)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const FormRow& each : mForm.rows) {
        switch (each.kind) {
        case FormRow::Kind::sentence: grid->addWidget(WordsLabel(each.words, this, true), row, 0, 1, 2); break;
        case FormRow::Kind::field: AddField(row, each); break;
        case FormRow::Kind::list: AddList(row, each); ++row; break;
        }
        ++row;
    }
}

void FormView::AddField(int inRow, const FormRow& inField)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(WordsLabel(inField.words, this, false), inRow, 0, Qt::AlignLeft | Qt::AlignVCenter);
    const QString value = inField.values.value(0);
    auto* field = new QLineEdit(this);
    field->setReadOnly(true);
    // A line edit keeps 32,767 characters unless told otherwise: the whole value stays selectable.
    field->setMaxLength(int(std::max<qsizetype>(value.size(), 32767)));
    field->setText(value);
    field->setCursorPosition(0);
    field->setMinimumWidth(ValueWidth(field->fontMetrics(), value, inField.whole));
    mFields << field;
    auto* line = new QHBoxLayout;
    line->addWidget(field, 1);
    QStringList notes = inField.notes;
    if (!inField.whole)
        notes.prepend(FormSheet::MoreNote(value));
    notes.removeAll(QString());
    if (!notes.isEmpty())
        line->addWidget(WordsLabel(notes.join(QLatin1Char(' ')), this, false));
    grid->addLayout(line, inRow, 1);
}

void FormView::AddList(int inRow, const FormRow& inList)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(WordsLabel(inList.words, this, true), inRow, 0, 1, 2);
    QStringList lines;
    int widest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (qsizetype i = 0; i < inList.values.size(); ++i) {
        const QString note = inList.notes.value(i);
        lines << (note.isEmpty() ? QString() : note + QLatin1Char(' ')) + inList.values[i];
        widest = std::max(widest, ValueWidth(metrics, lines.back(), false));
    }
    auto* list = new QPlainTextEdit(this);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(lines.join(QLatin1Char('\n')));
    const int shown = int(std::clamp<qsizetype>(lines.size(), 1, FormSheet::kListLines));
    const int frame = 2 * list->frameWidth() + int(list->document()->documentMargin() * 2);
    const int scrollBar = list->horizontalScrollBar()->sizeHint().height();
    list->setFixedHeight(shown * metrics.lineSpacing() + frame + scrollBar);
    list->setMinimumWidth(widest);
    mLists << list;
    grid->addWidget(list, inRow + 1, 0, 1, 2);
}
