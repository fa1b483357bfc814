// Launcher: xdg-open receives exactly one safe argument (a fake xdg-open first on PATH records
// it), and Reveal reaches a FileManager1 service on a private session bus with the item's URI.
#include "Launcher.h"

#include "LQtApplication.h"
#include "ScopedVariable.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <thread>

namespace {

// Puts a recording xdg-open first on PATH while it lives.
class FakeOpener {
public:
    FakeOpener()
    {
        // PATH is saved before it changes, so the destructor puts back exactly the value this
        // object found.
        mOldPath = qgetenv("PATH");
        const QString script = mDir.path() + "/xdg-open";
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The script writes each argument it gets as its own line of "opened" beside itself. A
        // text holding spaces or a semicolon therefore shows as one line, and two arguments show
        // as two lines.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/opened\"; done\n");
        file.close();
        // Only the owner's read, write and execute bits are set. The execute bit is what lets the
        // script run when found on PATH.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder is put in front of the old PATH rather than replacing it, so the script wins
        // the lookup and every other program stays reachable.
        qputenv("PATH", mDir.path().toUtf8() + ":" + mOldPath);
    }
    // Only PATH is restored here. mDir is destroyed after this body, and it takes the script and
    // its log with it.
    ~FakeOpener() { qputenv("PATH", mOldPath); }

