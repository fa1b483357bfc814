// Preference domains: one property-list file per domain, written at once and atomically, re-read
// when another process changed it, a corrupt file moved aside, failures reported and harmless.
#include "CFPreferenceDomain.h"
#include "CFPreferenceFile.h"
#include "CFPropertyListReader.h"
#include "PrivateHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PreferenceDomain : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mHome.IsValid()); }

    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as an empty array, so a missing file and an empty
        // file compare equal here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static CFPropertyList Parsed(const QString& path)
    {
        // Comparisons go through the reader, so they check the parsed structure rather than exact
        // bytes or formatting.
        return CFPropertyListReader::Read(Contents(path));
    }
    // A settings file below a regular file "blocker" where its folder should be: even root
    // cannot make the folder, so every write fails.
    QString BlockedSettingsPath()
    {
        // Returns a path below a regular file, so the folder for the settings file can never be
        // created; EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in
        // functions returning void.
        QFile blocker(mHome.Path("blocker"));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return mHome.Path("blocker/Brevanto/settings.plist");
    }
    // True when this process ignores file permissions (root), so permission tests cannot fail.
    bool OverridesPermissions()
    {
        // Makes a probe folder readable and searchable but not writable, then tries to create a
        // file inside; if that succeeds, permissions are not enforced for this process.
        const QString probe = mHome.Path("probe");
        QDir().mkpath(probe);
        QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QFile file(probe + "/x");
        const bool overrides = file.open(QIODevice::WriteOnly);
        // Owner write is restored whatever the outcome, so the probe folder stays writable and
        // removable afterwards.
        QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return overrides;
    }

    // Each test gets its own home; SetUp stops the test before any file is touched when that home
    // is not valid.
    PrivateHome mHome;
};

TEST_F(PreferenceDomain, FilesFollowTheEnvironmentAndTheBundleIdentifier)
{
    // The per-user domain lives under ConfigFolder and the any-user domain under
    // SystemConfigFolder; both use the same relative name built from the bundle identifier.
    EXPECT_EQ(CFPreferenceDomain::Application().FilePath(),
              mHome.ConfigFolder() + "/Brevanto/org.brevanto.Brevanto.plist");
    EXPECT_EQ(CFPreferenceDomain::AnyUserApplication().FilePath(),
              mHome.SystemConfigFolder() + "/Brevanto/org.brevanto.Brevanto.plist");
}

TEST_F(PreferenceDomain, EveryWriteLeavesAFileThatParses)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    // No file exists yet, so a key that was never written reads as null.
    EXPECT_TRUE(domain.CopyValue("Log").IsNull());
    const CFPropertyList servers = CFPropertyList::Array{CFPropertyList::Dictionary{{"Host", "127.0.0.1"}}};
    // Each row is applied in turn: a string "true" rather than a boolean, an empty string, an
    // array holding a dictionary, an integer, a null that removes Log again, and a flat array.
    const struct {
        const char* key;
        CFPropertyList value;
    } writes[] = {{"Log", "true"}, {"Empty", QString("")}, {"MailServers", servers}, {"Count", 3},
                  {"Log", CFPropertyList()}, {"Blacklist", CFPropertyList::Array{"a@example.com"}}};
    CFPropertyList::Dictionary expected;
    for (const auto& write : writes) {
        ASSERT_EQ(domain.SetValue(write.key, write.value), noErr) << write.key;
        // A null value stands for removal, so the model drops the key; after the fifth write the
        // file must no longer hold Log.
        if (write.value.IsNull())
            expected.remove(write.key);
        else
            expected.insert(write.key, write.value);
        // The whole file is compared after every single write, which catches keys lost or left
        // behind by earlier writes, not only the one just written.
        EXPECT_EQ(Parsed(domain.FilePath()), CFPropertyList(expected)) << "after writing " << write.key;
        // For the removing write both sides are null, so this also checks that removal is visible
        // in memory.
        EXPECT_EQ(domain.CopyValue(write.key), write.value);
    }
    // An empty string stays a present value, distinct from a missing key.
    EXPECT_EQ(domain.CopyValue("Empty"), CFPropertyList(QString("")));
    // After six writes only the settings file is in the folder: each temporary file was renamed
    // into place or removed.
    EXPECT_EQ(QDir(mHome.ConfigFolder() + "/Brevanto").entryList(QDir::Files), QStringList{"org.brevanto.Brevanto.plist"})
        << "no temporary file stays behind";
}

// A value the file already holds is not written again; one that differs only in its type is.
TEST_F(PreferenceDomain, AnUnchangedValueLeavesTheFileAlone)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    ASSERT_EQ(domain.SetValue("Port", 25), noErr);
    // An atomic replace gives the file a new inode, so an unchanged inode means no rewrite
    // happened; info starts zeroed, so a failed stat yields inode 0.
    const auto inode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(domain.FilePath()).constData(), &info);
        return info.st_ino;
    };
    const auto before = inode();
    ASSERT_EQ(domain.SetValue("Port", 25), noErr);
    EXPECT_EQ(inode(), before) << "the same value rewrote the file";
    // The string "25" and the real 25.0 look like the stored integer 25 but differ in type, so
    // each must rewrite the file, as must 26; each new value replaces the last.
    for (const CFPropertyList& other : {CFPropertyList("25"), CFPropertyList(25.0), CFPropertyList(26)}) {
        const auto previous = inode();
        ASSERT_EQ(domain.SetValue("Port", other), noErr);
        EXPECT_NE(inode(), previous);
        EXPECT_EQ(Parsed(domain.FilePath()), CFPropertyList(CFPropertyList::Dictionary{{"Port", other}}));
    }
}

