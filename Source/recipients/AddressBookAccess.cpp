/*
 * Every function reaches the address book through AvailableStore, which hands out the shared
 * ContactsStore only while it reports itself available, so without one, lookups give null and
 * texts come back empty. Creation looks before it adds: a group whose name is found is refused,
 * and a named person who is found is reused. Only group creation saves at once; people and
 * memberships wait for SaveAddressBook. The getters accept a null record, and JoinLabelled and
 * GetRecordEmailForType pick among several values and join them with a bare comma. CollectMembers
 * walks nested groups recursively, with two seen-sets shared across the recursion.
 */
#include "AddressBookAccess.h"

#include "CText.h"
#include "ContactsStore.h"
#include "Launcher.h"
#include "Person.h"
#include "Preferences.h"

#include <QDate>

#include <unordered_set>

namespace {

// Null unless the shared store says it is available; each caller tests this before touching the
// store.
ContactsStore* AvailableStore()
{
    ContactsStore& store = ContactsStore::Shared();
    return store.IsAvailable() ? &store : nullptr;
}

// The joined values of one labelled multi-value whose label equals `inLabel` exactly.
QString JoinLabelled(const ContactsRecord* inRecord, const QString& inProperty, const QString& inLabel,
                     QString (*inFormat)(const ContactsValue&))
{
    if (!inRecord)
        return QString();
    // Values with empty text are skipped, so of two matching values where one is empty, only one
    // entry appears and there is no stray comma.
    QStringList values;
    for (const ContactsValue& value : inRecord->MultiValue(inProperty).values) {
        if (value.label == inLabel && !value.value.isEmpty())
            values.append(inFormat(value));
    }
    // Joined with no blank: "a@x" and "b@y" give "a@x,b@y".
    return values.join(',');
}

QString AsWritten(const ContactsValue& inValue) { return inValue.value; }

// A vCard date (1976-07-04, 19760704, with or without a time) as month-day-year; text that is
// no such date stays as written.
QString MonthDayYear(const QString& inDate)
{
    // Only the part before any 'T' counts, and dashes are dropped, so "1976-07-04T10:00" and
    // "19760704" both reach "19760704".
    QString digits = inDate.section('T', 0, 0);
    digits.remove('-');
    const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return inDate;
    // Numbers are printed without leading zeros: 4 July 1976 becomes "7-4-1976".
    return QStringLiteral("%1-%2-%3").arg(date.month()).arg(date.day()).arg(date.year());
}

QString DateValue(const ContactsValue& inValue) { return MonthDayYear(inValue.value); }

// A home label suits only the home type and a work label only the work type; every other label, an
// empty one included, suits only 'OTHE'.
bool LabelMatchesType(const QString& inLabel, OSType inType)
{
    if (inLabel == kContactsHomeLabel)
        return inType == kAddressTypeHome;
    if (inLabel == kContactsWorkLabel)
        return inType == kAddressTypeWork;
    return inType == kAddressTypeOther;
}

void CollectMembers(const ContactsStore& inStore, const ContactsRecord* inGroup,
                    std::unordered_set<const ContactsRecord*>& ioGroupsSeen,
                    std::unordered_set<const ContactsRecord*>& ioPeopleSeen, std::vector<ContactsRecord*>& ioResult)
{
    // A group already walked is left at once, which ends a cycle of nested groups and keeps a
    // group reached twice from being read again.
    if (!ioGroupsSeen.insert(inGroup).second)
        return;
    for (ContactsRecord* person : inStore.Members(*inGroup)) {
        // The people set is shared by the whole walk, so a person in two groups is listed only
        // where first met.
        if (ioPeopleSeen.insert(person).second)
            ioResult.push_back(person);
    }
    // Subgroups come after the group's own people, which gives the depth-first, members-first
    // order.
    for (ContactsRecord* subgroup : inStore.Subgroups(*inGroup))
        CollectMembers(inStore, subgroup, ioGroupsSeen, ioPeopleSeen, ioResult);
}

} // namespace

