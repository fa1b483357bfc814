// The secure road's module, loaded at its first use (see SecureRoadLoader.h).
#include "SecureRoadLoader.h"

#include "CFBundle.h"
#include "SecureRoadModule.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {

struct LoadedRoad {
    const SecureRoadEntries* entries = nullptr;
    std::string unavailable;
};

LoadedRoad& Road()
{
    static LoadedRoad road;
    return road;
}

std::string Unavailable(const QString& inPath, const std::string& inReason)
{
    return "The secure sending module " + QDir::toNativeSeparators(inPath).toStdString() + " cannot be used: " +
           inReason + ". Reinstalling Brevanto puts it back.";
}

// The module's entries, or why there are none.
LoadedRoad Load()
{
    const QString path = QDir(CFBundle::Main().PrivateFrameworksPath()).filePath(QLatin1String(kSecureRoadModuleName));
    // Kept loaded for good: the Objective-C runtime cannot forget the classes it registered.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return {nullptr, Unavailable(path, dlerror())};
    const auto entriesOf = reinterpret_cast<SecureRoadEntriesFunction>(dlsym(handle, kSecureRoadEntriesName));
    const SecureRoadEntries* entries = entriesOf ? entriesOf() : nullptr;
    if (!entries)
        return {nullptr, Unavailable(path, "it has no entry")};
    if (entries->version != kSecureRoadVersion)
        return {nullptr, Unavailable(path, "it belongs to another version of Brevanto")};
    return {entries, {}};
}

} // namespace

const SecureRoadEntries* SecureRoadLoader::Entries()
{
    if (!Road().entries)
        Road() = Load();
    return Road().entries;
}

std::string SecureRoadLoader::UnavailableText() { return Road().unavailable; }
