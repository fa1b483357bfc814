/*
 * Keeps the server entries as one dictionary value in the application's preference domain. Each
 * call reads that value whole, and each change writes it whole. Find starts from MailServerEntry's
 * defaults and replaces only the fields that are stored with the expected type, so an entry with
 * missing or mistyped values still yields a filled one. Store rebuilds the whole entry from the
 * struct and files it under its server name. Remove writes only when the name was present.
 */
#include "MailServerList.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"

#include <algorithm>

namespace {

CFPropertyList::Dictionary ReadList()
{
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue(QString::fromLatin1(MailServerList::kKey));
    return stored.IsDictionary() ? stored.ToDictionary() : CFPropertyList::Dictionary();
}

OSStatus WriteList(const CFPropertyList::Dictionary& inList)
{
    return CFPreferenceDomain::Application().SetValue(QString::fromLatin1(MailServerList::kKey), CFPropertyList(inList));
}

// A present string value replaces the default; anything else leaves it.
void ReadString(const CFPropertyList& inEntry, const char* inKey, QString& ioValue)
{
    const CFPropertyList value = inEntry.Value(QString::fromLatin1(inKey));
    if (value.IsString())
        ioValue = value.ToString();
}

} // namespace

QStringList MailServerList::Names()
{
    QStringList names;
    const CFPropertyList::Dictionary list = ReadList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it.value().IsDictionary())
            names.append(it.key());
    }
    // A stable sort keeps names that differ only in case, such as "Mail" and "mail", in the order
    // the list gave them.
    std::stable_sort(names.begin(), names.end(), [](const QString& inA, const QString& inB) {
        return QString::compare(inA, inB, Qt::CaseInsensitive) < 0;
    });
    return names;
}

bool MailServerList::Contains(const QString& inName) { return ReadList().value(inName).IsDictionary(); }

std::optional<MailServerEntry> MailServerList::Find(const QString& inName)
{
    const CFPropertyList entry = ReadList().value(inName);
    if (!entry.IsDictionary())
        return std::nullopt;
    MailServerEntry found;
    ReadString(entry, "mailServer", found.server);
    ReadString(entry, "mailServerUsername", found.user);
    ReadString(entry, "mailServerPort", found.port);
    ReadString(entry, "popPeriod", found.popPeriod);
    // An integer outside SInt16's range is narrowed by the conversion. A value that is not an
    // integer keeps the default of 1.
    if (const CFPropertyList value = entry.Value(QStringLiteral("authMethod")); value.IsInteger())
        found.authMethod = SInt16(value.ToInteger());
    if (const CFPropertyList value = entry.Value(QStringLiteral("sslAuthMethod")); value.IsInteger())
        found.sslAuthMethod = SInt16(value.ToInteger());
    // Unlike the fields above, this value is not type-checked first, so the struct's default does
    // not apply: ToBool on whatever is stored decides.
    found.acceptAnyCertificate = entry.Value(QStringLiteral("acceptAnyCertificate")).ToBool();
    return found;
}

OSStatus MailServerList::Store(const MailServerEntry& inEntry)
{
    CFPropertyList::Dictionary entry;
    entry.insert(QStringLiteral("mailServer"), CFPropertyList(inEntry.server));
    entry.insert(QStringLiteral("mailServerUsername"), CFPropertyList(inEntry.user));
    entry.insert(QStringLiteral("mailServerPort"), CFPropertyList(inEntry.port));
    entry.insert(QStringLiteral("popPeriod"), CFPropertyList(inEntry.popPeriod));
    entry.insert(QStringLiteral("authMethod"), CFPropertyList(int(inEntry.authMethod)));
    entry.insert(QStringLiteral("sslAuthMethod"), CFPropertyList(int(inEntry.sslAuthMethod)));
    // useSSL is always written as 1, and Find never reads it back.
    entry.insert(QStringLiteral("useSSL"), CFPropertyList(1));
    entry.insert(QStringLiteral("acceptAnyCertificate"), CFPropertyList(inEntry.acceptAnyCertificate));
    CFPropertyList::Dictionary list = ReadList();
    // The entry is keyed by its server, so storing an entry whose server has changed adds a second
    // entry and leaves the old name in the list.
    list.insert(inEntry.server, CFPropertyList(entry));
    return WriteList(list);
}

OSStatus MailServerList::Remove(const QString& inName)
{
    CFPropertyList::Dictionary list = ReadList();
    // Removing a name that is not there writes nothing and returns noErr.
    if (list.remove(inName) == 0)
        return noErr;
    return WriteList(list);
}
