// What the mailing window benchmarks share: a private home, settings and data folder for the
// whole run (the user's own preferences, contacts and documents are never touched; no window
// stops at the no-Me-card sheet), a window made and deleted without writing anything back, and
// the process's peak resident size.
#pragma once

#include "CBrevantoWindow.h"
#include "CThread.h"
#include "Events.h"
#include "LQtApplication.h"
#include "LThread.h"
#include "Preferences.h"
#include "ScriptedPresenter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <malloc.h>

namespace MailingBench {

// A run that another run started for one of its rows names the starter's folder here, and shares
// it (its settings and the key that marks the user's documents with them).
constexpr const char* kSharedFolderVariable = "BREVANTO_BENCH_FOLDER";

// Points the home, settings and data folders into a temporary folder, once per run; the folder.
inline QString UsePrivateFolders()
{
    static QTemporaryDir temporary;
    static const QString folder = qEnvironmentVariableIsSet(kSharedFolderVariable)
                                      ? qEnvironmentVariable(kSharedFolderVariable)
                                      : temporary.path();
    static const bool set = [] {
        qputenv("HOME", folder.toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (folder + "/data").toUtf8());
        SetPreference("0", CString256("Show No Me Card Alert"));
        return true;
    }();
    (void)set;
    return folder;
}

inline CBrevantoWindow* NewWindow()
{
    UsePrivateFolders();
    LQtApplication::Instance();
    return new CBrevantoWindow();
}

// A new window once it is on the screen, laid out and drawn, as a user's window is before
// anything is done in it: what a bench times next does not include its first drawing.
inline CBrevantoWindow* NewDrawnWindow()
{
    CBrevantoWindow* window = NewWindow();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    return window;
}

// Deleted rather than closed, so nothing is written to the preferences.
inline void DeleteWindow(CBrevantoWindow* inWindow)
{
    delete inWindow;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool WaitForThreads()
{
    return LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(10)));
}

// A figure of /proc/self/status ("VmRSS:", "VmHWM:") in megabytes.
inline double StatusMegabytes(const char* inField)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(inField))
            return line.mid(qsizetype(std::strlen(inField))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The process's peak resident size since the last ResetPeakRSS (or since it started).
inline double PeakRSSMegabytes() { return StatusMegabytes("VmHWM:"); }

// Starts the peak afresh at the present resident size, so one step's peak can be read alone.
// Memory that earlier steps freed goes back to the system first: a step that would reuse it
// still shows what it holds.
inline void ResetPeakRSS()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace MailingBench
