/*
 * Keeps the installed table set behind a mutex; each reader gets its own shared reference, which
 * keeps a replaced set alive while it reads.
 */
#include "CFileTypeMaps.h"

#include <mutex>

namespace {

std::mutex gMapsLock;
std::shared_ptr<const CFileTypeMaps> gMaps;

} // namespace

void CFileTypeMaps::Install(std::shared_ptr<const CFileTypeMaps> maps)
{
    std::lock_guard<std::mutex> lock(gMapsLock);
    gMaps = std::move(maps);
}

std::shared_ptr<const CFileTypeMaps> CFileTypeMaps::Installed()
{
    std::lock_guard<std::mutex> lock(gMapsLock);
    return gMaps;
}
