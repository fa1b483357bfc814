// Folders that hold what only their user may read or change (the program's data, settings,
// reports, logs, keys): made 0700 whatever the umask. A folder already there is taken only when
// it is a real folder (no link) owned by this user that no one else can change: neither other
// users nor a group other than the user's own may write to it. Its mode is then narrowed to 0700.
// A folder refused is told once on the standard error, in words with what to do, and kept for the
// program to tell its user (SetFolderRefusalListener): another user could have put it there or emptied
// it, so nothing is written into it or read from it. Any thread; plain system calls.
#pragma once

#include <functional>
#include <string>

// Makes `path` (its parent must exist) or narrows the folder there; true when it is private now.
bool MakePrivateFolder(const std::string& path);
// Makes every missing folder of the absolute `path`, each 0700; folders already there are taken
// as they are (the user's own data or cache home may be a link, or shared by design). True when
// `path` is a folder afterwards.
bool MakeFolderPath(const std::string& path);
// Makes `path` and each folder between `base` and it as MakePrivateFolder does, after `base`
// itself as MakeFolderPath does: the program's own folders below the user's data, cache or
// settings home. True when every one of them is private now.
bool MakePrivateFolders(const std::string& base, const std::string& path);
// True for a real folder owned by this user that no one else can enter.
bool IsPrivateFolder(const std::string& path);
// Hears, on the thread that refused it, why a folder was refused: a text for the user, once per
// folder. Refusals made before a listener is set are handed to it at once.
void SetFolderRefusalListener(std::function<void(const std::string& inText)> inListener);
