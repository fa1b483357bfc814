// BrowserInstallation: where the headless browser that page imaging drives is installed, and
// what to tell the user when it is not. The browser is an optional part of an installation (the
// package only recommends chromium): page imaging alone needs it, so a missing one is told in
// words where page imaging starts - the mailing window and the page imager - and nothing else
// asks for it. Any thread; reads the environment and the file system only.
#pragma once

#include <QString>

class BrowserInstallation {
public:
    // The environment variable that may name another browser (tests start fake browsers
    // through it), and the browser otherwise: chromium's own binary, not its wrapper script.
    static constexpr const char* kBrowserVariable = "PICTAVOR_BROWSER";
    static constexpr const char* kDefaultBrowser = "/usr/lib/chromium/chromium";

    // What a missing browser is told with: the problem, then what to do.
    static constexpr const char* kMissingMessage = "Page imaging needs chromium, which is not installed.";
    static constexpr const char* kInstallAdvice =
        "Install it with \"sudo apt install chromium\", then image the page again. Everything else works without it.";

    static QString Executable();
    // Whether Executable() is a file this user may run.
    static bool IsInstalled();
};
