// Brevanto installed as a package installs it: `cmake --install` into a staging root, the desktop
// caches brought up to date as the system's package triggers do, then the installed program
// started from another folder with a mailing, and a second mailing opened from the desktop
// through xdg-open. Nothing may come from the source or build tree: the installed program finds
// its spelling module and its page imager from its own place. Its secure road's module is
// installed beside the spelling module, loads with what it links, and is not loaded at start.
#include "LMainContext.h"
#include "PrivateHome.h"
#include "StoredOpenItems.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <dlfcn.h>

namespace {

constexpr int kToolMilliseconds = 120000;
constexpr int kOpenMilliseconds = 90000;
const QString kDesktopID = QStringLiteral("org.brevanto.Brevanto");

struct Outcome {
    int code = -1;
    QString output; // standard output and error together
};

class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LMainContext::Get();
        ASSERT_TRUE(home.IsValid());
        for (const char* sub : {"root", "home", "runtime", "tmp", "elsewhere", "documents"})
            ASSERT_TRUE(QDir(home.Root()).mkpath(sub));
        QFile::setPermissions(home.Path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.Path("home"));
        environment.insert("XDG_CONFIG_HOME", home.ConfigFolder());
        environment.insert("XDG_DATA_HOME", home.DataFolder());
        environment.insert("XDG_DATA_DIRS", Share() + ":/usr/share");
        environment.insert("XDG_RUNTIME_DIR", home.Path("runtime"));
        environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
        environment.insert("TMPDIR", home.Path("tmp"));
        environment.insert("PATH", Installed("bin") + ":" + environment.value("PATH"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override
    {
        if (instance.state() != QProcess::NotRunning) {
            instance.kill();
            instance.waitForFinished(10000);
        }
    }

    QString Installed(const QString& inSub) const { return home.Path("root/usr/" + inSub); }
    QString Share() const { return Installed("share"); }

    Outcome Tool(const QString& inProgram, const QStringList& inArguments,
                 const QProcessEnvironment& inEnvironment = QProcessEnvironment::systemEnvironment())
    {
        QProcess tool;
        tool.setProcessEnvironment(inEnvironment);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(inProgram, inArguments);
        Outcome outcome;
        if (tool.waitForFinished(kToolMilliseconds) && tool.exitStatus() == QProcess::NormalExit)
            outcome.code = tool.exitCode();
        outcome.output = QString::fromUtf8(tool.readAll());
        return outcome;
    }

    QString MakeDocument(const QString& inName)
    {
        const QString path = home.Path("documents/" + inName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict/>\n</plist>\n");
        return path;
    }

    // Whether the instance has mapped a file whose path holds inName.
    bool Mapped(const QString& inName) const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(instance.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(inName));
    }

    // True once the instance has mapped inFile (a module it loaded) before the deadline.
    bool WaitUntilMapped(const QString& inFile)
    {
        QDeadlineTimer deadline(kOpenMilliseconds);
        while (!deadline.hasExpired() && instance.state() == QProcess::Running) {
            if (Mapped(inFile))
                return true;
            QThread::msleep(200);
        }
        return false;
    }

    // Processes other than the instance that were given `inDocument`: the desktop's launcher
    // (`gio open` returns once GLib's gio-launch-desktop helper runs, before it has started the
    // program) and the later invocation handing the document over; ended ones no longer count.
    int InvocationsGiven(const QString& inDocument) const
    {
        int count = 0;
        const QByteArray wanted = QFile::encodeName(inDocument);
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid == QString::number(instance.processId()))
                continue;
            QFile commandLine("/proc/" + pid + "/cmdline");
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(wanted))
                ++count;
        }
        return count;
    }

    static QString ReadText(const QString& inPath)
    {
        QFile file(inPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // What gzip -dc makes of a file, or nothing when it is no gzip file.
    QString Uncompressed(const QString& inPath)
    {
        const Outcome plain = Tool("gzip", {"-dc", inPath});
        return plain.code == 0 ? plain.output : QString();
    }

    // Both programs' pages, compressed without a time stamp, read by man with its warnings on
    // (as Debian's checker reads them): no complaint, and the sections a user looks for.
    void ExpectManualPages()
    {
        for (const char* name : {"brevanto", "pictavor"}) {
            const QString page = Share() + QStringLiteral("/man/man1/%1.1.gz").arg(QLatin1String(name));
            QFile file(page);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
            const QByteArray header = file.read(8);
            EXPECT_EQ(header.left(2), QByteArray("\x1f\x8b")) << name;
            EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << name << ": the gzip header holds a time stamp";
            QProcessEnvironment terminal = QProcessEnvironment::systemEnvironment();
            terminal.insert("MANWIDTH", "80");
            QProcess man;
            man.setProcessEnvironment(terminal);
            man.start("man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", page});
            ASSERT_TRUE(man.waitForFinished(kToolMilliseconds));
            EXPECT_EQ(man.exitCode(), 0) << name;
            EXPECT_EQ(QString::fromUtf8(man.readAllStandardError()), QString()) << name;
            const QString text = QString::fromUtf8(man.readAllStandardOutput()).remove(QRegularExpression(".\b"));
            for (const char* section : {"SYNOPSIS", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS"})
                EXPECT_TRUE(text.contains(QLatin1String(section))) << name << " has no " << section;
            EXPECT_TRUE(text.contains("Brevanto " BREVANTO_VERSION)) << name;
        }
    }

    // The copyright file in Debian's machine-readable form and the changelog of this version.
    void ExpectPackageDocuments()
    {
        const QString folder = Share() + "/doc/brevanto/";
        const QString copyright = ReadText(folder + "copyright");
        EXPECT_TRUE(copyright.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
            << copyright.toStdString();
        for (const char* field : {"\nFiles: *\n", "\nCopyright: ", "\nLicense: ", "\nSource: " BREVANTO_HOMEPAGE "\n"})
            EXPECT_TRUE(copyright.contains(QLatin1String(field))) << field;
        const QString changelog = Uncompressed(folder + "changelog.gz");
        EXPECT_TRUE(changelog.startsWith("brevanto (" BREVANTO_VERSION ") ")) << changelog.toStdString();
        EXPECT_TRUE(changelog.contains("\n -- " BREVANTO_MAINTAINER "  ")) << changelog.toStdString();
    }

    PrivateHome home;
    QProcessEnvironment environment;
    QProcess instance;
};

} // namespace

TEST_F(InstalledProgramTest, InstalledFilesValidateAndTheProgramRunsFromItsInstalledPlace)
{
    QProcessEnvironment staging = QProcessEnvironment::systemEnvironment();
    staging.insert("DESTDIR", home.Path("root"));
    const Outcome install = Tool("cmake", {"--install", BREVANTO_BUILD_DIR, "--prefix", "/usr"}, staging);
    ASSERT_EQ(install.code, 0) << install.output.toStdString();

    const Outcome entry = Tool("desktop-file-validate", {Share() + "/applications/" + kDesktopID + ".desktop"});
    EXPECT_EQ(entry.code, 0) << entry.output.toStdString();
    EXPECT_TRUE(entry.output.isEmpty()) << entry.output.toStdString();
    const Outcome metainfo =
        Tool("appstreamcli", {"validate", "--no-net", Share() + "/metainfo/" + kDesktopID + ".metainfo.xml"});
    EXPECT_EQ(metainfo.code, 0) << metainfo.output.toStdString();
    // The MIME package is checked as the system's trigger reads it: any complaint is a fault.
    const Outcome mime = Tool("update-mime-database", {"-V", Share() + "/mime"});
    EXPECT_EQ(mime.code, 0) << mime.output.toStdString();
    EXPECT_FALSE(mime.output.contains("warning", Qt::CaseInsensitive)) << mime.output.toStdString();
    const Outcome applications = Tool("update-desktop-database", {Share() + "/applications"});
    EXPECT_EQ(applications.code, 0) << applications.output.toStdString();
    const QString metainfoText = ReadText(Share() + "/metainfo/" + kDesktopID + ".metainfo.xml");
    EXPECT_TRUE(metainfoText.contains("<release version=\"" BREVANTO_VERSION "\"")) << metainfoText.toStdString();
    EXPECT_TRUE(metainfoText.contains("<url type=\"homepage\">" BREVANTO_HOMEPAGE "</url>")) << metainfoText.toStdString();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png").arg(Share()).arg(size).arg(kDesktopID));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
    EXPECT_TRUE(ReadText(Share() + "/icons/hicolor/scalable/apps/" + kDesktopID + ".svg").contains("<svg"));
    ExpectManualPages();
    ExpectPackageDocuments();

    const QString first = MakeDocument("first.bvto");
    const QString second = MakeDocument("second.bvto");
    const Outcome type = Tool("xdg-mime", {"query", "filetype", second}, environment);
    EXPECT_EQ(type.output.trimmed(), "application/x-brevanto-mailing") << type.output.toStdString();
    const Outcome handler = Tool("xdg-mime", {"query", "default", "application/x-brevanto-mailing"}, environment);
    EXPECT_EQ(handler.output.trimmed(), kDesktopID + ".desktop") << handler.output.toStdString();

    instance.setProcessEnvironment(environment);
    instance.setProcessChannelMode(QProcess::ForwardedChannels);
    instance.setWorkingDirectory(home.Path("elsewhere"));
    instance.start(Installed("bin/brevanto"), {"../documents/first.bvto"});
    ASSERT_TRUE(instance.waitForStarted(kToolMilliseconds));
    const QString modules = Installed(BREVANTO_INSTALL_MODULES_DIR);
    EXPECT_TRUE(WaitUntilMapped(modules + "/SpellCheck.so")) << "no spelling module from " << modules.toStdString();
    void* road = dlopen(QFile::encodeName(modules + "/SecureRoad.so").constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_TRUE(road && dlsym(road, "BrevantoSecureRoadEntries")) << "no secure road's module: " << dlerror();
    // The page imager is looked for beside the running program.
    EXPECT_TRUE(QFileInfo(Installed("bin/pictavor")).isExecutable());

    // By the time xdg-open returns, the desktop's launcher holds the document; the invocation it
    // starts ends once the instance has taken the document.
    const Outcome opened = Tool("xdg-open", {second}, environment);
    EXPECT_EQ(opened.code, 0) << opened.output.toStdString();
    QDeadlineTimer deadline(kOpenMilliseconds);
    while (InvocationsGiven(second) > 0 && !deadline.hasExpired())
        QThread::msleep(100);
    EXPECT_EQ(InvocationsGiven(second), 0);
    // The instance answers a hand-over from its event loop, so its first window is up. Libraries
    // loaded when first needed: the secure road's, sound files' and sound output's, PDF's, the
    // keychain's, and Qt's image-format plugins (the program's own icons are PNG, which Qt reads
    // itself).
    for (const char* later : {"libgnustep-base", "libsndfile", "libasound", "libqpdf", "libsecret", "imageformats/"})
        EXPECT_FALSE(Mapped(later)) << later << " was loaded at start";

    ::kill(pid_t(instance.processId()), SIGTERM);
    ASSERT_TRUE(instance.waitForFinished(kOpenMilliseconds));
    EXPECT_EQ(instance.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(instance.exitCode(), 0);
    QStringList stored = StoredOpenItems();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{first, second})) << "Open Items: " << stored.join(", ").toStdString();
}

// The Debian package as `cpack -G DEB` makes it (README, Install): each dependency named once,
// chromium only recommended (page imaging alone needs it), the maintainer and home page of the
// build, and nothing Debian's checker calls an error or a warning.
TEST_F(InstalledProgramTest, ThePackageIsWhatDebianExpects)
{
    const QString folder = home.Path("package");
    const Outcome made = Tool("cpack", {"-G", "DEB", "--config", BREVANTO_BUILD_DIR "/CPackConfig.cmake", "-B", folder});
    ASSERT_EQ(made.code, 0) << made.output.toStdString();
    const QStringList packages = QDir(folder).entryList({"brevanto_*.deb"}, QDir::Files);
    ASSERT_EQ(packages.size(), 1) << made.output.toStdString();
    const QString package = folder + "/" + packages.front();

    auto field = [&](const char* inName) {
        return Tool("dpkg-deb", {"--field", package, QLatin1String(inName)}).output.trimmed();
    };
    QStringList names;
    for (const QString& relation : field("Depends").split(','))
        names << relation.trimmed().section(' ', 0, 0);
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("chromium")) << names.join(", ").toStdString();
    EXPECT_TRUE(field("Recommends").split(", ").contains("chromium")) << field("Recommends").toStdString();
    EXPECT_EQ(field("Maintainer"), BREVANTO_MAINTAINER);
    EXPECT_EQ(field("Homepage"), BREVANTO_HOMEPAGE);
    EXPECT_EQ(field("Version"), BREVANTO_VERSION);

    if (QStandardPaths::findExecutable("lintian").isEmpty())
        GTEST_SKIP() << "lintian is not installed: the package was not checked by it";
    const Outcome checked = Tool("lintian", {"--fail-on", "none", package});
    EXPECT_EQ(checked.code, 0) << checked.output.toStdString();
    const QStringList complaints = checked.output.split('\n').filter(QRegularExpression("^[EW]: "));
    EXPECT_TRUE(complaints.isEmpty()) << checked.output.toStdString();
}
