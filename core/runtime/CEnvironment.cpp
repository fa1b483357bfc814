/*
 * Builds the program-wide environment in a fixed order. It fills the merge-field maps, installs
 * the character tables, installs the extension map for CFileTypeMaps, finds the sounds and icons,
 * makes the recent-items list, reads the entity table and the settings, and hands web access the
 * user agent and the MIME lookup. The destructor undoes each installation and clears gEnvironment
 * only when it points at this object.
 */
#include "CEnvironment.h"

#include "CFBundle.h"
#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "CFileTypeMaps.h"
#include "ExtensionMap.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "TextHelpers.h"
#include "WebEnvironment.h"
#include "WorkingFolders.h"

#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <string>

CEnvironment* gEnvironment = nullptr;

namespace {

struct IconName {
    const char* file;
    OSType type;
};

// In member order.
constexpr IconName kIcons[CEnvironment::kIconCount] = {
    {"SimulateSend", 'SIMS'}, {"Brevanto", 'APPL'},     {"Pause", 'PAUS'},
    {"Clock", 'CLCK'},        {"PeoplePicker", 'PICK'}, {"OpenMeCard", 'MCRD'},
    {"PaperClip", 'PCLP'},    {"OtherOptions", 'OPTs'}, {"ServerSettings", 'SEeT'},
};

// Stays null unless SetRecentItemsFactory is called; the constructor then makes a plain
// CFileItems.
CEnvironment::RecentItemsFactory gRecentItemsFactory = nullptr;

// The number under key when it holds a non-empty text, else `fallback`.
SInt32 NumberSetting(const char* key, SInt32 fallback)
{
    const auto value = GetPreference(CString256(key));
    // A missing or empty value gives `fallback`. Any other text goes through atol, so "20s" gives
    // 20 and "abc" gives 0, not the fallback.
    if (value == nullptr || value[0] == 0)
        return fallback;
    return SInt32(std::atol(value.get()));
}

FSSpec SoundSpec(const char* name)
{
    // The resource is asked for with the extension "aiff". The path is split into its folder and
    // file name, and a missing resource gives an empty FSSpec.
    const QString path = CFBundle::Main().MaterializedResourcePath(QString::fromUtf8(name), QStringLiteral("aiff"));
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    return FSSpec{info.absolutePath().toStdString(), info.fileName().toStdString()};
}

}  // namespace

void CEnvironment::SetRecentItemsFactory(RecentItemsFactory factory)
{
    gRecentItemsFactory = factory;
}

CEnvironment::CEnvironment()
{
    BuildMergeFields();
    documentExtension.Assign("bvto");
    untitledName.Assign("Untitled");
    SetCharacterMaps(&characterTables);
    extensionMap = std::make_shared<ExtensionMap>();
    // Once installed here, the map answers CFileTypeMaps::Installed(), which the MIME lookups of
    // the path helpers use.
    CFileTypeMaps::Install(extensionMap);
    FindSounds();
    FindIcons();
    // The object from the factory is owned by `recentItems` from here on.
    recentItems.reset(gRecentItemsFactory != nullptr ? gRecentItemsFactory()
                                                     : new CFileItems(QString::fromUtf8(kRecentItemsKey),
                                                                      kRecentItemsCapacity));
    ReadEntityTable();
    logFile = nullptr;
    ReadSettings();
    // This comes last because the MIME lookup captures `extensionMap`, which must already exist.
    InstallWebSources();
}

// Web requests run on their own threads, so they get a copy of the user agent taken now and
// the extension map, which is read-only once read and safe to read from any thread.
void CEnvironment::InstallWebSources()
{
    CString256 agent;
    GetUserAgent(agent);
    // The lambda keeps its own copy of the text made now, so a later change to "User Agent" is not
    // seen until InstallWebSources runs again.
    WebEnvironment::SetUserAgentSource([userAgent = std::string(agent.CharAt(0), agent.Length())] {
        return userAgent;
    });
    // The lambda shares ownership of the map, so the map stays alive as long as the lambda. An
    // entry that is missing or has no MIME type gives nullopt.
    WebEnvironment::SetMIMESource([map = extensionMap](std::string_view extension) -> std::optional<std::string> {
        const ICMapEntry* entry = map->Find(extension);
        if (entry == nullptr || entry->MIMEType.empty())
            return std::nullopt;
        return entry->MIMEType;
    });
}

CEnvironment::~CEnvironment()
{
    recentItems.reset();
    CloseLog();
    // The character maps are removed only while they are still this object's tables, so tables
    // installed by someone else stay in place.
    if (GetCharacterMaps() == &characterTables)
        SetCharacterMaps(nullptr);
    // Removing these installations keeps other code from reaching the map or the sources through a
    // destroyed environment.
    CFileTypeMaps::Install(nullptr);
    WebEnvironment::SetUserAgentSource({});
    WebEnvironment::SetMIMESource({});
    if (gEnvironment == this)
        gEnvironment = nullptr;
}

