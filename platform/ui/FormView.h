// FormView: a FormSheet drawn in widgets: each sentence a label that wraps; each field a label
// and a read-only one-line QLineEdit holding the whole value (its start in sight, all of it
// selectable, never wrapped), with the program's note after it; each list a heading and a
// read-only text box of one line a value that never wraps and scrolls past kListLines. A value
// can only widen its own field or box: no value adds a line to the program's words or moves them.
// GUI thread only.
#pragma once

#include "FormSheet.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

class FormView : public QWidget {
    Q_OBJECT

public:
    FormView(const FormSheet& inForm, QWidget* inParent);

    const FormSheet& Form() const { return mForm; }
    // The fields and lists in the order of their rows.
    QList<QLineEdit*> Fields() const { return mFields; }
    QList<QPlainTextEdit*> Lists() const { return mLists; }

private:
    void AddField(int inRow, const FormRow& inField);
    void AddList(int inRow, const FormRow& inList);

    FormSheet mForm;
    QList<QLineEdit*> mFields;
    QList<QPlainTextEdit*> mLists;
};
