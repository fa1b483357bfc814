// The nib "Brevanto" against the control map: every window and menu loads through the layer's
// loader, every mapped control exists in each window drawn from its design with the class its
// kind needs, every control ID in the nib is mapped, the command tables of the mailing window,
// its sheets, the server sheet and the progress sheet all have a sender, popups hold their items
// in the fixed order, and each window grabs offscreen to a picture that is not blank.
#include "CAboutBox.h"
#include "CURLPushButton.h"
#include "ControlMap.h"
#include "LQtApplication.h"
#include "Drawer.h"
#include "MenuBar.h"
#include "SheetController.h"
#include "NibLoader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <map>
#include <memory>

namespace {

// Reads the four bytes of the code from the highest down, one Latin-1 character each. For example,
// 'ALL ' becomes "ALL ", keeping its trailing blank.
QString CodeString(OSType inCode)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar::fromLatin1(char((inCode >> shift) & 0xFF));
    return text;
}

// Loads every window of the nib once for the whole test program.
class NibWalk : public ::testing::Test {
protected:
    // The application instance exists before any widget is made, and the application's own classes
    // are registered before the nib is read so their widgets can be created. Every listed window
    // is built once into sWindows and shared by all NibWalk tests.
    static void SetUpTestSuite()
    {
        LQtApplication::Instance();
        CAboutBox::Register(); // the application's own classes, as its constructor registers them
        CURLPushButton::Register();
        ASSERT_EQ(NibLoader::CreateNibReference("Brevanto", sNib), noErr);
        for (const char* name : ControlMap::NibWindows()) {
            QWidget* window = sNib->CreateWindow(name);
            ASSERT_NE(window, nullptr) << name << ": " << sNib->LastError().toStdString();
            sWindows[name].reset(window);
        }
    }
    static void TearDownTestSuite()
    {
        // The windows are destroyed before the loader that created them.
        sWindows.clear();
        sNib.reset();
    }

    // at() throws for a name that was not loaded, so a mistyped window name stops the test instead
    // of returning null.
    static QWidget* Window(const QString& inName) { return sWindows.at(inName).get(); }

    // The commands that the widgets, pull-down items and actions of a tree carry.
    static QSet<QString> CommandsIn(const QObject* inRoot)
    {
        QSet<QString> found;
        const auto add = [&found](const QObject* object) {
            const QVariant command = object->property("command");
            if (command.isValid())
                found.insert(command.toString());
            for (const QString& entry : object->property("menuItems").toStringList())
                found.insert(entry.mid(entry.lastIndexOf(u'|') + 1));
        };
        add(inRoot);
        for (const QObject* child : inRoot->findChildren<QObject*>())
            add(child);
        return found;
    }

    // Inline statics hold the loader and windows between SetUpTestSuite and TearDownTestSuite,
    // outside any one test object.
    static inline std::unique_ptr<NibLoader> sNib;
    static inline std::map<QString, std::unique_ptr<QWidget>> sWindows;
};

// Each blank of the four-character signature becomes an underscore, followed by a colon and the
// number: 'PTA ' with 7 gives "PTA_:7".
TEST(ControlMapNames, BlanksOfASignatureBecomeUnderscores)
{
    EXPECT_EQ(ControlMap::ObjectName('CC  ', 0), "CC__:0");
    EXPECT_EQ(ControlMap::ObjectName('CNTL', 543), "CNTL:543");
    EXPECT_EQ(ControlMap::ObjectName('PTA ', 7), "PTA_:7");
}

TEST(ControlMapNames, EachNibWindowHasADesignWithControls)
{
    const std::pair<const char*, const char*> designs[] = {
        {"AttachmentsSmall", "Attachments"}, {"Attachments", "Attachments"},
        {"PreambleSheet", "Preamble"},       {"EpilogueWindow", "Epilogue"},
        {"PlainTextAlternativeSheet", "PlainTextAlternative"}, {"ServerSettings", "ServerSettings"},
    };
    for (const auto& [window, design] : designs)
        EXPECT_EQ(ControlMap::DesignOf(window), design) << window;
    // Only the three plain dialogs may have a design with no mapped controls; every other window's
    // design must have some, and those three must have none.
    for (const char* window : ControlMap::NibWindows()) {
        const QString design = ControlMap::DesignOf(window);
        const bool plainDialog = design == "AppendOrReplace" || design == "RemoveImport" || design == "About";
        EXPECT_EQ(ControlMap::EntriesOf(design).empty(), plainDialog) << window;
    }
}