void CEnvironment::BuildMergeFields()
{
    for (const MergeFieldDefinition& field : kMergeFieldDefinitions) {
        const CString256 name(field.name);
        mergeFieldsByName.FindOrInsert(name, InstalledMergeFieldProc(field.name));
        mergeFieldNamesByCode.FindOrInsert(field.code, name);
    }
}

void CEnvironment::FindSounds()
{
    sentSound = SoundSpec("Mail Sent");
    notSentSound = SoundSpec("Mail Not Sent");
}

void CEnvironment::FindIcons()
{
    for (int i = 0; i < kIconCount; ++i) {
        // The type comes from kIcons, and the path is the bundle's PNG resource with the same file
        // name.
        icons[i].type = kIcons[i].type;
        icons[i].path = CFBundle::Main().ResourcePath(QString::fromUtf8(kIcons[i].file), QStringLiteral("png"));
    }
}

void CEnvironment::ReadEntityTable()
{
    const auto text = CFBundle::Main().ReadResource(QStringLiteral("ISO8859"), QStringLiteral("txt"));
    // When the resource cannot be read, `htmlEntityTable` stays null.
    if (text.has_value())
        htmlEntityTable = std::make_unique<CHTMLEntityTable>(text->constData());
}

void CEnvironment::ReadSettings()
{
    dateStampLogEntries = ReadFalseRuleFlag(kDateStampLogEntriesKey, false);
    verboseLogging = ReadFalseRuleFlag(kVerboseLoggingKey, false);
    networkTimeout = NumberSetting(kNetworkTimeoutKey, kDefaultNetworkTimeout);
    consecutiveErrors = NumberSetting(kConsecutiveErrorsKey, kDefaultConsecutiveErrors);
    messageEditorsWithSheets = GetDisplayMessageEditorsWithSheets();

    // Clearing first lets ReadSettings run again without repeating entries; stored elements that
    // are not strings are skipped.
    blacklist.clear();
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue(QString::fromUtf8(kBlacklistKey));
    for (const CFPropertyList& element : stored.ToArray()) {
        if (element.IsString())
            blacklist.append(element.ToString());
    }
}

void CEnvironment::GetUserAgent(CString256& out) const
{
    const auto value = GetPreference(CString256(kUserAgentKey));
    out.Assign(value != nullptr ? value.get() : "");
    // A missing or empty preference is replaced with the default text built from `version`.
    if (out.text[0] == 0)
        MakeDefaultAgentText(version.text, out);
    // CR and LF become spaces, so "A\r\nB" becomes "A  B" and cannot break an HTTP header line.
    out.ReplaceChar('\r', ' ');
    out.ReplaceChar('\n', ' ');
}

void CEnvironment::OpenLog()
{
    if (logFile != nullptr)
        return;  // the open log stays in use
    FSRef folder;
    // Without a Logs folder no log is opened, and LogLine then does nothing.
    if (!GetLogsFolder(&folder))
        return;
    logFile = new CLogFile(version, dateStampLogEntries);
    logFile->Open((folder.path + "/" + CLogFile::kFileName).c_str());
}

void CEnvironment::LogLine(const char* text)
{
    if (logFile == nullptr)
        return;
    CText line(text);
    // Every entry gets its own trailing newline.
    line.AppendChar('\n');
    logFile->WriteLine(line);
}

void LogLine(const QString& inLine)
{
    if (gEnvironment)
        gEnvironment->LogLine(inLine.toUtf8().constData());
}

void CEnvironment::CloseLog()
{
    if (logFile == nullptr)
        return;
    // The log is closed before it is deleted, and the pointer is nulled so a second CloseLog does
    // nothing.
    logFile->Close();
    delete logFile;
    logFile = nullptr;
}

MergeFieldProc CEnvironment::FindMergeField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto* entry = mergeFieldsByName.Find(CString256(name));
    return entry != nullptr ? entry->value : nullptr;
}

const CString256* CEnvironment::FindMergeFieldName(unsigned long code) const
{
    const auto* entry = mergeFieldNamesByCode.Find(code);
    return entry != nullptr ? &entry->value : nullptr;
}

const ICMapEntry* CEnvironment::FindExtension(const char* dottedLowerExtension) const
{
    if (dottedLowerExtension == nullptr)
        return nullptr;
    // The extension is looked up exactly as given; nothing here adds a dot or lowers the case.
    return extensionMap->Find(dottedLowerExtension);
}

bool GetDisplayMessageEditorsWithSheets()
{
    return ReadFalseRuleFlag(kDisplayMessageEditorsWithSheetsKey, false);
}