// A window keeps its twenty choices in one write: all of them, or none when the file cannot be
// written (told once).
TEST_F(PreferenceDomain, SeveralValuesGoInOneWriteOrNotAtAll)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    // Gone is written first so that the null value in the batch has something to remove.
    ASSERT_EQ(domain.SetValue("Gone", "x"), noErr);
    const CFPropertyList::Dictionary changes{{"Port", 25}, {"Server", "smtp.example.com"}, {"Gone", {}}};
    ASSERT_EQ(domain.SetValues(changes), noErr);
    // The batch's null entry for Gone removes it, leaving only Port and Server.
    EXPECT_EQ(Parsed(domain.FilePath()),
              CFPropertyList(CFPropertyList::Dictionary{{"Port", 25}, {"Server", "smtp.example.com"}}));
    struct stat before {};
    ::stat(QFile::encodeName(domain.FilePath()).constData(), &before);
    // The same batch again finds Port and Server already stored and Gone already absent, so the
    // file must keep its inode.
    ASSERT_EQ(domain.SetValues(changes), noErr);
    struct stat after {};
    ::stat(QFile::encodeName(domain.FilePath()).constData(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "values the file holds rewrote it";

    QStringList told;
    // The listener captures told by reference; it is cleared right after the failing write so no
    // later test calls into this test's list.
    CFPreferenceFile::SetWriteFailureListener([&](const QString& inMessage) { told << inMessage; });
    CFPreferenceFile file(BlockedSettingsPath());
    // Three changes fail together, and the listener must hear about it exactly once, not once per
    // key.
    EXPECT_NE(file.SetValues(changes), noErr);
    CFPreferenceFile::SetWriteFailureListener({});
    EXPECT_EQ(told.size(), 1);
    // After the failed write none of the batch is kept in memory.
    EXPECT_TRUE(file.Value("Port").IsNull());
    EXPECT_TRUE(file.Value("Server").IsNull());
}

TEST_F(PreferenceDomain, AnotherProcesssKeySurvivesOurNextWrite)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    ASSERT_EQ(domain.SetValue("Ours", 1), noErr);
    QProcess python;
    // The script reads the plist, adds Theirs, writes a temporary file and renames it over the
    // original, the same replace-by-rename a writer here uses, so the file gets a new inode.
    python.start("/usr/bin/python3", {"-c", R"(
import os, plistlib, sys
path = sys.argv[1]
with open(path, 'rb') as f:
    values = plistlib.load(f)
values['Theirs'] = 'from another process'
with open(path + '.tmp', 'wb') as f:
    plistlib.dump(values, f)
os.replace(path + '.tmp', path)
)",
                                          domain.FilePath()});
    // Waits at most 30 seconds for the script; on a non-zero exit its stderr is printed with the
    // failure.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // The domain must notice the outside change and re-read the file before answering.
    EXPECT_EQ(domain.CopyValue("Theirs").ToString(), "from another process");
    // Our next write starts from the re-read contents, so Theirs survives beside the new Ours.
    ASSERT_EQ(domain.SetValue("Ours", 2), noErr);
    EXPECT_EQ(Parsed(domain.FilePath()),
              CFPropertyList(CFPropertyList::Dictionary{{"Ours", 2}, {"Theirs", "from another process"}}));
}

TEST_F(PreferenceDomain, ACorruptFileIsMovedAsideAndTheDomainStartsEmpty)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    QDir().mkpath(mHome.ConfigFolder() + "/Brevanto");
    const QByteArray corrupt = "<plist><dict><key>Log</key><string>true</dict></plist>";
    // Two kinds of bad file: XML whose string element is never closed, and a well-formed plist
    // whose root is a string rather than a dictionary.
    for (const QByteArray& bytes : {corrupt, QByteArray("<plist><string>not a dictionary</string></plist>")}) {
        QFile file(domain.FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Each bad file reads as empty, sets LastError, and no longer exists under its own name.
        EXPECT_TRUE(domain.CopyValue("Log").IsNull());
        EXPECT_FALSE(domain.LastError().isEmpty());
        EXPECT_FALSE(QFile::exists(domain.FilePath()));
    }
    // Moved-aside files share the name plus ".unreadable-" and a suffix; sorting by name, the test
    // expects the first to hold the first corrupt bytes.
    const QStringList aside = QDir(mHome.ConfigFolder() + "/Brevanto")
                                  .entryList({"org.brevanto.Brevanto.plist.unreadable-*"}, QDir::Files, QDir::Name);
    // Two files mean the second move did not overwrite the first.
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(Contents(mHome.ConfigFolder() + "/Brevanto/" + aside.first()), corrupt);

    // With the bad file gone, the next write starts a fresh file holding only the new key.
    ASSERT_EQ(domain.SetValue("Log", "false"), noErr);
    EXPECT_EQ(Parsed(domain.FilePath()), CFPropertyList(CFPropertyList::Dictionary{{"Log", "false"}}));
}