bool IsAddressBookAvailable() { return AvailableStore() != nullptr; }

ContactsRecord* FindGroupNamed(const QString& inName)
{
    ContactsStore* store = AvailableStore();
    return store ? store->FindGroupNamed(inName) : nullptr;
}

ContactsRecord* FindAddressBookPerson(const QString& inFirstName, const QString& inLastName)
{
    ContactsStore* store = AvailableStore();
    return store ? store->FindPersonNamed(inFirstName, inLastName) : nullptr;
}

ContactsRecord* CreateAddressBookGroup(const QString& inName)
{
    ContactsStore* store = AvailableStore();
    // Without a store, or when a group is already found under that name, nothing is made.
    if (!store || store->FindGroupNamed(inName))
        return nullptr;
    ContactsRecord* group = store->AddRecord(ContactsStore::CreateGroup(inName));
    // The store is saved only when a group was actually added.
    if (group)
        store->Save();
    return group;
}

bool CreateAddressBookGroupNamed(const char* inName, ContactsRecord** outGroup)
{
    ContactsRecord* group = CreateAddressBookGroup(QString::fromUtf8(inName ? inName : ""));
    if (outGroup)
        *outGroup = group;
    return group != nullptr;
}

ContactsRecord* CreateAddressBookPersonFromStrings(const QString& inFirstName, const QString& inLastName,
                                                   const QString& inEmail)
{
    ContactsStore* store = AvailableStore();
    if (!store)
        return nullptr;
    // A person counts as named when either name is set.
    const bool named = !inFirstName.isEmpty() || !inLastName.isEmpty();
    // Without a name, a lookup would hand back any nameless card (a company's) for the address.
    if (named) {
        // A named person already in the store is answered as is, and the address is not added to
        // it.
        if (ContactsRecord* existing = store->FindPersonNamed(inFirstName, inLastName))
            return existing;
    } else if (inEmail.isEmpty()) {
        return nullptr;
    }
    ContactsRecord* person = store->AddRecord(ContactsStore::CreatePerson());
    // Both names are set as given, and either may be empty.
    store->SetName(person, inFirstName, inLastName);
    if (!inEmail.isEmpty())
        store->AddLabelledValue(person, "EMAIL", kContactsWorkLabel, inEmail);
    if (!named)
        store->SetText(person, "FN", inEmail); // what other programs show for the card
    return person;
}

ContactsRecord* CreateAddressBookPerson(const Person& inRecord)
{
    const QString first = inRecord.FirstName();
    const QString last = inRecord.LastName();
    // The lookup runs only when there is a name; a person found here is answered unchanged and
    // gets no note.
    if (!first.isEmpty() || !last.isEmpty()) {
        if (ContactsRecord* existing = FindAddressBookPerson(first, last))
            return existing;
    }
    ContactsRecord* person = CreateAddressBookPersonFromStrings(first, last, inRecord.Email());
    // With no store (a null person) or no columns, no note is written.
    if (!person || !inRecord.ColumnValues())
        return person;
    QString note;
    // ByName is a QMap, so the lines follow key order: columns City = Oslo and Age = 40 give the
    // "Age = 40" line first, then "City = Oslo", each ending in a newline.
    const QMap<QString, QString> columns = inRecord.ColumnValues()->ByName();
    for (auto column = columns.constBegin(); column != columns.constEnd(); ++column)
        note += column.key() + " = " + column.value() + '\n';
    // A non-null person can only have come from an available store, so the shared store is used
    // directly.
    ContactsStore::Shared().SetText(person, "NOTE", note);
    return person;
}

void AddPersonToGroup(ContactsRecord* inPerson, const ContactsRecord* inGroup)
{
    ContactsStore* store = AvailableStore();
    // Nothing happens unless the store, the person and the group are all present.
    if (store && inPerson && inGroup)
        store->AddToGroup(inPerson, *inGroup);
}

