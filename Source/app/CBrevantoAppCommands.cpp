// The application's commands and their enabling, the menus it adds to the menu bar (the Help
// menu, the help tags of the File and Mailing menus, "Report Logs..."), the Help menu's pages,
// the program's alert and the about window.
#include "CBrevantoApp.h"

#include "AlertHelpers.h"
#include "CAboutBox.h"
#include "CBrevantoWindow.h"
#include "CEnvironment.h"
#include "CInternetConfig.h"
#include "CMessageMonitorWindow.h"
#include "CRecentItems.h"
#include "CommandRouter.h"
#include "ApplicationDocuments.h"
#include "LException.h"
#include "LExceptionReporter.h"
#include "Launcher.h"
#include "MenuBar.h"
#include "MessageMonitor.h"
#include "NetworkChecks.h"
#include "NibLoader.h"
#include "PreferenceGetters.h"
#include "CPreferencesWindow.h"
#include "CServersWindow.h"
#include "HelpLinks.h"
#include "SoftwareUpdate.h"
#include "ToolboxCommands.h"
#include "WorkingFolders.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// These IDs locate the menus for help tags and check marks. The item numbers used with them are
// 1-based positions.
constexpr ResIDT kMailingMenuID = 128;
constexpr ResIDT kFileMenuID = 129;
constexpr CommandT kRecentItemsCommand = 'RCNT';
constexpr CommandT kReportLogsCommand = 'RLGS';
constexpr CommandT kPreferencesCommand = 'pref';
constexpr CommandT kNetworkDiagnosticsCommand = 'Ndig';
constexpr CommandT kMailMakerCommand = 'MAIL';
constexpr CommandT kWebStoreCommand = 'WEB1';
constexpr OSType kHelpSignature = 'KWRD';

const char kWebStorePage[] = "http://www.tessaroc.com/store/brevanto/";
const char kNoticeText[] = "Copyright \u00A9 Tessaroc Software. All rights reserved.";

// Maps a Help command to its page file name, which is appended to the help folder address.
struct HelpPage {
    CommandT command;
    const char* page;
};

// The lookup is linear and returns the first match. A command not listed here gets an empty URL,
// which IsHelpMenuCommand and HandleHelpMenuCommand read as having no page.
constexpr HelpPage kHelpPages[] = {
    {'Mhlp', "BrevantoHelp.html"},
    {'pMoR', "WelcomeToBrevanto.html"},
    {'qsRT', "BrevantoQuickStart.html"},
    {'mTer', "BrevantoTour.html"},
    {'Trbl', "Troubleshooting.html"},
    {'cMAI', "CreateAMailing.html"},
    {'cTMP', "Templates.html"},
    {'IRts', "ImportingRecipients.html"},
    {'UssR', "UsingMessageMonitor.html"},
    {'UsRB', "UsingCustomAddressBookLabels.html"},
    {'ucmA', "UsingCustomImportTags.html"},
    {'RTeF', "Mailer.html"},
    {'KLXd', "Attachments.html"},
    {'lKjh', "PlainTextAlternative.html"},
    {'POdO', "Preamble.html"},
    {'uhTG', "SelectRecipients.html"},
    {'dpwH', "Progress.html"},
    {'SplH', "SchedulingBrevanto.html"},
    {'SsHP', "ServerSettings.html"},
    {'PrfH', "Preferences.html"},
    {'Cnhw', "CreatingHTMLMessagesWithEmbeddedImages.html"},
    {'Mrnt', "BrevantoReleaseNotes.html"},
};

// Inserted one by one at the top of the Help menu, so they end up in the reverse order.
struct HelpItem {
    const char* text; // "-" for a separator
    CommandT command;
};

