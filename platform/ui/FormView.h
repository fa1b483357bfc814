// FormView: a FormSheet drawn in widgets: each sentence a label that wraps; each field a label (on
// the field's line when it is short, on a line of its own above the field otherwise, and wrapping
// either way: no word of it is cut) and a ValueField holding the whole value, drawn left to right
// in the order its characters stand, with the program's notes on a line of their own under it, so
// that no note is drawn over a value; each list a heading and a ValueList, whose lines are fields
// of their own, that scrolls past kListLines. A value can only widen its own field or box: no
// value adds a line to the program's words or moves them. Once the form has its width
// (FitToWidth), each field and list line whose value is not drawn whole says under it
// "(N more characters)", N counted from what is drawn. GUI thread only.
#pragma once

#include "FormSheet.h"

#include <QWidget>

class QLabel;
class ValueField;
class ValueList;

class FormView : public QWidget {
    Q_OBJECT

public:
    FormView(const FormSheet& inForm, QWidget* inParent);

    const FormSheet& Form() const { return mForm; }
    // The fields and lists in the order of their rows.
    QList<ValueField*> Fields() const { return mFields; }
    QList<ValueList*> Lists() const { return mLists; }
    // The program's words under each field (hidden when it has none), in the order of Fields.
    QList<QLabel*> FieldNotes() const { return mFieldNotes; }

    // Lays the form out inWidth wide and writes under each field what it does not draw.
    void FitToWidth(int inWidth);

private:
    void AddField(int& ioRow, const FormRow& inField);
    void AddList(int& ioRow, const FormRow& inList);
    void WriteFieldNotes();

    FormSheet mForm;
    QList<ValueField*> mFields;
    QList<QLabel*> mFieldNotes;
    QList<QStringList> mFixedNotes; // each field's own notes, from its row
    QList<ValueList*> mLists;
};