bool SaveAddressBook()
{
    ContactsStore* store = AvailableStore();
    return store && store->Save();
}

std::vector<ContactsRecord*> CopyGroupMembersDeep(const ContactsRecord* inGroup)
{
    std::vector<ContactsRecord*> members;
    ContactsStore* store = AvailableStore();
    if (!store || !inGroup)
        return members;
    std::unordered_set<const ContactsRecord*> groupsSeen;
    std::unordered_set<const ContactsRecord*> peopleSeen;
    CollectMembers(*store, inGroup, groupsSeen, peopleSeen, members);
    return members;
}

ContactsRecord* CopyMeRecord()
{
    ContactsStore* store = AvailableStore();
    if (!store)
        return nullptr;
    // The preference holds the card's UID; with no preference, or no card with that UID, the
    // result is null.
    const std::unique_ptr<char[]> uid = GetPreference(CString256(kMeCardKey));
    return uid ? store->FindByUID(QString::fromUtf8(uid.get())) : nullptr;
}

QString GetRecordUID(const ContactsRecord* inRecord) { return inRecord ? inRecord->UID() : QString(); }

QString GetRecordFirstName(const ContactsRecord* inRecord) { return inRecord ? inRecord->FirstName() : QString(); }

QString GetRecordLastName(const ContactsRecord* inRecord) { return inRecord ? inRecord->LastName() : QString(); }

QString GetRecordOrganization(const ContactsRecord* inRecord)
{
    return inRecord ? inRecord->Organization() : QString();
}

QString GetRecordValue(const ContactsRecord* inRecord, const QString& inProperty)
{
    // The property name is upper-cased, so "nickname" reads NICKNAME.
    return inRecord ? inRecord->Text(inProperty.toUpper()) : QString();
}

QString GetRecordLastFirstName(const ContactsRecord* inRecord)
{
    const QString first = GetRecordFirstName(inRecord);
    const QString last = GetRecordLastName(inRecord);
    // "Doe" and "Jane" give "Doe, Jane"; when one name is missing, the other stands alone with no
    // comma.
    return last + (!first.isEmpty() && !last.isEmpty() ? QStringLiteral(", ") : QString()) + first;
}

QString GetRecordFirstLastName(const ContactsRecord* inRecord)
{
    const QString last = GetRecordLastName(inRecord);
    // "Jane" and "Doe" give "Jane Doe"; a lone "Doe" gives " Doe", keeping the leading blank.
    return GetRecordFirstName(inRecord) + (last.isEmpty() ? QString() : ' ' + last);
}

QStringList GetRecordEmailList(const ContactsRecord* inRecord)
{
    QStringList emails;
    if (inRecord) {
        for (const ContactsValue& email : inRecord->MultiValue("EMAIL").values)
            emails.append(email.value);
    }
    return emails;
}

QString GetRecordDisplayName(const ContactsRecord* inRecord)
{
    const QString name = GetRecordLastFirstName(inRecord);
    const QString organization = GetRecordOrganization(inRecord);
    // Without a name, a null organization becomes an empty but non-null text; an empty
    // organization is passed on as it is.
    if (name.isEmpty())
        return organization.isNull() ? QString("") : organization;
    return organization.isEmpty() ? name : name + " (" + organization + ")";
}

QString GetRecordEmailForType(const ContactsRecord* inGroup, const ContactsRecord* inPerson, OSType inType)
{
    // A missing person, no addresses, or 'DIST' without a group each give an empty, non-null text.
    if (!inPerson)
        return QString("");
    const ContactsMultiValue emails = inPerson->MultiValue("EMAIL");
    if (emails.IsEmpty())
        return QString("");
    if (inType == kAddressTypeDistribution && !inGroup)
        return QString("");
    QStringList chosen;
    for (const ContactsValue& value : emails.values) {
        if (value.value.isEmpty())
            continue;
        const bool primary = value.identifier == emails.primaryIdentifier;
        // 'PRIM' and 'DIST' keep only the value whose identifier is the primary one, 'ALL ' keeps
        // every non-empty value, and the other types go by label. For example, with work a@x and
        // primary home b@y, 'PRIM' gives b@y, 'ALL ' gives a@x,b@y, and 'WORK' gives a@x.
        if ((inType == kAddressTypePrimary || inType == kAddressTypeDistribution) ? primary
            : inType == kAddressTypeAll                                         ? true
                                                                                : LabelMatchesType(value.label, inType))
            chosen.append(value.value);
    }
    return chosen.join(',');
}

