/*
 * Builds a FormView's widgets from its own copy of the FormSheet. The constructor walks the rows
 * into a two-column grid, with labels in column 0 and values in column 1. AddField and AddList
 * place each row. AddField also appends to three parallel lists (fields, note labels, fixed
 * notes), which share one index per field. WriteFieldNotes fills the note labels from each field's
 * hidden count. The hidden count depends on the width the layout gives each field, so FitToWidth
 * has to run once the form's width is known.
 */
#include "FormView.h"

#include "ValueField.h"
#include "ValueList.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A field's label wider than this many average characters takes a line of its own above the field.
constexpr int kLabelCharacters = 28;

} // namespace

FormView::FormView(const FormSheet& inForm, QWidget* inParent)
    : QWidget(inParent)
    , mForm(inForm)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Column 1, which holds the values, takes all spare width; the labels in column 0 keep their
    // own width.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const FormRow& each : mForm.rows) {
        switch (each.kind) {
        // A sentence spans both columns.
        case FormRow::Kind::sentence: grid->addWidget(FormWordsLabel(each.words, this), row++, 0, 1, 2); break;
        case FormRow::Kind::field: AddField(row, each); break;
        case FormRow::Kind::list: AddList(row, each); break;
        }
    }
    WriteFieldNotes();
}

void FormView::AddField(int& ioRow, const FormRow& inField)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    QLabel* label = FormWordsLabel(inField.words, this);
    auto* field = new ValueField(inField.values.value(0), inField.deciding, inField.whole, this);
    QLabel* notes = FormWordsLabel(QString(), this);
    // The note label starts empty and hidden; WriteFieldNotes shows it only when it has text.
    notes->setVisible(false);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(2);
    cell->addWidget(field);
    cell->addWidget(notes);
    const QFontMetrics metrics = fontMetrics();
    // The label stays on the field's line only when it is no wider than 28 average characters:
    // with an average width of 7 pixels, that is 196 pixels.
    if (metrics.horizontalAdvance(inField.words) <= kLabelCharacters * metrics.averageCharWidth()) {
        // Level with the value's text inside its frame.
        label->setContentsMargins(0, field->frameWidth() + int(field->document()->documentMargin()), 0, 0);
        grid->addWidget(label, ioRow, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addLayout(cell, ioRow++, 1);
    } else {
        // A long label takes a full row and its field the row below it, so ioRow moves on by two.
        grid->addWidget(label, ioRow++, 0, 1, 2);
        grid->addLayout(cell, ioRow++, 0, 1, 2);
    }
    // These three appends keep index i of mFields, mFieldNotes and mFixedNotes on the same field,
    // and WriteFieldNotes relies on that.
    mFields << field;
    mFieldNotes << notes;
    QStringList fixed = inField.notes;
    // Empty notes are dropped, so joining them adds no stray spaces.
    fixed.removeAll(QString());
    mFixedNotes << fixed;
}

void FormView::AddList(int& ioRow, const FormRow& inList)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(FormWordsLabel(inList.words, this), ioRow++, 0, 1, 2);
    auto* list = new ValueList(inList, this);
    mLists << list;
    grid->addWidget(list, ioRow++, 0, 1, 2);
}

void FormView::FitToWidth(int inWidth)
{
    // The width is fixed and the layout activated first, so each field has its real width before
    // Hidden is read.
    setFixedWidth(inWidth);
    layout()->activate();
    WriteFieldNotes();
    // Writing the notes changes their text and visibility, so the layout is invalidated and run
    // again to make room for them.
    layout()->invalidate();
    layout()->activate();
}

// Under each field and each list line: "(N more characters)" when it does not draw all of its
// value at its width, then a field's own notes.
void FormView::WriteFieldNotes()
{
    for (qsizetype i = 0; i < mFields.size(); ++i) {
        QStringList notes = mFixedNotes[i];
        // The count comes before the field's own notes: 15 hidden characters and the note "(port)"
        // give "(15 more characters) (port)".
        if (const qsizetype hidden = mFields[i]->Hidden(); hidden > 0)
            notes.prepend(FormSheet::MoreNote(hidden));
        mFieldNotes[i]->setText(notes.join(QLatin1Char(' ')));
        mFieldNotes[i]->setVisible(!notes.isEmpty());
    }
    for (ValueList* list : std::as_const(mLists))
        list->WriteNotesAndFit();
}
