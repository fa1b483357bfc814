/*
 * Holds the values of sheet controls that are not built yet. The constructor seeds each role in
 * kDrawn with its drawn default, the getters and setters act only on a role of the right kind, and
 * Release writes one design's held values into its built controls and forgets them. Values must be
 * set before that design's Release: afterwards its roles read as empty text or 0, and setting them
 * does nothing.
 */
#include "HeldSheetValues.h"

#include "ControlValues.h"

#include <algorithm>
#include <cstring>

namespace {

// Only the members that suit the kind are read: text for a field, items and value for a pop-up or
// check box.
struct DrawnValue {
    ControlRole role;
    ControlKind kind;
    // The upper bound SetValue clamps a pop-up's item to; 0 leaves the pop-up with no item at all.
    SInt32 items;     // a popup's items
    const char* text; // a field's text
    SInt32 value;     // a popup's item, a check box's state
};

// As the sheets' designs draw them (the window's tests compare them with the built sheets).
constexpr DrawnValue kDrawn[] = {
    {ControlRole::RepeatCheckBox, ControlKind::CheckBox, 0, "", 0},
    {ControlRole::RepeatCountField, ControlKind::Field, 0, "1", 0},
    {ControlRole::RepeatUnitsPopup, ControlKind::Popup, 5, "", 1},
    {ControlRole::WakeCheckBox, ControlKind::CheckBox, 0, "", 0},
    {ControlRole::WakeSecondsField, ControlKind::Field, 0, "60", 0},
    {ControlRole::AddAddressTypePopup, ControlKind::Popup, 6, "", 1},
    {ControlRole::CcField, ControlKind::Field, 0, "", 0},
    {ControlRole::BccField, ControlKind::Field, 0, "", 0},
    {ControlRole::ReturnPathField, ControlKind::Field, 0, "", 0},
    {ControlRole::ReplyToField, ControlKind::Field, 0, "", 0},
    {ControlRole::OptionsAddressTypePopup, ControlKind::Popup, 6, "", 1},
    {ControlRole::ServerField, ControlKind::Field, 0, "", 0},
    {ControlRole::UserNameField, ControlKind::Field, 0, "", 0},
    {ControlRole::PasswordField, ControlKind::SecureField, 0, "", 0},
    {ControlRole::PortField, ControlKind::Field, 0, "587", 0},
    {ControlRole::PopPeriodField, ControlKind::Field, 0, "30", 0},
    {ControlRole::AuthenticationPopup, ControlKind::Popup, 5, "", 1},
    {ControlRole::SecureAuthenticationPopup, ControlKind::Popup, 4, "", 1},
    {ControlRole::UseSSLCheckBox, ControlKind::CheckBox, 0, "", 0},
    {ControlRole::AcceptAnyCertificateCheckBox, ControlKind::CheckBox, 0, "", 0},
};

// A secure field counts as a field, so the password is held as text, not as a value.
bool IsField(ControlKind inKind) { return inKind == ControlKind::Field || inKind == ControlKind::SecureField; }

} // namespace

HeldSheetValues::HeldSheetValues()
{
    for (const DrawnValue& drawn : kDrawn)
        mValues[drawn.role] = Held{drawn.kind, drawn.items, QString::fromLatin1(drawn.text), drawn.value};
}

QString HeldSheetValues::Text(ControlRole inRole) const
{
    const auto found = mValues.find(inRole);
    // An unknown role, a released role and a non-field all read as an empty text.
    return found != mValues.end() && IsField(found->second.kind) ? found->second.text : QString();
}

SInt32 HeldSheetValues::Value(ControlRole inRole) const
{
    const auto found = mValues.find(inRole);
    // Likewise a missing, released or field role reads as 0.
    return found != mValues.end() && !IsField(found->second.kind) ? found->second.value : 0;
}

void HeldSheetValues::SetText(ControlRole inRole, const QString& inText)
{
    const auto found = mValues.find(inRole);
    // Text set on a role that is not a field, or is no longer held, is dropped without notice.
    if (found != mValues.end() && IsField(found->second.kind))
        found->second.text = inText;
}

// As the controls keep them: a popup's item past the last is the last, none below 1; a check
// box is off, on or mixed (2).
void HeldSheetValues::SetValue(ControlRole inRole, SInt32 inValue)
{
    const auto found = mValues.find(inRole);
    if (found == mValues.end() || IsField(found->second.kind))
        return;
    Held& held = found->second;
    if (held.kind == ControlKind::Popup)
        held.value = inValue >= 1 && held.items > 0 ? std::min(inValue, held.items) : 0;
    else
        held.value = inValue == 2 ? 2 : inValue != 0 ? 1 : 0;
}

void HeldSheetValues::Release(const char* inDesign, const std::function<ControlRef(ControlRole)>& inControlOf)
{
    for (auto it = mValues.begin(); it != mValues.end();) {
        const ControlMapEntry* entry = ControlMap::Find(it->first);
        // A role that has no map entry or belongs to another design is kept for that design's own
        // Release.
        if (!entry || std::strcmp(entry->design, inDesign) != 0) {
            ++it;
            continue;
        }
        ControlRef control = inControlOf(it->first);
        if (IsField(it->second.kind))
            SetControlText(control, it->second.text);
        else
            SetControl32BitValue(control, it->second.value);
        // erase hands back the next entry, so the walk goes on without using an invalid iterator.
        it = mValues.erase(it);
    }
}
