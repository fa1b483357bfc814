// DesktopApps over a fixture XDG tree: Exec splitting, the lookup order of mimeapps.list
// groups and files, MIME ancestors, URL schemes, hidden entries, finding an entry by id or
// by name, and launching.
#include "DesktopApps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

// Each test gets a fresh temporary root and points the XDG variables into it, so DesktopApps sees
// only the entries and lists the test writes there. The variables are set again by every SetUp and
// are not restored afterwards.
class XdgTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders stand for XDG_CONFIG_HOME (config), XDG_CONFIG_DIRS (sysconfig),
        // XDG_DATA_HOME (data) and the XDG_DATA_DIRS (sys1, sys2, mimedb). mkpath also makes the
        // parent folders "data" and "sys1".
        for (const char* sub : {"config", "sysconfig", "data/applications", "sys1/applications", "sys2/applications", "mimedb"})
            QDir(root.path()).mkpath(sub);
        // The system's MIME database, without the system's applications.
        QFile::link("/usr/share/mime", Path("mimedb/mime"));
        // The variables are set after the folders exist and before any DesktopApps call in the
        // test body.
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("sysconfig").toUtf8());
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        // The order is what the tests rely on: an entry in sys1 comes before one in sys2, as the
        // contacts lookup expects. mimedb comes last and holds only the MIME database, so that
        // ancestors such as text/plain for text/x-csrc can be found.
        qputenv("XDG_DATA_DIRS", (Path("sys1") + ":" + Path("sys2") + ":" + Path("mimedb")).toUtf8());
    }
    // Used both to write files and to build the absolute paths that the tests expect in
    // entry->path.
    QString Path(const QString& sub) const { return root.path() + "/" + sub; }
    // Opening with WriteOnly creates or truncates the file. An ASSERT here returns only from this
    // helper, so the test goes on with the failure recorded.
    void Write(const QString& sub, const QByteArray& text)
    {
        QFile file(Path(sub));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The file name is the entry's id. extra is appended as it is, so it must end in a newline, as
    // in "Hidden=true\n".
    void Entry(const QString& folder, const QString& id, const QString& name, const QString& extra = {})
    {
        Write(folder + "/" + id, ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %U\n" + extra).toUtf8());
    }
    // Gives "" when there is no default, so the tests compare against "" to mean none.
    QString DefaultFor(const QString& type)
    {
        const auto entry = DesktopApps::DefaultForMimeType(type);
        return entry ? entry->id : QString();
    }

    QTemporaryDir root;
};

TEST(DesktopExec, SplitsByTheQuotingRulesAndDropsFieldCodes)
{
    struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"firefox %u", {"firefox"}},
        {"/opt/mail/bin/mail --compose %U --x", {"/opt/mail/bin/mail", "--compose", "--x"}},
        {"\"/opt/My App/run\" \"a \\\"q\\\" \\\\ \\$x\" %F", {"/opt/My App/run", "a \"q\" \\ $x"}},
        {"app --percent=100%% %i %c %k", {"app", "--percent=100%"}},
        {"app \"\" end", {"app", "", "end"}},
        {"app --file=%f", {"app", "--file="}},
        {"app\\sname arg", {"app", "name", "arg"}},
        {"app \"unbalanced", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopApps::SplitExec(c.exec), c.expected) << c.exec;
}

// In the trace, text/html has sys.desktop as a default in sysconfig and added.desktop as an added
// association in config. sys.desktop wins, so every file's defaults come before any added
// association. application/x-two skips missing.desktop, which has no entry. x-cached is only in
// sys2's mimeinfo.cache. text/x-csrc has nothing of its own, so its ancestor text/plain gives
// text.desktop.
TEST_F(XdgTree, DefaultsFollowGroupsThenFilesThenTheCache)
{
    // All five entries live in sys1, each named after its id.
    for (const char* id : {"user.desktop", "sys.desktop", "added.desktop", "cached.desktop", "text.desktop"})
        Entry("sys1/applications", id, id);
    Write("sys2/applications/mimeinfo.cache", "[MIME Cache]\napplication/x-cached=cached.desktop;\n");
    Write("sysconfig/mimeapps.list",
          "[Default Applications]\ntext/html=sys.desktop\napplication/x-two=missing.desktop;sys.desktop;\n");
    Write("config/mimeapps.list",
          "[Added Associations]\ntext/html=added.desktop\napplication/x-added=added.desktop\n"
          "[Default Applications]\napplication/x-user=user.desktop\ntext/plain=text.desktop\n");
    EXPECT_EQ(DefaultFor("text/html"), "sys.desktop") << "every file's defaults before any added association";
    EXPECT_EQ(DefaultFor("application/x-user"), "user.desktop");
    EXPECT_EQ(DefaultFor("application/x-two"), "sys.desktop") << "an id without an entry is skipped";
    EXPECT_EQ(DefaultFor("application/x-added"), "added.desktop");
    EXPECT_EQ(DefaultFor("application/x-cached"), "cached.desktop");
    EXPECT_EQ(DefaultFor("text/x-csrc"), "text.desktop") << "an ancestor's default";
    EXPECT_EQ(DefaultFor("application/x-unknown"), "");
}