void GetRecordOrganizationOrName(const ContactsRecord* inGroup, const ContactsRecord* inPerson, OSType inType,
                                 CText& outName, CText& outEmail, bool inUseOrganization)
{
    const QString organization = GetRecordOrganization(inPerson);
    if (inUseOrganization) {
        // With inUseOrganization set and no organization, outName keeps what it held.
        if (!organization.isEmpty())
            outName.AssignCFString(organization);
    } else {
        const QString name = GetRecordFirstLastName(inPerson);
        // When there is neither a first nor a last name, the organization stands in if there is
        // one.
        outName.AssignCFString(name.isEmpty() && !organization.isEmpty() ? organization : name);
    }
    // The address is always written, even when empty.
    outEmail.AssignCFString(GetRecordEmailForType(inGroup, inPerson, inType));
}

void GetRecordNameAndEmail(const ContactsRecord* inGroup, const ContactsRecord* inPerson, OSType inType,
                           CText& outFirstName, CText& outLastName, CText& outEmail)
{
    // A name is written whenever it is not null, so an empty one still overwrites; the address is
    // written only when non-empty.
    if (const QString first = GetRecordFirstName(inPerson); !first.isNull())
        outFirstName.AssignCFString(first);
    if (const QString last = GetRecordLastName(inPerson); !last.isNull())
        outLastName.AssignCFString(last);
    if (const QString email = GetRecordEmailForType(inGroup, inPerson, inType); !email.isEmpty())
        outEmail.AssignCFString(email);
}

QString GetRecordAddress(const ContactsRecord* inRecord, const QString& inLabel, EContactsAddressPart inPart)
{
    if (!inRecord)
        return QString();
    QString found;
    for (const ContactsValue& address : inRecord->MultiValue("ADR").values) {
        // The loop does not stop at a match, so of several addresses with the label, the last one
        // wins.
        if (address.label == inLabel)
            found = address.addressParts.value(int(inPart));
    }
    // An empty part becomes a null text.
    return found.isEmpty() ? QString() : found;
}

QString GetRecordEmails(const ContactsRecord* inRecord, const QString& inLabel)
{
    return JoinLabelled(inRecord, "EMAIL", inLabel, AsWritten);
}

QString GetRecordPhones(const ContactsRecord* inRecord, const QString& inLabel)
{
    return JoinLabelled(inRecord, "TEL", inLabel, AsWritten);
}

QString GetRecordRelatedNames(const ContactsRecord* inRecord, const QString& inLabel)
{
    return JoinLabelled(inRecord, "RELATED", inLabel, AsWritten);
}

QString GetRecordOtherDates(const ContactsRecord* inRecord, const QString& inLabel)
{
    return JoinLabelled(inRecord, "X-DATE", inLabel, DateValue);
}

QString GetRecordBirthday(const ContactsRecord* inRecord)
{
    const QString birthday = inRecord ? inRecord->Text("BDAY") : QString();
    // An empty or missing BDAY gives null; any other value goes through MonthDayYear.
    return birthday.isEmpty() ? QString() : MonthDayYear(birthday);
}

void OpenPersonInAddressBook(const ContactsRecord* inPerson)
{
    ContactsStore* store = AvailableStore();
    if (!store || !inPerson)
        return;
    // A person never saved has no file path, so nothing is opened.
    if (const QString path = store->FilePath(*inPerson); !path.isEmpty())
        Launcher::Current().Open(path);
}