TEST(ControlMapNames, RolesAreUniqueAndFoundBack)
{
    QSet<int> roles;
    // Each role appears once, and both lookups, by role and by design, signature and number,
    // return this very entry, not just an equal one.
    for (const ControlMapEntry& entry : ControlMap::Entries()) {
        EXPECT_FALSE(roles.contains(int(entry.role))) << entry.design;
        roles.insert(int(entry.role));
        EXPECT_EQ(ControlMap::Find(entry.role), &entry);
        EXPECT_EQ(ControlMap::Find(entry.design, entry.signature, entry.number), &entry);
    }
    EXPECT_EQ(ControlMap::Find("Mailer", 'CNTL', 9999), nullptr);
}

TEST_F(NibWalk, EveryMappedControlIsInEachWindowOfItsDesignWithItsClass)
{
    for (const char* name : ControlMap::NibWindows()) {
        QWidget* window = Window(name);
        for (const ControlMapEntry* entry : ControlMap::EntriesOf(ControlMap::DesignOf(name))) {
            const QString objectName = ControlMap::ObjectName(entry->signature, entry->number);
            // Exactly one child with the mapped name must exist; a duplicate name would make the
            // lookup ambiguous and fails here.
            const auto found = window->findChildren<QWidget*>(objectName);
            ASSERT_EQ(found.size(), 1) << name << " " << objectName.toStdString();
            const QWidget* control = found.front();
            EXPECT_TRUE(control->inherits(ControlMap::QtClassOf(entry->kind)))
                << name << " " << objectName.toStdString() << " is " << control->metaObject()->className();
            // For promoted kinds the exact class name must match, since inherits() above would
            // also accept the base class alone.
            if (const char* promoted = ControlMap::PromotedClassOf(entry->kind)) {
                EXPECT_STREQ(control->metaObject()->className(), promoted) << name << " " << objectName.toStdString();
            }
            if (entry->kind == ControlKind::PullDown) {
                const auto* button = qobject_cast<const QToolButton*>(control);
                ASSERT_NE(button->menu(), nullptr) << objectName.toStdString();
                EXPECT_FALSE(button->menu()->actions().isEmpty()) << objectName.toStdString();
            }
        }
    }
}

TEST_F(NibWalk, EveryControlIDInTheNibIsMapped)
{
    for (const char* name : ControlMap::NibWindows()) {
        const QString design = ControlMap::DesignOf(name);
        for (const QWidget* widget : Window(name)->findChildren<QWidget*>()) {
            const QString objectName = widget->objectName();
            const qsizetype colon = objectName.indexOf(u':');
            // The skipped names are those whose colon is not the fifth character, plus the "pane:"
            // names of resource windows.
            if (colon != 4 || objectName.startsWith(QLatin1String("pane:")))
                continue; // no control ID: a label, a command-only button, or a pane of a resource window
            // Reverses ObjectName: underscores turn back into blanks before the code is rebuilt.
            const QString signature = objectName.left(4).replace(u'_', u' ');
            bool numeric = false;
            // The text after "NNNN:" must be an integer; anything else fails the assertion instead
            // of silently mapping to 0.
            const SInt32 number = objectName.mid(5).toInt(&numeric);
            ASSERT_TRUE(numeric) << name << " " << objectName.toStdString();
            OSType code = 0;
            // Packs the characters high byte first, the reverse of CodeString: "PTA " becomes 'PTA
            // '.
            for (QChar c : signature)
                code = (code << 8) | c.toLatin1();
            EXPECT_NE(ControlMap::Find(design, code, number), nullptr) << name << " " << objectName.toStdString();
        }
    }
}