// Since each entry is inserted at the top, the last entry, "Brevanto Help", ends up as the first
// item, and the first separator ends up below all of them.
constexpr HelpItem kTopHelpItems[] = {
    {"-", 0},
    {"Preferences Window", 'PrfH'},
    {"Server Settings Window", 'SsHP'},
    {"-", 0},
    {"Scheduling Window", 'SplH'},
    {"Progress Window", 'dpwH'},
    {"Select Recipients Window", 'uhTG'},
    {"Preamble and Epilogue Windows", 'POdO'},
    {"Plain Text Alternative Window", 'lKjh'},
    {"Attachments Window", 'KLXd'},
    {"Mailer Window", 'RTeF'},
    {"-", 0},
    {"Creating HTML Messages with Embedded Images", 'Cnhw'},
    {"Using Custom Import Template Tags", 'ucmA'},
    {"Using Custom Address Book Labels", 'UsRB'},
    {"Using Message Monitor", 'UssR'},
    {"Importing Recipients", 'IRts'},
    {"Creating Templates", 'cTMP'},
    {"Creating Brevanto", 'cMAI'},
    {"-", 0},
    {"Troubleshooting", 'Trbl'},
    {"-", 0},
    {"Brevanto Tour", 'mTer'},
    {"Brevanto Quick Start", 'qsRT'},
    {"Welcome to Brevanto", 'pMoR'},
    {"Brevanto Help", 'Mhlp'},
};

struct MenuHelpTag {
    ResIDT menu;
    SInt32 item;
    const char* tag;
};

// The File menu numbers stay valid because "Report Logs..." is appended at the end of that menu.
constexpr MenuHelpTag kMenuHelpTags[] = {
    {kFileMenuID, 3,
     "Create a new document containing recipients imported from a text file with comma, or tab, separated values"},
    {kFileMenuID, 11,
     "Open the general log file that contains progress information, including possible problems with the mail "
     "server"},
    {kFileMenuID, 12, "Open the location of automatically generated report logs for each completed mailing"},
    {kMailingMenuID, 3,
     "Turn simulation on or off. In simulation mode mail is not really delivered to recipients during a mailing. "
     "(It is ON when this items is checked)"},
    {kMailingMenuID, 5,
     "Turn the Message Monitor on or off. The Message Monitor tracks who opened their mail. Only HTML messages "
     "are tracked. It is ON when this item is checked."},
    {kMailingMenuID, 6, "Open the Message Monitor window to see which recipients have opened their mail."},
    {kMailingMenuID, 8, "When a log is rolled it is closed and renamed. Then a new, empty log is opened."},
    {kMailingMenuID, 9,
     "Switch between log files by opening a previous log file. Opening another log file will close the current "
     "log file."},
    {kMailingMenuID, 11, "Open the Preferences window to the Message Monitor pane."},
};

// The commands the application enables whatever window is in front.
constexpr CommandT kAlwaysEnabled[] = {
    cmd_New, cmd_Open, cmd_Close, cmd_Save, cmd_SaveAs, cmd_Revert, cmd_Preferences, 'CONS', 'ERLM', 'IPRT',
    'MsgM', 'OPNL', 'OPNP', 'RLGS', 'ROLL', 'SAVE', 'SIMS', 'SRVS', 'UPDT',
};

// Returns null without an environment or when the recent-items object is not a CRecentItems;
// callers then skip recent-item handling.
CRecentItems* RecentItems()
{
    return gEnvironment ? dynamic_cast<CRecentItems*>(gEnvironment->recentItems.get()) : nullptr;
}

// Three commands without a page count as Help commands; any other command counts only when it has
// a help page.
bool IsHelpMenuCommand(CommandT inCommand)
{
    if (inCommand == kMailMakerCommand || inCommand == kWebStoreCommand ||
        inCommand == kNetworkDiagnosticsCommand)
        return true;
    return !CBrevantoApp::HelpPageURL(inCommand).isEmpty();
}

