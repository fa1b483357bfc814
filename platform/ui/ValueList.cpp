#include "ValueList.h"

#include "ValueField.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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
    : QScrollArea(inParent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed from the start: a scroll bar that came and went would change the lines' width after
    // their notes were written.
    setVerticalScrollBarPolicy(inList.values.size() > FormSheet::kListLines ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto* inner = new QWidget(this);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(4);
    const QStringList values = inList.values.isEmpty() ? QStringList{QString()} : inList.values;
    int widest = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto* cell = new QWidget(inner);
        auto* lines = new QVBoxLayout(cell);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        if (const QString note = inList.notes.value(i); !note.isEmpty())
            lines->addWidget(FormWordsLabel(note, cell));
        auto* field = new ValueField(values[i], inList.LineDeciding(i), false, cell);
        QLabel* more = FormWordsLabel(QString(), cell);
        more->setVisible(false);
        lines->addWidget(field);
        lines->addWidget(more);
        column->addWidget(cell);
        widest = std::max(widest, field->sizeHint().width());
        mLines << field;
        mMoreNotes << more;
        mCells << cell;
    }
    column->addStretch(1);
    setWidget(inner);
    mWantedWidth = widest + 4 + 2 * frameWidth() +
                   (inList.values.size() > FormSheet::kListLines ? verticalScrollBar()->sizeHint().width() : 0);
}

void ValueList::WriteNotesAndFit()
{
    widget()->layout()->activate();
    for (qsizetype i = 0; i < mLines.size(); ++i) {
        mLines[i]->Rest();
        const QString more = FormSheet::MoreNote(mLines[i]->Hidden());
        mMoreNotes[i]->setText(more);
        mMoreNotes[i]->setVisible(!more.isEmpty());
    }
    widget()->layout()->activate();
    // Down to the end of the last line shown (a note under it included).
    const QWidget* last = mCells[std::min<qsizetype>(mCells.size(), FormSheet::kListLines) - 1];
    const int bottom = last->y() + last->layout()->sizeHint().height() + 2;
    setFixedHeight(bottom + 2 * frameWidth());
}

QSize ValueList::sizeHint() const
{
    return QSize(mWantedWidth, QScrollArea::sizeHint().height());
}

QSize ValueList::minimumSizeHint() const
{
    return QSize(80, QScrollArea::minimumSizeHint().height());
}