TEST_F(NibWalk, EveryCommandOfTheWindowTablesHasASender)
{
    // The mailing window, its sheets, drawer and editors, the server sheet and the progress sheet.
    const char* const commands[] = {
        "SEND", "SCHD", "PRVW", "SRCE", "goRP", "SAVE", "HELP", "RCPT", "SIRT", "RTYP", "STYP", "GRUP",
        "UORG", "IMaG", "VIEW", "WEB ", "FILE", "MaiL", "QUIK", "EPIL", "PTA ", "OPTS",
        "SSeT", "RMVe", "IFIL", "uPFt", "SHOW", "SipT", "IPRT", "MEBK",
        "BOOK", "PPIK", "TGGL", "mm  ",
        "ok  ", "ADDr", "BLST", "SLCT", "SNON", "INVS", "FSEL", "USEL", "VLID", "UCHK", "IFLG", "FSRP",
        "fnme", "lnme", "mail", "DUPL", "VERI", "DELE", "UFRL", "SelR", "SRCP", "SALL", "clea", "not!",
        "Rpte", "TUNT", "Wake", "Usch", "APND", "RPLC", "OKAY", "show", "SPEL", "IABT", "MAIT", "iprt",
        "CST1", "CST2", "CST3", "CST4", "SCPT", "shfp", "ADD ", "Apth", "CLAR", "BHEX", "EBED", "AHlp",
        "tnmf", "hpge",
        "ssPU", "Asrv", "Rsrv", "MAIL", "PICK", "AUTH", "USSL", "TPRT", "THRT",
        "ABRT", "PAUS", "CLSE", "OrLg", "Phlp",
    };
    QSet<QString> senders;
    for (const auto& [name, window] : sWindows)
        senders += CommandsIn(window.get());
    // The menu bar is built here apart from the shared windows, and the unique_ptr frees it when
    // this test ends.
    std::unique_ptr<QWidget> menuBar(sNib->CreateWindow("MenuBar"));
    ASSERT_NE(menuBar, nullptr) << sNib->LastError().toStdString();
    senders += CommandsIn(menuBar.get());
    for (const char* command : commands)
        EXPECT_TRUE(senders.contains(QString::fromLatin1(command))) << "'" << command << "'";
    // Imports from Mail and Entourage cannot work on this system, and the keys that open the
    // pull-downs are no menu items: nothing offers them.
    for (const char* command : {"MaRe", "MaSe", "ENTO", "LoaF", "Imfl", "SMET"})
        EXPECT_FALSE(senders.contains(QString::fromLatin1(command))) << "'" << command << "'";
}

TEST_F(NibWalk, PopupsHoldTheirItemsInTheFixedOrder)
{
    struct Case {
        const char* window;
        const char* control;
        QStringList items;
    };
    const QStringList addressCommands = {"PRIM", "DIST", "ALL ", "HOME", "WORK", "OTHE"};
    const Case cases[] = {
        {"Mailer", "CNTL:119", {"1 (Highest)", "2 (High)", "3 (Normal)", "4 (Low)", "5 (Lowest)"}},
        {"ServerSettings", "CNTL:125", {"None", "PLAIN", "LOGIN", "POP", "APOP"}},
        {"ServerSettings", "CNTL:138", {"Automatic", "PLAIN", "LOGIN", "CRAM-MD5"}},
        {"ServerSettings", "CNTL:139", {"Port", "25", "587", "465"}},
        {"ScheduleRecipients", "CNTL:9", {"seconds", "minutes", "hours", "days", "weeks"}},
        {"Attachments", "CNTL:12", {"Inline", "Attachment", "Embedded"}},
        {"AttachmentsSmall", "CNTL:12", {"Inline", "Attachment", "Embedded"}},
    };
    for (const Case& c : cases) {
        const auto* popup = Window(c.window)->findChild<QComboBox*>(c.control);
        ASSERT_NE(popup, nullptr) << c.window << " " << c.control;
        QStringList items;
        for (int i = 0; i < popup->count(); ++i)
            items << popup->itemText(i);
        EXPECT_EQ(items, c.items) << c.window << " " << c.control;
    }
    // With no preference yet a new mailing has normal priority (no X-Priority header).
    EXPECT_EQ(Window("Mailer")->findChild<QComboBox*>("CNTL:119")->currentIndex(), 2);
    const std::pair<const char*, const char*> addressPopups[] = {
        {"Mailer", "CNTL:21"}, {"Mailer", "CNTL:117"}, {"OtherOptions", "CNTL:136"}, {"AddRecipient", "ATYP:0"}};
    for (const auto& [window, control] : addressPopups) {
        const auto* popup = Window(window)->findChild<QComboBox*>(control);
        ASSERT_NE(popup, nullptr) << window << " " << control;
        ASSERT_EQ(popup->count(), addressCommands.size()) << window << " " << control;
        for (int i = 0; i < popup->count(); ++i) {
            // Each item's data holds a four-character code as an unsigned number, compared by
            // position with addressCommands. The message numbers items from 1.
            EXPECT_EQ(CodeString(OSType(popup->itemData(i).toUInt())), addressCommands[i])
                << window << " " << control << " item " << i + 1;
        }
    }
}