// Matches on the menu's objectName and returns the first hit. Null means no Help menu, and
// BuildMenuBar then stops after the help tags.
QMenu* FindMenuNamed(const QString& inName)
{
    for (QMenu* menu : MenuBar::Get().Menus()) {
        if (menu->objectName() == inName)
            return menu;
    }
    return nullptr;
}

// Inserts an item after the 1-based item inAfter (0: at the top; past the end: at the end).
QAction* InsertItemAfter(QMenu* inMenu, SInt32 inAfter, const char* inText, CommandT inCommand)
{
    // For inAfter 2, before is item 3, so the new item takes position 3. A missing item gives a
    // null before, and insertAction with null appends.
    QAction* before = MenuBar::Item(inMenu, inAfter + 1);
    QAction* item = nullptr;
    if (std::strcmp(inText, "-") == 0) {
        item = new QAction(inMenu);
        item->setSeparator(true);
    } else {
        item = new QAction(QString::fromUtf8(inText), inMenu);
        // A command of 0 leaves the item without a "command" property.
        if (inCommand != 0)
            item->setProperty("command", inCommand);
    }
    inMenu->insertAction(before, item);
    return item;
}

void SetMenuMark(ResIDT inMenuID, CommandT inCommand, bool inMarked)
{
    QMenu* menu = MenuBar::Get().GetMenu(inMenuID);
    if (!menu)
        return;
    // A zero item number means the command is not in the menu, and then no mark is changed.
    if (const SInt32 item = MenuBar::FindItemWithCommand(menu, inCommand))
        MenuBar::SetItemMark(menu, item, inMarked);
}

} // namespace

Boolean CBrevantoApp::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // A recent-items command is opened and consumed here, before the switch sees it.
    if (CRecentItems* recent = RecentItems(); recent && recent->OpenItem(inCommand))
        return true;
    switch (inCommand) {
    case cmd_New:
        new CBrevantoWindow(); // the window lives on gWindowList; a failure throws to the caller
        return true;
    case cmd_Open:
        ChooseAndOpenDocument();
        return true;
    case 'CONS':
        ShowLogFile();
        return true;
    case 'ERLM':
        if (gMessageMonitorWindow)
            ShowMessageMonitorWindow();
        return true;
    case 'IPRT':
        ImportRecipientsFile();
        return true;
    case 'MsgM':
        ToggleMessageMonitor(false);
        return true;
    case 'OPNL':
        OpenMessageMonitorLog(*this);
        return false;
    case 'OPNP':
        ShowPreferencesWindow();
        return false;
    case kReportLogsCommand:
        OpenReportsFolder();
        return false;
    case 'ROLL':
        RollMessageMonitorLog(*this);
        return false;
    case 'SIMS':
        ToggleSimulation();
        return true;
    case 'SRVS':
        ShowServersWindow();
        return true;
    case 'UPDT':
        CheckForUpdates(false);
        return true;
    case cmd_About:
        ShowAboutBox();
        return true;
    case cmd_Preferences:
        return true;
    default:
        // Anything not matched above goes to the document application's own handling.
        return LDocApplication::ObeyCommand(inCommand, ioParam);
    }
}

