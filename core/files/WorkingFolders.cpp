#include "WorkingFolders.h"

#include "FileManager.h"
#include "Launcher.h"
#include "PrivateFolder.h"
#include "WholeFileWrite.h"

#include <QDateTime>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string EnvironmentOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return (value && *value == '/') ? std::string(value) : fallback;
}

std::string DataHome()
{
    const char* home = std::getenv("HOME");
    return EnvironmentOr("XDG_DATA_HOME", std::string(home ? home : "") + "/.local/share");
}

// Logs, reports and the monitor's data name other people and what was sent to them: their
// folders are the user's alone.
bool GetSupportSubFolder(const char* name, FSRef* folder)
{
    FSRef support;
    if (!GetTessarocSupportFolder(&support))
        return false;
    const std::string path = support.path + "/" + name;
    return MakePrivateFolder(path) && FSPathMakeRef(path, folder) == noErr;
}

bool IsAcceptableName(const QString& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains(QChar(0));
}

} // namespace

bool GetTessarocSupportFolder(FSRef* folder)
{
    if (!folder)
        return false;
    const std::string dataHome = DataHome();
    // The data home itself may be missing on a fresh account.
    const std::string path = dataHome + "/Tessaroc Software/Brevanto";
    return MakePrivateFolders(dataHome, path) && FSPathMakeRef(path, folder) == noErr;
}

bool GetLogsFolder(FSRef* folder)
{
    return folder && GetSupportSubFolder("Logs", folder);
}

bool GetMessageMonitorFolder(FSRef* folder)
{
    return folder && GetSupportSubFolder("MessageMonitor", folder);
}

bool GetReportsFolder(FSRef* folder)
{
    return folder && GetSupportSubFolder("Reports", folder);
}

void OpenReportsFolder()
{
    FSRef reports;
    if (GetReportsFolder(&reports))
        Launcher::Current().Open(QString::fromStdString(reports.path));
}

// The usual name lies in a folder every user can write to: another user (or a link) may hold
// it first. Then the root is a folder no one else can plant: in the user's runtime folder, else
// in the user's cache. Every process of the user (the program and its page imager) finds the
// same one.
bool GetTemporaryRoot(std::string* path)
{
    const char* home = std::getenv("HOME");
    const std::string cache = EnvironmentOr("XDG_CACHE_HOME", std::string(home ? home : "") + "/.cache");
    const std::string runtime = EnvironmentOr("XDG_RUNTIME_DIR", std::string());
    std::vector<std::string> candidates{EnvironmentOr("TMPDIR", "/tmp") + "/Brevanto-" + std::to_string(getuid())};
    if (!runtime.empty() && IsPrivateFolder(runtime))
        candidates.push_back(runtime + "/Brevanto");
    if (cache.size() > 1 && MakePrivateFolders(cache, cache + "/Brevanto"))
        candidates.push_back(cache + "/Brevanto/Temporary");
    for (const std::string& candidate : candidates) {
        if (MakePrivateFolder(candidate)) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

QString MakeWorkFolder()
{
    std::string root;
    if (!GetTemporaryRoot(&root))
        return {};
    const std::string folder = root + "/" + MakeUUIDName(false).toStdString();
    if (mkdir(folder.c_str(), 0700) != 0)
        return {};
    return QString::fromStdString(folder);
}

QString MakeUUIDName(bool dateDescription)
{
    if (dateDescription)
        return QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss") + " +0000";
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool WriteStringToFile(const QString& text, const QString& name, FSRef* file)
{
    if (!IsAcceptableName(name))
        return false;
    const QString folder = MakeWorkFolder();
    if (folder.isNull())
        return false;
    const std::string path = (folder + "/" + name).toStdString();
    const QByteArray bytes = text.toUtf8();
    if (WriteWholeFileAtomically(path, bytes.constData(), size_t(bytes.size()), WholeFileMode::CreateIfMissing) != noErr)
        return false;
    FSRef made;
    if (FSPathMakeRef(path, &made) != noErr)
        return false;
    if (file)
        *file = made;
    return true;
}
