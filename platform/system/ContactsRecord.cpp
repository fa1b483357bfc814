/*
 * Reads a contact's values out of its parsed vCard and never changes the card. A value's label is
 * chosen in a fixed order: a grouped X-ABLABEL, then a phone-specific label, then home or work,
 * then the first non-neutral TYPE as written, else "other". A multi-value's primary entry is
 * decided by comparing PREF and TYPE=pref ranks as its values are appended. Name, organization and
 * UID accessors turn an empty text into a null QString.
 */
#include "ContactsRecord.h"

#include <algorithm>
#include <optional>

namespace {

// Lets callers tell "unset" from "set to an empty text" with isNull alone.
QString NonEmptyOrNull(const QString& inText) { return inText.isEmpty() ? QString() : inText; }

// TYPE values that say nothing of what kind of address or number it is.
bool IsNeutralType(const QString& inType)
{
    return inType == "pref" || inType == "internet" || inType == "voice" || inType == "x400";
}

// A fax is checked before the other types, so TYPE=home,fax gives "home fax" and not "home". A fax
// with neither home nor work falls through to "other" or to a type as written.
QString PhoneLabel(const QStringList& inTypes)
{
    const bool fax = inTypes.contains("fax");
    if (fax && inTypes.contains("home"))
        return kContactsHomeFaxLabel;
    if (fax && inTypes.contains("work"))
        return kContactsWorkFaxLabel;
    if (inTypes.contains("cell"))
        return kContactsMobileLabel;
    if (inTypes.contains("main"))
        return kContactsMainLabel;
    if (inTypes.contains("pager"))
        return kContactsPagerLabel;
    return QString();
}

QString LabelOf(const VCard& inCard, const VCardProperty& inProperty)
{
    // A custom label from the same property group overrides every TYPE, e.g. item1.TEL with
    // item1.X-ABLabel:Boat gives "Boat".
    if (const VCardProperty* custom = inCard.FindInGroup(inProperty.group, "X-ABLABEL"))
        return custom->Text();
    const QStringList types = inProperty.Types();
    if (inProperty.name == "TEL") {
        if (const QString label = PhoneLabel(types); !label.isEmpty())
            return label;
    }
    if (types.contains("home"))
        return kContactsHomeLabel;
    if (types.contains("work"))
        return kContactsWorkLabel;
    // Another type keeps its spelling as written.
    for (const QString& written : inProperty.ParameterValues("TYPE")) {
        // The comparison is lowercased, but the returned type keeps its case, e.g.
        // TYPE=INTERNET,Cottage gives "Cottage".
        if (!IsNeutralType(written.toLower()))
            return written;
    }
    return kContactsOtherLabel;
}

constexpr int kMostPreferred = 1;
constexpr int kLeastPreferred = 100;

// How strongly the value is preferred, 1 the most (vCard 4.0's PREF=1..100; 2.1's and 3.0's
// TYPE=pref is the most); none when it is not marked. A PREF that is no number from 1 to 100 still
// marks the value, as the least preferred of the marked ones.
std::optional<int> PreferenceRank(const VCardProperty& inProperty)
{
    std::optional<int> rank;
    if (inProperty.Types().contains("pref"))
        rank = kMostPreferred;
    for (const QString& written : inProperty.ParameterValues("PREF")) {
        bool number = false;
        // The PREF is folded to the 1..100 scale and the lowest rank wins. TYPE=pref with PREF=5
        // gives min(1,5)=1. PREF=0 or PREF=abc counts as 100. A lone PREF=7 gives 7.
        const int value = written.trimmed().toInt(&number);
        const int stated = number && value >= kMostPreferred && value <= kLeastPreferred ? value : kLeastPreferred;
        rank = std::min(rank.value_or(stated), stated);
    }
    return rank;
}

ContactsValue MakeValue(const VCard& inCard, const VCardProperty& inProperty, int inIdentifier)
{
    ContactsValue value{inIdentifier, LabelOf(inCard, inProperty), inProperty.Text(), {}};
    // ADR components 2 to 6 become street, city, state, ZIP and country, padded with nulls when
    // short. ";;1 Main St;Springfield" gives parts [1 Main St, Springfield, "", "", "", code]. The
    // value itself becomes the street.
    if (inProperty.name == "ADR") {
        const QStringList components = inProperty.Components();
        for (int part = 2; part <= 6; ++part)
            value.addressParts.append(part < components.size() ? components[part] : QString());
        const QStringList codes = inProperty.ParameterValues("X-COUNTRYCODE");
        value.addressParts.append(codes.isEmpty() ? QString() : codes.first());
        value.value = value.addressParts.first();
    }
    return value;
}

} // namespace

