// Where the desktop's session bus is, seen before anything connects to it.
//
// With no bus address in the environment and no socket at the standard place, the bus library
// "autolaunches": it forks the whole program to run dbus-launch, which starts a bus for the
// display. Where dbus-launch is not installed the child fails at once, yet the fork has still
// copied the program's page tables and made every page it had written copy-on-write, so each is
// faulted in again when next written (dear where page faults are: virtual machines). The program
// starts without that fork there: the standard socket is named as the session bus, so whatever
// asks for the bus (the menu bar, the accessibility bridge) finds none at once, as the failed
// launch would have told it. Where a bus runs or could be started nothing changes.
#pragma once

#include <string>

namespace SessionBus {

// An address is set, or the per-user socket ($XDG_RUNTIME_DIR/bus) is there.
bool IsKnown();

// The address to name before the first connection where a launch is bound to fail: the
// standard socket's; empty where the bus is known, where no launch would be tried (no X
// display) or where dbus-launch is found (in `installedFolder`, where the bus library looks
// first, or on the PATH).
std::string UnlaunchableAddress(const char* installedFolder = "/usr/bin");

// Names that address in the environment where there is one (children inherit it: a launch
// would fail for them as well), and tells whether it did: then no bus is there to ask anything.
// Before the application object, on the main thread.
bool SkipDoomedLaunch();

} // namespace SessionBus
