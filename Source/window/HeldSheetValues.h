// HeldSheetValues: the values of a mailing window's sheet controls that the window reads and
// writes before the sheet is built (the schedule, the server settings, the other options and the
// address type of Add Recipient): the document, the saved state and the preferences use them
// whether or not the user ever opened the sheet. Each starts as the sheet's design draws it; a
// value set is kept as the control would keep it (a popup's item pinned to its items, a check
// box's state 0, 1 or 2). When the sheet is built, Release hands its values to the controls and
// holds them no longer: from then on the controls are the values.
//
// A plain value; GUI thread only (like the window that owns it).
#pragma once

#include "ControlMap.h"
#include "UITypes.h"

#include <QString>

#include <functional>
#include <map>

class HeldSheetValues {
public:
    HeldSheetValues();

    // Whether the role's value is held (its sheet is not built).
    bool Holds(ControlRole inRole) const { return mValues.count(inRole) != 0; }
    // A field's text; a popup's or check box's value. Roles not held answer "" and 0.
    QString Text(ControlRole inRole) const;
    SInt32 Value(ControlRole inRole) const;
    void SetText(ControlRole inRole, const QString& inText);
    void SetValue(ControlRole inRole, SInt32 inValue);
    // The held values of that design's controls into the controls inControlOf finds; no longer held.
    void Release(const char* inDesign, const std::function<ControlRef(ControlRole)>& inControlOf);

private:
    struct Held {
        ControlKind kind;
        SInt32 items; // a popup's item count
        QString text;
        SInt32 value;
    };
    std::map<ControlRole, Held> mValues;
};
