/*
 * Maps the program's system, bundle and helper-application queries onto desktop entries, bundle
 * info keys and a preference store. Version answers come from a fixed constant. Helper lookups
 * return creator 0 and hand back a Name instead, and applications are found by desktop id, then by
 * Name. Icons come from the theme or absolute paths, and bundle icons are kept in a process-wide
 * map keyed by (creator, type). The address-book check compares the contacts folder's stamp with
 * one stored in the application's preferences, and stores the new stamp whenever the folder gives
 * one.
 */
#include "SystemLookups.h"

#include "CFBundle.h"
#include "CFPreferenceDomain.h"
#include "ContactsFolder.h"
#include "FileManager.h"
#include "ImageFiles.h"
#include "Preferences.h"
#include "ProcessRunner.h"

#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>

#include <cstring>

namespace {

// Result codes for a missing application, a failed launch and a framework load.
constexpr OSStatus kLSApplicationNotFoundErr = -10814;
constexpr OSStatus kLSUnknownErr = -10810;
constexpr OSStatus kCFUnknownErr = -4960;
const char* const kAddressBookStampKey = "Last Address Book Modification Date";

// Created on first use and kept for the life of the program; RegisterBundleIcon fills it and
// GetRegisteredIcon reads it.
QMap<std::pair<OSType, OSType>, QIcon>& IconRegistry()
{
    static QMap<std::pair<OSType, OSType>, QIcon> registry;
    return registry;
}

bool StartsWithNoCase(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// A null icon pointer lets a caller ask only whether the application exists.
OSStatus IconOf(const std::optional<DesktopEntry>& entry, QIcon* icon)
{
    if (!entry)
        return kLSApplicationNotFoundErr;
    if (icon)
        *icon = IconForEntry(*entry);
    return noErr;
}

QString BundleString(const char* key)
{
    const CFPropertyList value = CFBundle::Main().ValueForInfoDictionaryKey(key);
    // A missing key or a non-string value gives a null QString, which GetBundleVersion treats as
    // absent.
    return value.IsString() ? value.ToString() : QString();
}

QString WithoutAppSuffix(const QString& name)
{
    // Drops a trailing ".app" in any case, e.g. "Mail.APP" becomes "Mail"; other names pass
    // unchanged.
    return name.endsWith(".app", Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

// The application a name stands for: its desktop entry by id (letter case aside), else by Name.
std::optional<DesktopEntry> FindApplicationNamed(const QString& stem)
{
    if (auto entry = DesktopApps::FindByIdIgnoringCase(stem + ".desktop"))
        return entry;
    return DesktopApps::FindByName(stem);
}

} // namespace

UInt32 GetSystemVersion()
{
    return kSystemVersion;
}

bool IsSystem102(UInt32 version)
{
    // Half-open range: 0x1020 is in, 0x1030 is not.
    return version >= 0x1020 && version < 0x1030;
}

bool IsSystem103(UInt32 version)
{
    return version >= 0x1030 && version < 0x1040;
}

bool IsSystem1028OrLater(UInt32 version)
{
    // Greater than 0x1027, so 0x1028 and up pass, including kSystemVersion.
    return version > 0x1027;
}

bool IsSystem104OrLater(UInt32 version)
{
    return version > 0x103F;
}

bool HasQuickTime()
{
    return true;
}

bool HasAquaMenus()
{
    return true;
}

bool GetBundleIdentifierText(CString256& identifier)
{
    const QString text = GetBundleIdentifier();
    // An empty identifier leaves the output untouched.
    if (text.isEmpty())
        return false;
    identifier.AssignCFString(text);
    return true;
}

void GetBundleName(CString256& name)
{
    name.AssignCFString(BundleString("CFBundleName"));
}

bool GetBundleVersion(CString256& version)
{
    const QString text = BundleString("CFBundleVersion");
    if (text.isNull())
        return false;
    version.AssignCFString(text);
    return true;
}

void GetDefaultVersion(CString256& version)
{
    version.Assign("1.0");
}

void GetBundleIdentifierAndName(CString256& identifier, CString256& name)
{
    // The result is ignored: without an identifier, identifier keeps its old text while name is
    // still set.
    GetBundleIdentifierText(identifier);
    GetBundleName(name);
}

OSType GetICHelper(const char* scheme, Str255 name)
{
    // A null scheme is looked up as the empty scheme.
    const auto entry = DesktopApps::DefaultForScheme(QString::fromUtf8(scheme ? scheme : ""));
    if (!entry || !name)
        return 0;
    // Fills name as a Pascal string; the return is 0 whether or not a helper was found, so callers
    // can tell success only from name.
    CStringToPString(entry->name.toUtf8().constData(), name);
    return 0;
}

OSType GetHTTPHelper(Str255 name)
{
    return GetICHelper("http", name);
}

OSType GetMailtoHelper(Str255 name)
{
    return GetICHelper("mailto", name);
}

bool GetApplicationForURL(const QString& text, FSRef* application)
{
    std::optional<DesktopEntry> entry;
    // Only http, https and absolute paths are recognised; any other text, a mailto: URL included,
    // gives false.
    if (StartsWithNoCase(text, "http://"))
        entry = DesktopApps::DefaultForScheme("http");
    else if (StartsWithNoCase(text, "https://"))
        entry = DesktopApps::DefaultForScheme("https");
    else if (text.startsWith('/'))
        entry = DesktopApps::DefaultForMimeType(QMimeDatabase().mimeTypeForFile(text).name());
    if (!entry)
        return false;
    if (application)
        application->path = entry->path.toStdString();
    return true;
}

std::optional<DesktopEntry> FindMailApplication()
{
    Str255 helper = {};
    if (GetMailtoHelper(helper) != 0)
        return std::nullopt; // no program carries a creator here
    // A zero length byte means no helper Name was written.
    if (helper[0] == 0)
        return std::nullopt;
    // The first byte holds the length and the text follows it.
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(helper + 1), helper[0]);
    if (const auto byId = DesktopApps::FindById(name + ".desktop"))
        return byId;
    return DesktopApps::FindByName(name);
}

QIcon IconForEntry(const DesktopEntry& entry)
{
    if (entry.icon.isEmpty())
        return {};
    // An absolute path must exist; any other value is taken as a theme icon name.
    if (entry.icon.startsWith('/'))
        return QFileInfo::exists(entry.icon) ? QIcon(entry.icon) : QIcon();
    return QIcon::fromTheme(entry.icon);
}

OSStatus GetWebViewerIcon(QIcon* icon)
{
    return IconOf(DesktopApps::DefaultForMimeType("text/html"), icon);
}

OSStatus GetMailApplicationIcon(QIcon* icon)
{
    return IconOf(FindMailApplication(), icon);
}

OSStatus GetApplicationIconByName(const QString& name, QIcon* icon)
{
    const QString stem = WithoutAppSuffix(name);
    return IconOf(FindApplicationNamed(stem), icon);
}

OSStatus RegisterBundleIcon(const QString& fileName, OSType type, QIcon* icon)
{
    // PNG is preferred; SVG is looked for only when no PNG resource exists.
    QString path = CFBundle::Main().ResourcePath(fileName, "png");
    if (path.isEmpty())
        path = CFBundle::Main().ResourcePath(fileName, "svg");
    if (path.isEmpty())
        return fnfErr;
    const QIcon loaded = path.endsWith(QLatin1String(".png")) ? IconAsNamed(path) : QIcon(path);
    // The key always uses kProgramSignature as creator, so GetRegisteredIcon finds it only with
    // that creator; registering the same type again replaces the earlier icon.
    IconRegistry().insert({kProgramSignature, type}, loaded);
    if (icon)
        *icon = loaded;
    return noErr;
}

QIcon GetRegisteredIcon(OSType creator, OSType type)
{
    return IconRegistry().value({creator, type});
}

OSStatus LaunchApplicationSpec(const FSSpec& application)
{
    const QString path = QString::fromStdString(application.Path());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fnfErr;
    // A desktop entry file is parsed and launched as an entry; anything else is started as a
    // detached process with no arguments.
    if (path.endsWith(".desktop")) {
        const auto entry = DesktopApps::ReadFile(path);
        return entry && DesktopApps::Launch(*entry) ? noErr : kLSUnknownErr;
    }
    return ProcessRunner::StartDetached(path, {}) ? noErr : kLSUnknownErr;
}

void LaunchSystemApp(const char* name)
{
    const QString stem = WithoutAppSuffix(QString::fromUtf8(name ? name : ""));
    if (stem.isEmpty())
        return;
    if (const auto entry = FindApplicationNamed(stem))
        DesktopApps::Launch(*entry);
}

OSStatus LoadSystemFramework(const char*, void** bundle)
{
    if (bundle)
        *bundle = nullptr;
    return kCFUnknownErr;
}

bool AddressBookChangedSince()
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    const CFPropertyList stored = domain.CopyValue(kAddressBookStampKey);
    // A missing stored stamp, or one of another type, reads as 0.
    const int64_t previous = stored.IsInteger() || stored.IsReal() ? stored.ToInteger() : 0;
    const auto stamp = ContactsFolder::ModificationStamp();
    // Without a folder stamp nothing is stored, so the next call compares with the same old value
    // again.
    if (!stamp)
        return previous != 0;
    // Only the low 32 bits are kept and compared, e.g. 0x100000005 becomes 5, so the stored value
    // and the new one stay in the same range.
    const int64_t current = *stamp & 0xFFFFFFFF;
    domain.SetValue(kAddressBookStampKey, CFPropertyList(static_cast<long long>(current)));
    return previous != current;
}