TEST_F(PreferenceDomain, AValueThatCannotBeWrittenIsReportedAndKeepsTheOldFile)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    ASSERT_EQ(domain.SetValue("Log", "true"), noErr);
    const QByteArray before = Contents(domain.FilePath());
    // An array containing a null cannot be written: the call gives paramErr, leaves the old bytes
    // in place and keeps nothing in memory.
    EXPECT_EQ(domain.SetValue("Bad", CFPropertyList::Array{CFPropertyList()}), paramErr);
    EXPECT_FALSE(domain.LastError().isEmpty());
    EXPECT_EQ(Contents(domain.FilePath()), before);
    EXPECT_TRUE(domain.CopyValue("Bad").IsNull());
}

TEST_F(PreferenceDomain, AFileThatCannotBeWrittenIsToldToTheListener)
{
    QStringList told;
    // The listener is cleared before the ASSERT below, so a failing assertion cannot leave it
    // pointing at this test's list.
    CFPreferenceFile::SetWriteFailureListener([&](const QString& inMessage) { told << inMessage; });
    CFPreferenceFile file(BlockedSettingsPath());
    EXPECT_NE(file.SetValue("Log", CFPropertyList(QStringLiteral("true"))), noErr);
    CFPreferenceFile::SetWriteFailureListener({});
    ASSERT_EQ(told.size(), 1);
    // The single message names the path that blocks the folder.
    EXPECT_TRUE(told.front().contains(mHome.Path("blocker"))) << told.front().toStdString();
    EXPECT_TRUE(file.Value("Log").IsNull()) << "the change was not kept";
}

TEST_F(PreferenceDomain, AReadOnlyFolderIsReportedAndKeepsTheOldFile)
{
    // Under root the read-only folder would not stop the write, so the test would prove nothing
    // and is skipped.
    if (OverridesPermissions())
        GTEST_SKIP() << "this process ignores file permissions";
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    ASSERT_EQ(domain.SetValue("Log", "true"), noErr);
    const QByteArray before = Contents(domain.FilePath());
    const QString folder = mHome.ConfigFolder() + "/Brevanto";
    // Without write permission on the folder, no temporary file can be created there, so the write
    // fails with permErr and the stored value stays "true" on disk and in memory.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    EXPECT_EQ(domain.SetValue("Log", "false"), permErr);
    EXPECT_FALSE(domain.LastError().isEmpty());
    EXPECT_EQ(Contents(domain.FilePath()), before);
    EXPECT_EQ(domain.CopyValue("Log").ToString(), "true");

    // A file that cannot be read is never replaced by what little we know.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // With no permissions at all the file cannot be read, so writing Other is refused with permErr
    // rather than writing a file that holds only Other.
    QFile::setPermissions(domain.FilePath(), QFileDevice::Permissions());
    EXPECT_EQ(domain.SetValue("Other", "x"), permErr);
    // Read and write are restored so the unchanged bytes can be compared and the home removed.
    QFile::setPermissions(domain.FilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(Contents(domain.FilePath()), before);
}

// A write killed between its temporary file and the rename leaves the temporary behind: the
// next write clears it away.
TEST_F(PreferenceDomain, TheNextWriteRemovesAnInterruptedWritesTemporaryFile)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    ASSERT_EQ(domain.SetValue("Log", "true"), noErr);
    // The leftover sits in the same folder as the settings file, with the name prefix a temporary
    // write file uses.
    const QString leftover = QFileInfo(domain.FilePath()).absolutePath() + "/.brevanto-write-0badf00d";
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml");
    // The buffered bytes are flushed before the time is set; a later flush would move the
    // modification time back to now.
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    file.close();

    // One ordinary write must remove the stale temporary file and still produce the right
    // contents.
    ASSERT_EQ(domain.SetValue("Log", "false"), noErr);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(Parsed(domain.FilePath()), CFPropertyList(CFPropertyList::Dictionary{{"Log", "false"}}));
}

TEST_F(PreferenceDomain, ASymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    const CFPreferenceDomain domain = CFPreferenceDomain::Application();
    QDir().mkpath(mHome.ConfigFolder() + "/Brevanto");
    const QString target = mHome.Path("dotfiles.plist");
    // The link points to a target that does not exist yet; the write must create the target
    // through the link and not replace the link with a plain file.
    ASSERT_TRUE(QFile::link(target, domain.FilePath()));
    ASSERT_EQ(domain.SetValue("Log", "true"), noErr);
    EXPECT_TRUE(QFileInfo(domain.FilePath()).isSymLink());
    EXPECT_EQ(Parsed(target), CFPropertyList(CFPropertyList::Dictionary{{"Log", "true"}}));
}

} // namespace