    // The arguments received so far, waiting up to two seconds for the first.
    QStringList Opened() const
    {
        // The log is written by another process whose timing this code does not control. Polling
        // every 50 ms up to 40 times gives two seconds for it to appear, and a further 100 ms lets
        // the remaining lines land before reading.
        QFile log(mDir.path() + "/opened");
        for (int i = 0; i < 40 && !log.exists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If no log appeared, nothing was opened. The empty list then fails any comparison with a
        // one-item list.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the last newline; an empty argument would
        // vanish the same way.
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    // The folder both holds the script and is the PATH entry placed first.
    QTemporaryDir mDir;
    QByteArray mOldPath;
};

} // namespace

// A text with a space and a shell-style command after a semicolon must arrive as exactly one
// recorded line, unchanged.
TEST(Launcher, OpenPassesOneAbsolutePathOrURL)
{
    FakeOpener opener;
    EXPECT_TRUE(Launcher::Current().Open("/tmp/a file;rm -rf x"));
    EXPECT_EQ(opener.Opened(), QStringList {"/tmp/a file;rm -rf x"});
    // Each refused text must make Open return false. The text is streamed out so a failure names
    // its case.
    for (const char* refused : {"", "-x", "--help", "relative/path", "a file"})
        EXPECT_FALSE(Launcher::Current().Open(refused)) << refused;
    // A URL with a scheme is openable whether or not '//' follows the colon.
    EXPECT_TRUE(Launcher::IsOpenableText("https://example.com/"));
    EXPECT_TRUE(Launcher::IsOpenableText("mailto:a@b.c"));
}

// The desktop's own defaults, read by the real xdg-mime from private folders: a mailto: program
// is found only once a defaults list names one.
TEST(Launcher, AProgramForALinkSchemeIsFoundOnlyWhenTheDefaultsNameOne)
{
    // The config, data and system folders all point under this empty temporary folder, and the
    // desktop name is emptied. No defaults of the machine running the test can therefore be found.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = folder.path().toUtf8();
    ScopedVariable config("XDG_CONFIG_HOME", path + "/config");
    ScopedVariable data("XDG_DATA_HOME", path + "/data");
    ScopedVariable dataDirs("XDG_DATA_DIRS", path + "/system");
    ScopedVariable configDirs("XDG_CONFIG_DIRS", path + "/system");
    ScopedVariable desktop("XDG_CURRENT_DESKTOP", "");
    // Nothing exists under those folders yet, so no mailto program can be found.
    EXPECT_FALSE(Launcher::Current().HasProgramForScheme("mailto"));

    // The desktop entry declares itself a mailto handler, and mimeapps.list names it the default.
    // Both files lie under the folders set above.
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/config"));
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/data/applications"));
    QFile program(folder.path() + "/data/applications/mailer.desktop");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    program.close();
    QFile defaults(folder.path() + "/config/mimeapps.list");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\nx-scheme-handler/mailto=mailer.desktop\n");
    defaults.close();
    // Only the scheme the defaults name gains a program; news still has none, as the next line
    // checks.
    EXPECT_TRUE(Launcher::Current().HasProgramForScheme("mailto"));
    EXPECT_FALSE(Launcher::Current().HasProgramForScheme("news"));
}

TEST(Launcher, RevealWithoutFileManagerOpensTheFolder)
{
    // Without a session bus address no file manager service is reached, which leaves opening the
    // folder as the outcome checked below.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir dir;
    // The item must exist, because a missing name and the empty text both give fnfErr below.
    QFile(dir.path() + "/item.txt").open(QIODevice::WriteOnly);
    FakeOpener opener;
    EXPECT_EQ(Launcher::Current().Reveal(dir.path() + "/item.txt"), noErr);
    // xdg-open receives the containing folder, not the item itself.
    EXPECT_EQ(opener.Opened(), QStringList {dir.path()});
    EXPECT_EQ(Launcher::Current().Reveal(dir.path() + "/missing"), fnfErr);
    EXPECT_EQ(Launcher::Current().Reveal(""), fnfErr);
}

namespace {

// Answers ShowItems under the FileManager1 interface name and keeps every URI it is sent.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Written on serviceThread and read by the test only after that thread has finished.
    QStringList received;

public slots:
    // The second argument is ignored; the URIs are appended in the order they arrive.
    void ShowItems(const QStringList& uris, const QString&) { received += uris; }
};

// A private session bus for the test, like dbus-run-session gives a program.
class PrivateBus {
public:
    // --print-address=1 writes the bus address to standard output, and it is read as the first
    // line. If nothing comes within five seconds, Address stays empty and the test stops at its
    // assertion.
    PrivateBus()
    {
        mDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (mDaemon.waitForReadyRead(5000))
            mAddress = QString::fromUtf8(mDaemon.readLine().trimmed());
    }
    // terminate, then a wait of up to two seconds, so the daemon does not outlive the test.
    ~PrivateBus()
    {
        mDaemon.terminate();
        mDaemon.waitForFinished(2000);
    }
    const QString& Address() const { return mAddress; }

private:
    QProcess mDaemon;
    QString mAddress;
};

} // namespace

TEST(Launcher, RevealSendsTheItemURIToTheFileManager)
{
    LQtApplication::Instance();
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    // The launcher's session bus becomes the private one, so Reveal can only reach the service
    // registered below.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());

    // The service lives on its own thread, so a call to it can be answered while this thread is
    // still inside Reveal.
    QThread serviceThread;
    FileManagerService service;
    service.moveToThread(&serviceThread);
    serviceThread.start();
    // A separately named connection gives the service its own place on the bus, apart from any
    // connection the launcher opens.
    QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), "file-manager");
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));

    QTemporaryDir dir;
    // Spaces, double quotes, '#' and a non-ASCII letter all need percent-encoding in a file URI.
    // The checks below show they arrive encoded and decode back to this exact path.
    const QString path = dir.path() + "/a b \"q\" #1 caf\u00e9.txt";
    QFile(path).open(QIODevice::WriteOnly);
    // If Reveal opens a folder instead, the recording script on PATH is what runs.
    FakeOpener opener;
    EXPECT_EQ(Launcher::Current().Reveal(path), noErr);

    // Quitting and joining the thread before reading received ensures the slot's appends are
    // complete and visible here.
    serviceThread.quit();
    serviceThread.wait();
    ASSERT_EQ(service.received.size(), 1);
    // StrictMode parsing refuses characters left unencoded, so a raw space or quote would not give
    // back this path.
    const QUrl received(service.received[0], QUrl::StrictMode);
    EXPECT_TRUE(received.isLocalFile());
    EXPECT_EQ(received.toLocalFile(), path);
    EXPECT_TRUE(service.received[0].startsWith("file:///"));
    EXPECT_FALSE(service.received[0].contains(' '));
    EXPECT_FALSE(service.received[0].contains('"'));
    // The named connection is closed and the address cleared, so later tests do not reach this
    // daemon; PrivateBus stops the daemon at the end of scope.
    QDBusConnection::disconnectFromBus("file-manager");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

#include "LauncherTest.moc"
