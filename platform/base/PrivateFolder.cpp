/*
 * Makes and checks folders only their user may use. MakePrivateFolders builds the base with
 * MakeFolderPath, which takes folders as they are, then each level below with MakePrivateFolder,
 * which creates it 0700 or vets what is there with Unsafe and narrows its mode. Each refusal goes
 * through one process-wide Refusals record under its mutex, which prints a folder once and calls
 * the listener or queues the text for SetFolderRefusalListener.
 */
#include "PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Refusals {
    std::mutex lock;
    std::set<std::string> told; // folders, each told once
    std::vector<std::string> untold; // while no one listens
    std::function<void(const std::string&)> listener;
};

Refusals& AllRefusals()
{
    static Refusals refusals;
    return refusals;
}

void Refuse(const std::string& inPath, const std::string& inWhy)
{
    Refusals& refusals = AllRefusals();
    std::function<void(const std::string&)> listener;
    const std::string text = "Brevanto does not use the folder \"" + inPath + "\": " + inWhy;
    {
        std::lock_guard held(refusals.lock);
        // A folder already refused returns here without a second message, though the caller still
        // gets false.
        if (!refusals.told.insert(inPath).second)
            return;
        std::fprintf(stderr, "brevanto: %s\n", text.c_str());
        // The listener is copied under the lock and called after it is released, so it may itself
        // refuse a folder without deadlock.
        listener = refusals.listener;
        if (!listener)
            refusals.untold.push_back(text);
    }
    if (listener)
        listener(text);
}

// Why this folder may not be used; empty when it is this user's alone (but perhaps readable).
std::string Unsafe(const std::string& inPath, const struct stat& inInfo)
{
    if (S_ISLNK(inInfo.st_mode))
        return "it is a symbolic link, which someone may have put in its place. Remove the link and start "
               "Brevanto again: it makes the folder anew.";
    if (!S_ISDIR(inInfo.st_mode))
        return "it is not a folder. Move it aside and start Brevanto again.";
    if (inInfo.st_uid != geteuid())
        return "it belongs to another user, who may have put it there. Move it aside (as its owner or the "
               "administrator) and start Brevanto again: it makes the folder anew.";
    const bool othersWrite = (inInfo.st_mode & S_IWOTH) != 0;
    // Group write is allowed only when the group is this user's effective group.
    const bool groupWrites = (inInfo.st_mode & S_IWGRP) != 0 && inInfo.st_gid != getegid();
    if (othersWrite || groupWrites) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", unsigned(inInfo.st_mode & 0777));
        return std::string("other users can change it (mode ") + mode + "), and may have moved or replaced "
               "what it held. Check what it holds, make it yours alone (chmod 700 \"" + inPath +
               "\") and start Brevanto again.";
    }
    return {};
}

} // namespace

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat, not stat, so a symbolic link is seen as a link and refused.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    if (const std::string why = Unsafe(path, info); !why.empty()) {
        Refuse(path, why);
        return false;
    }
    // Keeps the owner and special bits and drops all group and other bits: 0755 becomes 0700.
    return (info.st_mode & 0077) == 0 || chmod(path.c_str(), info.st_mode & 07700) == 0;
}

bool MakeFolderPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // Each prefix up to the next slash is made in turn: "/a/b" makes "/a" then "/a/b"; a level
    // ending in '/' comes from "//" and is skipped.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (!level.empty() && level.back() != '/' && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakePrivateFolders(const std::string& base, const std::string& path)
{
    // path must continue base with a '/': base "/d" and path "/d/x/y" make "/d/x" then "/d/x/y",
    // while "/dx" is refused.
    if (!MakeFolderPath(base) || path.size() <= base.size() || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/')
        return false;
    for (size_t slash = path.find('/', base.size() + 1);; slash = path.find('/', slash + 1)) {
        if (!MakePrivateFolder(path.substr(0, slash)))
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 0077) == 0;
}

void SetFolderRefusalListener(std::function<void(const std::string& inText)> inListener)
{
    Refusals& refusals = AllRefusals();
    std::vector<std::string> untold;
    {
        std::lock_guard held(refusals.lock);
        refusals.listener = inListener;
        if (inListener)
            untold = std::exchange(refusals.untold, {});
    }
    for (const std::string& text : untold)
        inListener(text);
}
