// StoredOpenItems: the documents a quitting instance listed under "Open Items" in the settings
// of the current configuration folder (XDG_CONFIG_HOME), in the order they were stored; items
// that no longer resolve are left out. Header-only, for tests that link the core library.
#pragma once

#include "CFileItems.h"
#include "PreferenceGetters.h"

#include <QString>
#include <QStringList>

inline QStringList StoredOpenItems()
{
    QStringList paths;
    CFileItems items(QString::fromUtf8(kOpenItemsKey), 25);
    for (SInt32 index = 0; index < items.Count(); ++index) {
        FSRef file;
        if (items.GetItemRef(index, file) == noErr)
            paths << QString::fromStdString(file.path);
    }
    return paths;
}