void CBrevantoApp::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                     QString& outName)
{
    // Commands start disabled with no mark. outMark and outName are left for the base class to
    // set.
    outEnabled = false;
    outUsesMark = false;
    SInt32 index = 0;
    // Checks run in order: recent items, the always-enabled list, the recent-items submenu, About,
    // Preferences and Help, and finally the base class.
    if (CRecentItems* recent = RecentItems(); recent && recent->FindItemIndex(inCommand, index)) {
        outEnabled = true;
        return;
    }
    if (std::find(std::begin(kAlwaysEnabled), std::end(kAlwaysEnabled), inCommand) != std::end(kAlwaysEnabled)) {
        outEnabled = true;
        return;
    }
    if (inCommand == kRecentItemsCommand) {
        // The recent-items submenu is enabled only while at least one item is stored.
        outEnabled = gEnvironment && gEnvironment->recentItems && gEnvironment->recentItems->Count() > 0;
        return;
    }
    // What the menu bar of a Mac program enables by itself: About, Preferences and the Help
    // menu's items.
    if (inCommand == cmd_About || inCommand == kPreferencesCommand || IsHelpMenuCommand(inCommand)) {
        outEnabled = true;
        return;
    }
    LDocApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void CBrevantoApp::ToggleSimulation()
{
    // Without an environment nothing is toggled and no alert appears.
    if (!gEnvironment)
        return;
    gEnvironment->simulate = !gEnvironment->simulate;
    const bool on = gEnvironment->simulate != 0;
    SetMenuMark(kMailingMenuID, 'SIMS', on);
    // Turning simulation off always gives the same alert. Turning it on chooses its explanation
    // from GetSimulateToSelf.
    if (!on) {
        ShowAlert(QStringLiteral("Simulate Send: OFF"), QStringLiteral("Brevanto is not running in simulation mode."));
        return;
    }
    ShowAlert(QStringLiteral("Simulate Send: ON"),
              GetSimulateToSelf()
                  ? QStringLiteral("Brevanto is now running in simulation mode: all messages will be sent to you.")
                  : QStringLiteral("Brevanto is now running in simulation mode: Message sending and errors are "
                                   "simulated."));
}

void CBrevantoApp::BuildMenuBar()
{
    std::unique_ptr<NibLoader> nib;
    QString error;
    // If either the nib or the load fails, a line goes to stderr and the bar is left without the
    // Window menu, Report Logs, help tags and Help items. The error text stays empty when the nib
    // step failed.
    if (NibLoader::CreateNibReference(QString::fromLatin1(CBrevantoWindow::kNibName), nib) != noErr ||
        !MenuBar::Get().LoadFromNib(*nib, QStringLiteral("MenuBar"), &error)) {
        std::fprintf(stderr, "Brevanto: the menu bar could not be built: %s\n", qPrintable(error));
        return;
    }
    MenuBar& bar = MenuBar::Get();
    bar.AddMenu(bar.WindowMenu());
    MenuBar::AppendItem(bar.GetMenu(kFileMenuID), QStringLiteral("Report Logs..."), kReportLogsCommand);
    InstallMenuHelpTags();
    QMenu* help = FindMenuNamed(QStringLiteral("menu:Help"));
    if (!help)
        return;
    InstallHelpItems(help);
    // The router sends Help commands here and gets false back for commands this class does not
    // know.
    CommandRouter::Get().SetHelpHandler([this](CommandT inCommand) { return HandleHelpMenuCommand(inCommand); });
}

void CBrevantoApp::InstallMenuHelpTags()
{
    for (const MenuHelpTag& tag : kMenuHelpTags)
        MenuBar::SetItemHelpTag(MenuBar::Get().GetMenu(tag.menu), tag.item, QString::fromUtf8(tag.tag));
}

// The Help menu, with F its first item of our own (an empty menu: 1). There is no app store and no
// mail stationery on this system: their items are left out.
void CBrevantoApp::InstallHelpItems(QMenu* inHelpMenu)
{
    // For a Help menu that already has two items, first is 3. "Network Diagnostics..." goes after
    // item 3, which is past the end, so it is appended, and first becomes 4.
    SInt32 first = MenuBar::CountItems(inHelpMenu) + 1;
    InsertItemAfter(inHelpMenu, first, "Network Diagnostics...", kNetworkDiagnosticsCommand);
    ++first;
    for (const HelpItem& item : kTopHelpItems)
        InsertItemAfter(inHelpMenu, 0, item.text, item.command);
    InsertItemAfter(inHelpMenu, first - 1, "-", 0);
    InsertItemAfter(inHelpMenu, first - 1, "View in Tessaroc Website...", kWebStoreCommand);
    InsertItemAfter(inHelpMenu, first - 1, "-", 0);
}

const char kHelpHost[] = "www.tessaroc.com";
const char kHelpFolder[] = "/products/brevanto/BrevantoHelp/";
const char kSupportAddress[] = "mailto:support@tessaroc.com";

// Joins scheme, host, folder and page name as they are, with no escaping.
QString HelpFolderURL(const QString& inPage)
{
    return QStringLiteral("http://") + QLatin1String(kHelpHost) + QLatin1String(kHelpFolder) + inPage;
}

void LaunchThroughInternetConfig(const QString& inURL)
{
    // If Start fails, the URL is not opened and nothing is reported. Stop is called only after a
    // successful Start.
    CInternetConfig session(kHelpSignature);
    if (session.Start() != noErr)
        return;
    session.LaunchURL(inURL.toUtf8().constData());
    session.Stop();
}

QString CBrevantoApp::HelpPageURL(CommandT inCommand)
{
    for (const HelpPage& page : kHelpPages) {
        if (page.command == inCommand)
            return HelpFolderURL(QLatin1String(page.page));
    }
    return QString();
}

bool CBrevantoApp::HandleHelpMenuCommand(CommandT inCommand)
{
    // Page commands are tried first, then the three commands that have no page.
    if (const QString url = HelpPageURL(inCommand); !url.isEmpty()) {
        LaunchThroughInternetConfig(url);
        return true;
    }
    switch (inCommand) {
    case kMailMakerCommand:
        // The support mail address goes through the same help session, while the store page goes
        // through the desktop's launcher.
        LaunchThroughInternetConfig(QString::fromLatin1(kSupportAddress));
        return true;
    case kWebStoreCommand:
        Launcher::Current().Open(QString::fromLatin1(kWebStorePage));
        return true;
    case kNetworkDiagnosticsCommand:
        RunNetworkDiagnostics();
        return true;
    default:
        return false;
    }
}

void CBrevantoApp::ShowAboutBox()
{
    std::unique_ptr<NibLoader> nib;
    WindowRef window = nullptr;
    // The about window comes from the same nib as the menu bar; a failure at either step throws.
    if (NibLoader::CreateNibReference(QString::fromLatin1(CBrevantoWindow::kNibName), nib) == noErr)
        window = nib->CreateWindow(QStringLiteral("About"));
    if (!window)
        throw LException(err_NilPointer);
    for (QLabel* caption : window->findChildren<QLabel*>()) {
        if (caption->text().startsWith(QLatin1String("Copyright")))
            caption->setText(QString::fromUtf8(kNoticeText));
    }
    // The version string comes from the environment and is empty without one. It is passed on only
    // when the window is a CAboutBox.
    if (auto* box = dynamic_cast<CAboutBox*>(window))
        box->FinishCreateSelf(gEnvironment ? QString::fromUtf8(gEnvironment->version.CharAt(0)) : QString());
    // Each call builds a new window, which is deleted when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void ShowAlert(const QString& inMessage, const QString& inExplanation)
{
    ShowStandardAlert(inMessage, inExplanation);
    // The alert is always shown; only the log line depends on verbose logging.
    if (!gEnvironment || !gEnvironment->verboseLogging)
        return;
    QString line = QStringLiteral("Alert: ") + inMessage;
    if (!inExplanation.isEmpty())
        line += QLatin1Char('(') + inExplanation + QLatin1Char(')');
    LogLine(line);
}

void UpdateMessageMonitorMenuMark()
{
    // Without an environment the mark is cleared.
    SetMenuMark(kMailingMenuID, 'MsgM', gEnvironment && gEnvironment->monitorOn);
}

void ShowMessageMonitorWindow()
{
    // Without a monitor window, nothing is shown.
    if (!gMessageMonitorWindow)
        return;
    QWidget* window = gMessageMonitorWindow->mWindow;
    window->show();
    window->raise();
    window->activateWindow();
}

void ShowServersWindow() { OpenServersWindow(); }