// browser.desktop exists in sys2 and, with Hidden=true, in the user's data folder. The hidden copy
// shadows the other until it is removed. "HTTP" still finds x-scheme-handler/http. The
// mimeapps.list in data/applications is read as well.
TEST_F(XdgTree, SchemesEntriesAndHiddenOnes)
{
    Entry("sys2/applications", "browser.desktop", "Fake Browser", "Icon=/icons/browser.png\n");
    Entry("data/applications", "browser.desktop", "Hidden Browser", "Hidden=true\n");
    Entry("sys1/applications", "mail.desktop", "Fake Mail");
    Write("data/applications/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/http=browser.desktop\nx-scheme-handler/mailto=mail.desktop\n");
    EXPECT_FALSE(DesktopApps::DefaultForScheme("http")) << "hidden in the user's folder";
    QFile::remove(Path("data/applications/browser.desktop"));
    const auto browser = DesktopApps::DefaultForScheme("HTTP");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->name, "Fake Browser");
    EXPECT_EQ(browser->icon, "/icons/browser.png");
    EXPECT_EQ(browser->path, Path("sys2/applications/browser.desktop"));
    EXPECT_EQ(DesktopApps::FindByName("fake mail")->id, "mail.desktop");
    EXPECT_FALSE(DesktopApps::FindByName("Nobody"));
    // After the removal the only entries left are browser.desktop from sys2 and mail.desktop.
    EXPECT_EQ(DesktopApps::AllEntries().size(), 2);
}

// The folders are searched as data, then sys1, then sys2. The hidden org.Notes.desktop in data
// hides both the exact id and, for a case-insensitive lookup, "Old Notes" in sys1, so both lookups
// reach org.notes.desktop ("Lower Notes"). For contacts, the hidden z-contacts is skipped and
// sys1's b-contacts wins over sys2's a-contacts.
TEST_F(XdgTree, EntriesAreFoundByIdAsideFromCaseOrByNameInTheFoldersOrder)
{
    Entry("data/applications", "org.Notes.desktop", "Notes", "Hidden=true\n");
    Entry("sys1/applications", "org.Notes.desktop", "Old Notes");
    Entry("sys1/applications", "org.notes.desktop", "Lower Notes");
    Entry("sys1/applications", "Mail.desktop", "Upper Mail");
    Entry("sys2/applications", "mail.desktop", "Lower Mail");
    Entry("sys1/applications", "b-contacts.desktop", "Contacts");
    Entry("sys2/applications", "a-contacts.desktop", "contacts");
    Entry("data/applications", "z-contacts.desktop", "Contacts", "Hidden=true\n");
    const struct {
        const char* id;
        const char* name; // "" for none
    } byId[] = {
        {"mail.desktop", "Lower Mail"},      // the exact id first, even in a later folder
        {"MAIL.desktop", "Upper Mail"},      // else the first id that differs in case only
        {"ORG.NOTES.desktop", "Lower Notes"}, // the hidden one hides its id below it too
        {"org.Notes.desktop", "Lower Notes"},
        {"nothing.desktop", ""},
        {"", ""},
    };
    for (const auto& c : byId) {
        const auto entry = DesktopApps::FindByIdIgnoringCase(c.id);
        EXPECT_EQ(entry ? entry->name : QString(), QString(c.name)) << c.id;
    }
    const auto contacts = DesktopApps::FindByName("CONTACTS");
    ASSERT_TRUE(contacts);
    EXPECT_EQ(contacts->path, Path("sys1/applications/b-contacts.desktop")) << "the folders' order, then the ids'";
    EXPECT_FALSE(DesktopApps::FindByName(""));
    EXPECT_FALSE(DesktopApps::FindByName("Notes")) << "hidden";
}

// The script writes each argument followed by '|' to args.txt. The expected "--new|two words|"
// shows the quoted path started the script, %U was dropped and "two words" stayed one argument.
TEST_F(XdgTree, LaunchRunsTheProgramWithoutFieldCodes)
{
    const QString script = Path("record.sh");
    const QString log = Path("args.txt");
    Write("record.sh", ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + log + "'\n").toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Write("data/applications/rec.desktop",
          ("[Desktop Entry]\nName=Rec\nExec=\"" + script + "\" --new %U \"two words\"\n").toUtf8());
    ASSERT_TRUE(DesktopApps::Launch(*DesktopApps::FindById("rec.desktop")));
    // The test polls for up to 40 × 50 ms = 2 s for the launched program to create the log.
    for (int i = 0; i < 40 && !QFile::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell's > creates the file before printf writes into it, so the file can exist while it
    // is still empty. The extra wait lets the write finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "--new|two words|");
    // An entry with nothing set cannot be launched, so Launch gives false.
    EXPECT_FALSE(DesktopApps::Launch(DesktopEntry {}));
}

} // namespace
