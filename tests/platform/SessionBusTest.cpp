// When the session bus is named before the program connects: only where no bus is set or at the
// standard socket, an X display would make the bus library launch one, and no dbus-launch is
// there to do it. Then asking for the bus fails at once, without forking the program.
#include "SessionBus.h"

#include "ScopedVariable.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Writes a shell script named dbus-launch into the folder that exits with status 1, so it can
// never start a bus. The permissions are set only after the file is closed, and they alone decide
// whether it is a runnable launcher (kExecutable) or one that cannot run (kNotExecutable).
void PutProgram(const QString& folder, QFile::Permissions permissions)
{
    QDir().mkpath(folder);
    QFile program(folder + "/dbus-launch");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexit 1\n");
    program.close();
    program.setPermissions(permissions);
}

// Binds and listens on a Unix socket at the path, so something answers at the bus's standard
// socket; the listener stays open for the rest of the process.
void ListenAt(const std::string& path)
{
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied, and the zero-initialised address keeps the
    // path terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
}

constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kNotExecutable = QFile::ReadOwner | QFile::WriteOwner;

std::atomic<int> gForks {0};

} // namespace

TEST(SessionBus, ANamedBusOnlyWhereALaunchCouldNotSucceed)
{
    // The first two rows meet every condition for a doomed launch and expect a named bus; each
    // later row changes one condition, and named turns false.
    struct Case {
        const char* what;
        std::optional<std::string> address;
        bool socket;
        bool runtimeFolder;
        bool display;
        const char* pathLauncher;      // "" none, "x" executable, "-" not executable
        const char* installedLauncher; // the same
        bool named;
    };
    const Case cases[] = {
        {"nothing to find or launch", std::nullopt, false, true, true, "", "", true},
        {"a launcher that cannot run", std::nullopt, false, true, true, "-", "-", true},
        {"an address set", std::string("unix:path=/elsewhere"), false, true, true, "", "", false},
        {"an empty address set", std::string(), false, true, true, "", "", false},
        {"a bus at the standard socket", std::nullopt, true, true, true, "", "", false},
        {"no X display", std::nullopt, false, true, false, "", "", false},
        {"a launcher on the PATH", std::nullopt, false, true, true, "x", "", false},
        {"a launcher where the bus library looks first", std::nullopt, false, true, true, "", "x", false},
        {"no runtime folder", std::nullopt, false, false, true, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        // A space in the folder: the address escapes it as the bus library reads addresses.
        const QString runtime = scratch.path() + "/run time";
        QDir().mkpath(runtime);
        const QString pathFolder = scratch.path() + "/bin";
        const QString installed = scratch.path() + "/installed";
        QDir().mkpath(pathFolder);
        QDir().mkpath(installed);
        // A non-empty marker places a launcher: 'x' an executable one, '-' one that cannot run.
        if (*c.pathLauncher)
            PutProgram(pathFolder, *c.pathLauncher == 'x' ? kExecutable : kNotExecutable);
        if (*c.installedLauncher)
            PutProgram(installed, *c.installedLauncher == 'x' ? kExecutable : kNotExecutable);
        if (c.socket)
            ListenAt(runtime.toStdString() + "/bus");
        // Each variable is held in an optional built inside the loop, so a case either gives it a
        // value or takes the one-argument form for its absence, and all three go out of scope
        // before the next case.
        std::optional<ScopedVariable> address, runtimeFolder, display;
        c.address ? address.emplace("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(*c.address))
                  : address.emplace("DBUS_SESSION_BUS_ADDRESS");
        c.runtimeFolder ? runtimeFolder.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime))
                        : runtimeFolder.emplace("XDG_RUNTIME_DIR");
        c.display ? display.emplace("DISPLAY", ":47") : display.emplace("DISPLAY");
        // PATH holds only the scratch bin folder, so a launcher is found on the PATH only when the
        // case put one there.
        const ScopedVariable path("PATH", QFile::encodeName(pathFolder));

        // With scratch at /tmp/a, a named bus is "unix:path=/tmp/a/run%20time/bus": the runtime
        // folder plus /bus, its space written %20.
        const std::string expected =
            c.named ? "unix:path=" + QFile::encodeName(scratch.path()).toStdString() + "/run%20time/bus" : "";
        // The installed folder is passed in as the place the launcher is looked for first, so the
        // test, not the machine, decides what is installed there.
        EXPECT_EQ(SessionBus::UnlaunchableAddress(QFile::encodeName(installed).constData()), expected);
        // Known only when an address is set (an empty one counts) or a socket listens at the
        // standard place.
        EXPECT_EQ(SessionBus::IsKnown(), c.address.has_value() || c.socket);
    }
}

TEST(SessionBus, AskingForTheBusWhereNoneCanBeLaunchedFailsWithoutAFork)
{
    // A real launcher would make the connect below fork and maybe succeed, so the test cannot
    // judge the outcome there.
    if (access("/usr/bin/dbus-launch", X_OK) == 0)
        GTEST_SKIP() << "dbus-launch is installed here: the bus library could launch a bus";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS");
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
    const ScopedVariable display("DISPLAY", ":47");
    const ScopedVariable path("PATH", QFile::encodeName(scratch.path()));
    // The prepare handler counts every fork in this process from here on; it stays registered
    // afterwards.
    pthread_atfork([] { ++gForks; }, nullptr, nullptr);

    // The variable it sets is what makes the bus library fail at once instead of launching, which
    // the next line checks.
    ASSERT_TRUE(SessionBus::SkipDoomedLaunch());
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    // The named connection is dropped at the end, so a later connect under that name starts
    // afresh.
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "SessionBusTest");
    EXPECT_FALSE(bus.isConnected());
    EXPECT_EQ(gForks.load(), 0);
    QDBusConnection::disconnectFromBus("SessionBusTest");
}
