/*
 * Takes the browser from the environment variable, or the default path when that variable is unset
 * or empty, and checks that it is a runnable file.
 */
#include "BrowserInstallation.h"

#include <QFileInfo>

QString BrowserInstallation::Executable()
{
    const QString chosen = qEnvironmentVariable(kBrowserVariable);
    return chosen.isEmpty() ? QString::fromLatin1(kDefaultBrowser) : chosen;
}

bool BrowserInstallation::IsInstalled()
{
    const QFileInfo browser(Executable());
    return browser.isFile() && browser.isExecutable();
}
