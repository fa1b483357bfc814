#include "PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsOwnFolder(const struct stat& inInfo)
{
    return S_ISDIR(inInfo.st_mode) && inInfo.st_uid == geteuid();
}

} // namespace

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !IsOwnFolder(info))
        return false;
    return (info.st_mode & 0077) == 0 || chmod(path.c_str(), info.st_mode & 07700) == 0;
}

bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && IsOwnFolder(info) && (info.st_mode & 0077) == 0;
}
