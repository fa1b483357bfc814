// System and application lookups over a fixture XDG tree with a fake browser and mail program.
#include "SystemLookups.h"

#include "ContactsFolder.h"
#include "LQtApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <utime.h>

namespace {

// Each test gets a fresh temporary root that stands in for the data, config and data-dirs
// locations. Lookups therefore see only the two fake applications and the default-application list
// written in SetUp, and the whole tree goes away when the fixture does.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object is made first, so the images saved and the icons rendered below
        // are created with it in place.
        LQtApplication::Instance();
        QDir(root.path()).mkpath("data/applications");
        QDir(root.path()).mkpath("config");
        QDir(root.path()).mkpath("mimedb");
        // The system's MIME database, without the system's applications.
        QFile::link("/usr/share/mime", Path("mimedb/mime"));
        // XDG_DATA_DIRS holds only the folder linked to the MIME database, so MIME types still
        // resolve but no installed application is seen. XDG_CONFIG_DIRS names a path that is never
        // made, so no system-wide file can add handlers.
        qputenv("XDG_DATA_HOME", Path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", Path("mimedb").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("none").toUtf8());
        // Each icon is a single solid color, so a test can tell which file a lookup returned by
        // sampling one pixel with ColorOf.
        Icon("browser.png", Qt::red);
        Icon("mail.png", Qt::green);
        Icon("mailid.png", Qt::blue);
        Entry("fakebrowser.desktop", "Fake Browser", Path("browser.png"));
        Entry("fakemail.desktop", "Mailer", Path("mail.png"));
        Write("data/applications/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=fakebrowser.desktop\n"
              "x-scheme-handler/https=fakebrowser.desktop\ntext/html=fakebrowser.desktop\n"
              "x-scheme-handler/mailto=fakemail.desktop\n");
    }
    QString Path(const QString& sub) const { return root.path() + "/" + sub; }
    void Write(const QString& sub, const QByteArray& text)
    {
        QFile file(Path(sub));
        // An ASSERT in a void helper returns from the helper only; the test itself carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A minimal Application entry whose Icon is an absolute file path. The default Exec runs
    // /bin/true, so launching it does nothing.
    void Entry(const QString& id, const QString& name, const QString& icon, const QString& exec = "/bin/true %u")
    {
        Write("data/applications/" + id,
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + icon + "\nExec=" + exec + "\n").toUtf8());
    }
    void Icon(const QString& name, Qt::GlobalColor color)
    {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(color);
        image.save(Path(name));
    }
    // The center pixel (8, 8) of a 16×16 rendering is enough, since every fixture icon is one
    // color throughout.
    static QColor ColorOf(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }

    QTemporaryDir root;
};

