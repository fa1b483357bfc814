// The support folders under a temporary XDG_DATA_HOME, the private temporary root and its
// work folders, and the file-name rules of WriteStringToFile.
#include "WorkingFolders.h"

#include "PrivateFolder.h"

#include "RecordingLauncher.h"
#include "ScopedVariable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class WorkingFoldersTest : public ::testing::Test {
protected:
    QString Root() const { return temp.path() + "/Brevanto-" + QString::number(getuid()); }

    QTemporaryDir data;
    QTemporaryDir temp;
    ScopedVariable dataHome{"XDG_DATA_HOME", (data.path() + "/share").toUtf8()};
    ScopedVariable temporary{"TMPDIR", temp.path().toUtf8()};
};

TEST_F(WorkingFoldersTest, SupportFoldersAreMadeUnderTheDataHome)
{
    const QString support = data.path() + "/share/Tessaroc Software/Brevanto";
    FSRef folder;
    ASSERT_TRUE(GetTessarocSupportFolder(&folder));
    EXPECT_EQ(QString::fromStdString(folder.path), support);
    struct {
        bool (*get)(FSRef*);
        const char* name;
    } subs[] = {{GetLogsFolder, "Logs"}, {GetMessageMonitorFolder, "MessageMonitor"}, {GetReportsFolder, "Reports"}};
    for (const auto& sub : subs) {
        ASSERT_TRUE(sub.get(&folder)) << sub.name;
        EXPECT_EQ(QString::fromStdString(folder.path), support + "/" + sub.name);
        EXPECT_TRUE(QFileInfo(support + "/" + sub.name).isDir());
        EXPECT_TRUE(sub.get(&folder)) << "an existing folder is fine";
        struct stat info {};
        ASSERT_EQ(stat(folder.path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << sub.name;
    }
    EXPECT_FALSE(GetLogsFolder(nullptr));
}

// Under umask 000 every folder the program makes is still its user's alone, from a data and
// cache home missing on a fresh account down; a folder of the program's that others can change
// is refused, told once with what to do, and nothing is made inside it.
TEST_F(WorkingFoldersTest, UnderUmask000TheFoldersAre0700AndOneOthersCanChangeIsRefused)
{
    QTemporaryDir cacheRoot;
    const ScopedVariable cacheHome("XDG_CACHE_HOME", (cacheRoot.path() + "/cache").toUtf8());
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", "");
    std::vector<std::string> told;
    SetFolderRefusalListener([&told](const std::string& inText) { told.push_back(inText); });
    const mode_t mask = umask(0);
    FSRef folder;
    ASSERT_TRUE(GetReportsFolder(&folder));
    std::string root; // the cache's folder is made on the way, in case the usual root is taken
    ASSERT_TRUE(GetTemporaryRoot(&root));
    const QString share = data.path() + "/share";
    for (const QString& made : {share, share + "/Tessaroc Software", share + "/Tessaroc Software/Brevanto",
                                share + "/Tessaroc Software/Brevanto/Reports", cacheRoot.path() + "/cache",
                                cacheRoot.path() + "/cache/Brevanto", QString::fromStdString(root)}) {
        struct stat info {};
        ASSERT_EQ(lstat(QFile::encodeName(made).constData(), &info), 0) << made.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made.toStdString();
    }

    // Made writable by everyone (as an earlier version did under this umask): refused, told once.
    const QString brevanto = share + "/Tessaroc Software/Brevanto";
    ASSERT_EQ(chmod(QFile::encodeName(brevanto).constData(), 0777), 0);
    ASSERT_TRUE(QDir(brevanto + "/Reports").removeRecursively());
    EXPECT_FALSE(GetReportsFolder(&folder));
    EXPECT_FALSE(GetLogsFolder(&folder));
    EXPECT_FALSE(QFileInfo::exists(brevanto + "/Reports"));
    umask(mask);
    SetFolderRefusalListener({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find(brevanto.toStdString()), std::string::npos) << told.front();
    EXPECT_NE(told.front().find("other users can change it (mode 777)"), std::string::npos) << told.front();
    EXPECT_NE(told.front().find("chmod 700"), std::string::npos) << told.front();
}

TEST_F(WorkingFoldersTest, OpenReportsFolderGoesThroughTheLauncher)
{
    RecordingLauncher launcher;
    OpenReportsFolder();
    EXPECT_EQ(launcher.opened, QStringList {data.path() + "/share/Tessaroc Software/Brevanto/Reports"});
}

TEST_F(WorkingFoldersTest, WorkFoldersAreNewPrivateAndNamedByUUID)
{
    const QString a = MakeWorkFolder();
    const QString b = MakeWorkFolder();
    ASSERT_FALSE(a.isNull());
    EXPECT_NE(a, b);
    static const QRegularExpression uuid("/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(a.startsWith(Root() + "/"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(Root()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$")
                    .match(MakeUUIDName(true)).hasMatch());
}

// Another user (or a link) in the root's place: never written through; a private folder no one
// else can plant takes its place, the same for every process of the user.
TEST_F(WorkingFoldersTest, APlantedRootIsRefusedAndAPrivateOneUsedInItsPlace)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), Root()));
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString work = MakeWorkFolder();
    ASSERT_FALSE(work.isNull());
    FSRef file;
    ASSERT_TRUE(WriteStringToFile("secret", "note.txt", &file));
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(QFileInfo(work).absolutePath(), runtime.path() + "/Brevanto");
    std::string root;
    ASSERT_TRUE(GetTemporaryRoot(&root));
    EXPECT_EQ(QString::fromStdString(root), runtime.path() + "/Brevanto");
    struct stat info {};
    ASSERT_EQ(lstat(root.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(WorkingFoldersTest, WriteStringToFileKeepsInsideItsWorkFolder)
{
    FSRef file;
    ASSERT_TRUE(WriteStringToFile(QString::fromUtf8("Grüße\n"), "Mail subject.txt", &file));
    QFile written(QString::fromStdString(file.path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Gr\xc3\xbc\xc3\x9f" "e\n"));
    EXPECT_TRUE(QString::fromStdString(file.path).startsWith(Root() + "/"));

    const int before = QDir(Root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    for (const QString& bad : {QString("../x"), QString("a/b"), QString(""), QString("."), QString(".."),
                               QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(WriteStringToFile("x", bad, &file)) << bad.toStdString();
    EXPECT_EQ(QDir(Root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), before);
    EXPECT_FALSE(QFile::exists(temp.path() + "/x"));
}

} // namespace
