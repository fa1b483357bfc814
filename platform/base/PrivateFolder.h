// Folders that hold what only their user may read (reports, logs, keys): mode 0700 whatever the
// umask. A folder already there is taken only when it is a real folder (no link) owned by this
// user; its mode is narrowed to 0700. Any thread; plain system calls.
#pragma once

#include <string>

// Makes `path` (its parent must exist) or narrows the folder there; true when it is private now.
bool MakePrivateFolder(const std::string& path);
// True for a real folder owned by this user that no one else can enter.
bool IsPrivateFolder(const std::string& path);