// Byte 0 holds the length and the characters follow it; {3, 'o', 'l', 'd'} gives "old".
std::string Pascal(const Str255 text)
{
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Each predicate is checked just on both sides of its boundary, for example 0x1028 true and 0x1027
// false.
TEST(SystemVersion, PredicatesAndTheFixedAnswer)
{
    EXPECT_EQ(GetSystemVersion(), 0x1049u);
    EXPECT_TRUE(IsSystem104OrLater());
    EXPECT_FALSE(IsSystem103());
    EXPECT_TRUE(IsSystem102(0x1020));
    EXPECT_FALSE(IsSystem102(0x1030));
    EXPECT_TRUE(IsSystem103(0x1030));
    EXPECT_TRUE(IsSystem1028OrLater(0x1028));
    EXPECT_FALSE(IsSystem1028OrLater(0x1027));
    EXPECT_FALSE(IsSystem104OrLater(0x1039));
    EXPECT_TRUE(HasQuickTime());
    EXPECT_TRUE(HasAquaMenus());
    // bundle starts non-null by pointing at itself, so seeing nullptr afterwards shows that the
    // failing load clears it.
    void* bundle = &bundle;
    EXPECT_EQ(LoadSystemFramework("WebKit", &bundle), -4960);
    EXPECT_EQ(bundle, nullptr);
    CString256 version;
    GetDefaultVersion(version);
    EXPECT_STREQ(version.text, "1.0");
}

TEST_F(Desktop, HelpersAndApplicationsForURLs)
{
    // The name starts as "old", so the helper's name is seen to replace it. 0u is the success
    // result.
    Str255 name = {3, 'o', 'l', 'd'};
    EXPECT_EQ(GetHTTPHelper(name), 0u);
    EXPECT_EQ(Pascal(name), "Fake Browser");
    EXPECT_EQ(GetMailtoHelper(name), 0u);
    EXPECT_EQ(Pascal(name), "Mailer");
    Str255 unchanged = {3, 'o', 'l', 'd'};
    // For a scheme that has no handler, the name is left as it was.
    GetICHelper("gopher", unchanged);
    EXPECT_EQ(Pascal(unchanged), "old");

    FSRef application;
    // "HTTP" in capitals still finds the browser, so the scheme is matched ignoring case.
    EXPECT_TRUE(GetApplicationForURL("HTTP://x", &application));
    EXPECT_EQ(application.path, Path("data/applications/fakebrowser.desktop").toStdString());
    EXPECT_FALSE(GetApplicationForURL("ftp://x", &application));
    EXPECT_FALSE(GetApplicationForURL("", &application));
    Write("page.html", "<html><body>x</body></html>");
    // A local file is resolved by its MIME type, and a null FSRef is accepted when only the yes/no
    // answer is wanted.
    EXPECT_TRUE(GetApplicationForURL(Path("page.html"), nullptr));

    QIcon icon;
    ASSERT_EQ(GetWebViewerIcon(&icon), noErr);
    EXPECT_EQ(ColorOf(icon), QColor(Qt::red));
    // The ".app" form of a Name finds that entry, and its red icon comes back.
    ASSERT_EQ(GetApplicationIconByName("Fake Browser.app", &icon), noErr);
    EXPECT_EQ(ColorOf(icon), QColor(Qt::red));
    EXPECT_EQ(GetApplicationIconByName("Nothing", &icon), -10814);
}

TEST_F(Desktop, MailIconIdBeforeNameAndNothingWithoutAHelper)
{
    QIcon icon;
    ASSERT_EQ(GetMailApplicationIcon(&icon), noErr);
    EXPECT_EQ(ColorOf(icon), QColor(Qt::green)) << "found by Name";
    // This adds a desktop id equal to the helper's Name but with a blue icon. The lookup switching
    // to blue shows that the id match wins.
    Entry("Mailer.desktop", "Something Else", Path("mailid.png"));
    ASSERT_EQ(GetMailApplicationIcon(&icon), noErr);
    EXPECT_EQ(ColorOf(icon), QColor(Qt::blue)) << "the desktop id comes before the Name";
    // With no mailto default left, there is no helper and the lookup fails.
    Write("data/applications/mimeapps.list", "[Default Applications]\n");
    EXPECT_EQ(GetMailApplicationIcon(&icon), -10814);
}

TEST_F(Desktop, LaunchSystemAppMatchesIdThenNameIgnoringCase)
{
    const QString log = Path("launched.txt");
    // The script appends each argument followed by "|" to the log. "--id|" and "--name|" are 5 + 7
    // = 12 bytes, so 12 means both launches ran once each; %F and %u, given no files, add nothing.
    Write("launch.sh", ("#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log + "'\n").toUtf8());
    QFile::setPermissions(Path("launch.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Entry("addressbook.desktop", "Contacts", "", "\"" + Path("launch.sh") + "\" --id %F");
    Entry("calendar.desktop", "Calendar App", "", "\"" + Path("launch.sh") + "\" --name %u");
    // The id is matched without regard to case, and "calendar app" matches the Name "Calendar App"
    // the same way. "Missing.app" matches nothing.
    LaunchSystemApp("AddressBook.app");
    LaunchSystemApp("calendar app");
    LaunchSystemApp("Missing.app");
    // Launches do not wait for the program, so the log is polled up to 40 times at 50 ms, about
    // two seconds in all.
    for (int i = 0; i < 40; ++i) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly) && file.readAll().size() >= 12)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    EXPECT_TRUE(all.contains("--id|"));
    EXPECT_TRUE(all.contains("--name|"));
    EXPECT_EQ(all.size(), 12);
}

TEST_F(Desktop, AddressBookStampFollowsTheContactsFolder)
{
    // The first call finds no folder and no stamp. After that, each call reports a change once and
    // then false until the folder changes again.
    EXPECT_FALSE(AddressBookChangedSince()) << "no folder and no stamp";
    QDir().mkpath(ContactsFolder::Path());
    Write("data/Brevanto/Contacts/ann.vcf", "BEGIN:VCARD\nEND:VCARD\n");
    EXPECT_TRUE(AddressBookChangedSince());
    EXPECT_FALSE(AddressBookChangedSince());
    const QByteArray card = (ContactsFolder::Path() + "/ann.vcf").toUtf8();
    // Moving the card's times 100 seconds ahead makes them differ from what the last call saw.
    utimbuf later {time(nullptr) + 100, time(nullptr) + 100};
    ASSERT_EQ(utime(card.constData(), &later), 0);
    EXPECT_TRUE(AddressBookChangedSince());
    EXPECT_FALSE(AddressBookChangedSince());
}

TEST(BundleIcons, APngResourceIsRegisteredUnderItsType)
{
    LQtApplication::Instance(); // the program registers its icons once its application exists
    QIcon icon;
    // The PNG resource named "Clock" is stored under the program's signature and the type 'clck',
    // where GetRegisteredIcon finds it.
    ASSERT_EQ(RegisterBundleIcon("Clock", 'clck', &icon), noErr);
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(GetRegisteredIcon(kProgramSignature, 'clck').pixmap(16, 16).isNull());
}

TEST(BundleIcons, MissingIconIsAnError)
{
    QIcon icon;
    // A missing resource gives fnfErr and leaves nothing registered under its type.
    EXPECT_EQ(RegisterBundleIcon("NoSuchIcon", 'ICN#', &icon), fnfErr);
    EXPECT_TRUE(GetRegisteredIcon(kProgramSignature, 'ICN#').isNull());
}

} // namespace