TEST_F(NibWalk, SearchFieldMenuAndContextMenus)
{
    QStringList search;
    // Each entry is cut at its last '|', so only the command codes of the search field's menu are
    // compared.
    for (const QString& entry : Window("Recipients")->findChild<QWidget*>("CNTL:6")->property("menuItems").toStringList())
        search << entry.mid(entry.lastIndexOf(u'|') + 1);
    EXPECT_EQ(search, QStringList({"fnme", "lnme", "mail"}));

    std::unique_ptr<QMenu> context(sNib->CreateMenu("RecipientsContextMenu"));
    ASSERT_NE(context, nullptr) << sNib->LastError().toStdString();
    const QList<QAction*> items = context->actions();
    // Four actions, with the separator at index 2 between the selection commands and the delete
    // command.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->property("command").toString(), "FSEL");
    EXPECT_EQ(items[1]->property("command").toString(), "USEL");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->property("command").toString(), "DELE");

    std::unique_ptr<QMenu> spelling(sNib->CreateMenu("SpellCheckContextualMenu"));
    ASSERT_NE(spelling, nullptr) << sNib->LastError().toStdString();
    EXPECT_TRUE(spelling->actions().isEmpty());
}

TEST_F(NibWalk, MenuBarItemsCarryTheirNumberedCommands)
{
    std::unique_ptr<QWidget> holder(sNib->CreateWindow("MenuBar"));
    ASSERT_NE(holder, nullptr) << sNib->LastError().toStdString();
    // Items are numbered from 1. A missing menu or an item past the end gives "(none)". An item
    // that opens a submenu is judged by the submenu's command, not the action's.
    const auto commandAt = [&holder](const char* menu, int item) {
        const auto* found = holder->findChild<QMenu*>(QStringLiteral("menu:") + menu);
        if (!found || item > found->actions().size())
            return QString("(none)");
        const QAction* action = found->actions().at(item - 1);
        return action->menu() ? action->menu()->property("command").toString() : action->property("command").toString();
    };
    const struct {
        const char* menu;
        int item;
        const char* command;
    } cases[] = {
        {"129", 3, "IPRT"}, {"129", 4, "RCNT"}, {"129", 11, "CONS"},
        {"128", 3, "SIMS"}, {"128", 5, "MsgM"}, {"128", 6, "ERLM"}, {"128", 8, "ROLL"}, {"128", 9, "OPNL"},
        {"128", 11, "OPNP"},
        {"Application", 1, "1"}, {"Application", 3, "pref"}, {"Application", 4, "SRVS"},
        {"Application", 5, "UPDT"}, {"Application", 9, "10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandAt(c.menu, c.item), c.command) << "menu " << c.menu << " item " << c.item;
    // "Report Logs..." is appended after the last item, as item 12.
    EXPECT_EQ(holder->findChild<QMenu*>("menu:129")->actions().size(), 11);
    EXPECT_TRUE(holder->findChild<QMenu*>("menu:Help")->actions().isEmpty());

    // The shared bar takes the menus by number and finds the item of the recent-items submenu.
    MenuBar& bar = MenuBar::Get();
    // The shared bar is emptied before loading, so only this nib's menus are in it, and emptied
    // again at the end so later tests do not see them.
    bar.RemoveAllMenus();
    QString error;
    ASSERT_TRUE(bar.LoadFromNib(*sNib, "MenuBar", &error)) << error.toStdString();
    EXPECT_NE(bar.GetMenu(128), nullptr);
    EXPECT_NE(bar.GetMenu(129), nullptr);
    // The recent-items menu is parented to holder, so it is freed with holder when the test ends.
    EXPECT_TRUE(bar.SetRecentItemsMenu(new QMenu(holder.get())));
    bar.RemoveAllMenus();
}

TEST_F(NibWalk, AboutWindowHasItsPanesAndCopyrightCaption)
{
    QWidget* about = Window("About");
    // Both link panes must exist and carry a non-empty "url" property.
    for (const char* pane : {"pane:1", "pane:2"}) {
        const QWidget* link = about->findChild<QWidget*>(pane);
        ASSERT_NE(link, nullptr) << pane;
        EXPECT_FALSE(link->property("url").toString().isEmpty()) << pane;
    }
    EXPECT_NE(about->findChild<QWidget*>("pane:'VERS'"), nullptr);
    int copyright = 0;
    for (const QLabel* label : about->findChildren<QLabel*>())
        copyright += label->text().startsWith("Copyright") ? 1 : 0;
    EXPECT_EQ(copyright, 1);
}

// Offscreen pictures: written under the test program's folder, with the widget's size and
// showing something (more than a hundredth of the pixels differ from the corner's colour).
void ExpectGrab(QWidget* inWidget, const QString& inName)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/grabs";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Pending events are processed first so layout and painting are done before the grab.
    QCoreApplication::processEvents();
    const QImage image = inWidget->grab().toImage();
    ASSERT_FALSE(image.isNull()) << inName.toStdString();
    // The image is in device pixels; dividing by its pixel ratio gives the widget's logical size
    // for the comparison.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), inWidget->size()) << inName.toStdString();
    ASSERT_TRUE(image.save(folder + "/" + inName + ".png")) << inName.toStdString();
    // Pixel (0,0) serves as the background. For a 400 by 300 image, more than 1200 pixels must
    // differ from it.
    const QRgb background = image.pixel(0, 0);
    qsizetype differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != background ? 1 : 0;
    }
    EXPECT_GT(differing, image.width() * image.height() / 100) << inName.toStdString();
}