bool ContactsRecord::IsGroup() const
{
    // Only the first KIND and the first X-ADDRESSBOOKSERVER-KIND are checked, and the comparison
    // ignores case.
    for (const char* name : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        if (const VCardProperty* kind = mCard.Find(name); kind && kind->Text().compare("group", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ContactsRecord::UID() const { return NonEmptyOrNull(Text("UID")); }

QString ContactsRecord::GroupName() const { return NonEmptyOrNull(Text("FN")); }

QString ContactsRecord::NamePart(int inIndex) const
{
    const VCardProperty* name = mCard.Find("N");
    if (!name)
        return QString();
    const QStringList parts = name->Components();
    return inIndex < parts.size() ? NonEmptyOrNull(parts[inIndex]) : QString();
}

QString ContactsRecord::Organization() const
{
    const VCardProperty* organization = mCard.Find("ORG");
    // Only the first component is returned, so "ORG:Acme;Sales" gives "Acme".
    return organization ? NonEmptyOrNull(organization->Components().first()) : QString();
}

QString ContactsRecord::Text(const QString& inProperty) const
{
    const VCardProperty* property = mCard.Find(inProperty);
    return property ? property->Text() : QString();
}

ContactsMultiValue ContactsRecord::MultiValue(const QString& inProperty) const
{
    ContactsMultiValue multiValue;
    std::optional<int> primaryRank;
    auto add = [&](const VCardProperty& property, const QString& label) {
        // The identifier is the value's index in values, so an ANNIVERSARY added first for X-DATE
        // is 0 and the X-DATE properties follow from 1.
        ContactsValue value = MakeValue(mCard, property, int(multiValue.values.size()));
        if (!label.isEmpty())
            value.label = label;
        // The most preferred value; of equally preferred ones the first.
        if (const std::optional<int> rank = PreferenceRank(property); rank && (!primaryRank || *rank < *primaryRank)) {
            multiValue.primaryIdentifier = value.identifier;
            primaryRank = rank;
        }
        multiValue.values.push_back(std::move(value));
    };
    if (inProperty == "X-DATE") {
        if (const VCardProperty* anniversary = mCard.Find("ANNIVERSARY"))
            add(*anniversary, kContactsAnniversaryLabel);
    }
    for (const VCardProperty* property : mCard.FindAll(inProperty))
        add(*property, QString());
    return multiValue;
}

QStringList ContactsRecord::Categories() const
{
    QStringList names;
    for (const VCardProperty* categories : mCard.FindAll("CATEGORIES")) {
        // Each name is trimmed and blank items are dropped, so "CATEGORIES:Friends, ,Work" gives
        // [Friends, Work]. Duplicates across several CATEGORIES lines are kept.
        for (const QString& name : categories->ListItems()) {
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
        }
    }
    return names;
}

QString ContactsRecord::ContradictedCharset() const
{
    // Answers the first such property in card order, even when several properties name a
    // contradicted charset.
    for (const VCardProperty& property : mCard.properties) {
        if (!property.contradictedCharset.isEmpty())
            return property.contradictedCharset;
    }
    return {};
}
