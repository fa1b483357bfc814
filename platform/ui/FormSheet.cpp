/*
 * Builds a FormSheet's rows and reads them back. Each Add method appends one FormRow to rows in
 * call order. Words collects only the program's own text from those rows, and PlainText turns them
 * into lines of text.
 */
#include "FormSheet.h"

void FormSheet::AddSentence(const QString& inWords)
{
    rows.push_back(FormRow{FormRow::Kind::sentence, inWords, {}, {}, false, FormRow::Deciding::start});
}

void FormSheet::AddField(const QString& inLabel, const QString& inValue, const QString& inNote,
                         FormRow::Deciding inDeciding)
{
    // An empty note adds no entry at all, so PlainText puts no trailing space after the value.
    rows.push_back(FormRow{FormRow::Kind::field, inLabel, {inValue}, inNote.isEmpty() ? QStringList() : QStringList{inNote},
                           false, inDeciding});
}

void FormSheet::AddWholeField(const QString& inLabel, const QString& inValue, const QString& inNote,
                              FormRow::Deciding inDeciding)
{
    AddField(inLabel, inValue, inNote, inDeciding);
    // AddField has just pushed the row, so back() is that row and only its whole flag changes.
    rows.back().whole = true;
}

void FormSheet::AddList(const QString& inHeading, const QStringList& inValues, const QStringList& inNotes,
                        const QList<FormRow::Deciding>& inDeciding)
{
    QList<FormRow::Deciding> each = inDeciding;
    // A single deciding end is copied to every value: three values with {end} become {end, end,
    // end}. Any other count is kept as given, and LineDeciding answers start for a missing entry.
    if (each.size() == 1)
        each = QList<FormRow::Deciding>(inValues.size(), inDeciding.front());
    rows.push_back(FormRow{FormRow::Kind::list, inHeading, inValues, inNotes, false, FormRow::Deciding::start, each});
}

QStringList FormSheet::Words() const
{
    QStringList words;
    // Values are never gathered here, so the result is the same whatever the values hold.
    for (const FormRow& row : rows)
        words << row.words;
    return words;
}

QString FormSheet::MoreNote(qsizetype inHidden)
{
    // For example, MoreNote(42) gives "(42 more characters)"; zero or a negative count gives an
    // empty string.
    return inHidden > 0 ? QStringLiteral("(%1 more characters)").arg(inHidden) : QString();
}

QString FormSheet::PlainText() const
{
    QStringList lines;
    for (const FormRow& row : rows) {
        switch (row.kind) {
        case FormRow::Kind::sentence: lines << row.words; break;
        case FormRow::Kind::field: {
            // A field with label "Host:", value "a.b" and note "(x)" gives "Host: a.b (x)";
            // value(0) gives an empty value when there is none.
            QString line = row.words + QLatin1Char(' ') + row.values.value(0);
            if (!row.notes.isEmpty())
                line += QLatin1Char(' ') + row.notes.front();
            lines << line;
            break;
        }
        case FormRow::Kind::list:
            lines << row.words;
            for (qsizetype i = 0; i < row.values.size(); ++i) {
                const QString note = row.notes.value(i);
                // notes.value(i) is empty past the end of notes, so a value without a note gives "
                // value" and one with a note gives "  note value".
                lines << QStringLiteral("  ") + (note.isEmpty() ? QString() : note + QLatin1Char(' ')) + row.values[i];
            }
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}