TEST_F(NibWalk, EveryWindowGrabsToAPictureThatIsNotBlank)
{
    // Each shared window is shown only for its grab and hidden again, leaving the shared set as it
    // was for the other tests.
    for (const auto& [name, window] : sWindows) {
        window->show();
        ExpectGrab(window.get(), name);
        window->hide();
    }
}

TEST_F(NibWalk, MailerGrabsWithItsDrawerClosedAndOpenAndWithEachSheetShown)
{
    std::unique_ptr<QWidget> mailer(sNib->CreateWindow("Mailer"));
    QWidget* drawer = sNib->CreateWindow("Attachments"); // owned by the mailer once docked
    ASSERT_TRUE(mailer && drawer);
    ASSERT_EQ(Drawer::SetDrawerParent(drawer, mailer.get()), noErr);
    mailer->show();
    ExpectGrab(mailer.get(), "MailerDrawerClosed");
    // The closed height is kept so that opening the drawer can be shown to make the mailer taller.
    const int closedHeight = mailer->height();
    ASSERT_EQ(Drawer::OpenDrawer(drawer), noErr);
    ExpectGrab(mailer.get(), "MailerDrawerOpen");
    EXPECT_GT(mailer->height(), closedHeight);
    ASSERT_EQ(Drawer::CloseDrawer(drawer), noErr);

    for (const char* name : {"Recipients", "ScheduleRecipients", "AddRecipient", "OtherOptions", "ServerSettings",
                             "Progress", "NoMyCardAlert", "AppendOrReplace", "RemoveImport", "SelectEntourageGroup",
                             "PreambleSheet", "EpilogueSheet", "PlainTextAlternativeSheet"}) {
        // Each sheet is a new window shown on the mailer, grabbed, hidden, and freed by its
        // unique_ptr before the next sheet.
        std::unique_ptr<QWidget> sheet(sNib->CreateWindow(name));
        ASSERT_NE(sheet, nullptr) << name;
        ASSERT_EQ(SheetController::ShowSheetWindow(sheet.get(), mailer.get()), noErr) << name;
        ExpectGrab(sheet.get(), QStringLiteral("MailerWith") + name);
        SheetController::HideSheetWindow(sheet.get());
    }
    mailer->hide();
}

} // namespace
