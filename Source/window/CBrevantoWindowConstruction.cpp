// Building a mailing window: the nib windows, their handlers, the controls by role, the set-up
// of the controls and the load from a document, an import file or the remembered preferences.
#include "CBrevantoWindow.h"

#include "AddressBookAccess.h"
#include "CEnvironment.h"
#include "CFPropertyList.h"
#include "CThread.h"
#include "Clock.h"
#include "ControlDataAccessors.h"
#include "ControlHandlers.h"
#include "ControlHelpers.h"
#include "ControlLookup.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "DocumentOpening.h"
#include "Drawer.h"
#include "FileManager.h"
#include "HelpTags.h"
#include "IconWell.h"
#include "ImageFiles.h"
#include "LApplication.h"
#include "LException.h"
#include "DocumentTrustMark.h"
#include "MailingDocumentFile.h"
#include "MailingSnapshot.h"
#include "MailingWindowDrops.h"
#include "MissedSchedule.h"
#include "NibLoader.h"
#include "PreferenceGetters.h"
#include "Presenter.h"
#include "RunOnMainContext.h"
#include "SheetController.h"
#include "SideTextEditorRoles.h"
#include "SiteIcons.h"
#include "SpellingBridge.h"
#include "SystemLookups.h"
#include "TextFiles.h"
#include "TextPaneAttachment.h"
#include "ToolboxCommands.h"
#include "UserPane.h"
#include "WindowAttributes.h"
#include "WindowEvents.h"
#include "WindowUtilities.h"

#include <QDateTime>
#include <QList>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

// Construction checks address book access, opens the nib and calls Build. Build loads the main
// window and its drawer, sets up their controls, loads a document, an import or the defaults,
// registers the window and shows it. Every other nib window (sheets, editors, alerts) is loaded
// only when Window first asks for it. BuildNibWindow then binds its controls by role, hands them
// the values held for them, sets the window up and runs the steps queued by WhenBuilt. Control,
// FieldText and ControlValue hide that laziness from callers, either by building the owning window
// or by answering from mHeld. gWindowList holds each window from the end of Build until Cleanup,
// destruction or a failed build removes it.
CList<CBrevantoWindow*> gWindowList;

namespace {

// Read with a default of 1; a stored 0 turns the no-Me-card alert off.
constexpr char kShowNoMeCardAlertKey[] = "Show No Me Card Alert";
// The widest the Other Options and Server Settings sheets may grow; their height stays fixed.
constexpr int kMaximumSheetWidth = 2000;

// A step down and to the right: a title bar's height, so that each window's title stays in view.
constexpr int kStaggerStep = 24;

// A window opened over another one hides it: a new window goes a step down and to the right of
// the last mailing window on view (the window manager places the first), and a document that
// puts its window where another one already is goes a step further, as many times as needed.
void StaggerOffOpenWindows(QWidget* inMain)
{
    // The window being placed is skipped, so only other visible mailing windows count, in list
    // order.
    QList<QWidget*> shown;
    gWindowList.Rewind();
    while (CBrevantoWindow** window = gWindowList.Next()) {
        QWidget* other = (*window)->GetMainWindow();
        if (other && other != inMain && other->isVisible())
            shown.append(other);
    }
    // With no other window on view, placement is left to the window manager.
    if (shown.isEmpty())
        return;
    // Qt sets WA_Moved once a widget has been positioned explicitly, for example by a document's
    // stored layout. Such a window keeps its own origin as the starting point.
    const bool placed = inMain->testAttribute(Qt::WA_Moved);
    QPoint origin = placed ? inMain->geometry().topLeft()
                           : shown.last()->geometry().topLeft() + QPoint(kStaggerStep, kStaggerStep);
    // An origin counts as taken when it lies within half a step (a Manhattan distance under 12
    // pixels) of another window's top-left corner.
    const auto taken = [&shown](QPoint inOrigin) {
        return std::any_of(shown.begin(), shown.end(), [inOrigin](const QWidget* inOther) {
            return (inOther->geometry().topLeft() - inOrigin).manhattanLength() < kStaggerStep / 2;
        });
    };
    // The loop moves at most as many steps as there are other windows. Example: windows at
    // (100,100) and (124,124), and a document asking for (100,100). The first step gives
    // (124,124), which is still taken; the second gives (148,148), which is free.
    for (int step = 0; step < shown.size() && taken(origin); ++step)
        origin += QPoint(kStaggerStep, kStaggerStep);
    // Whole on the screen, at the size its layout will give it when shown: past the screen's
    // edge the window goes back along it.
    const QSize size = inMain->size().expandedTo(inMain->minimumSizeHint());
    const QRect available = WindowAttributes::AvailableArea(shown.last());
    if (available.isValid()) {
        // Example: an available area from x 0 to 1439 and a width of 800 put the right limit at
        // 640, so an origin of 700 becomes 640. A window wider than the area ends up at its left
        // edge, because the outer max wins.
        origin.setX(std::max(available.left(), std::min(origin.x(), available.right() + 1 - size.width())));
        origin.setY(std::max(available.top(), std::min(origin.y(), available.bottom() + 1 - size.height())));
    }
    // Only the position changes; the window keeps its current size.
    inMain->setGeometry(QRect(origin, inMain->size()));
}

// The modified mark follows typing in the window's fields too, not only the Tab key and clicks.
void WatchTyping(QWidget* inMain, const std::function<void()>& inUpdate)
{
    // QLineEdit emits textEdited only for user edits, not for setText. Filling fields while
    // loading therefore does not set the mark.
    for (QLineEdit* field : inMain->findChildren<QLineEdit*>())
        QObject::connect(field, &QLineEdit::textEdited, inMain, inUpdate);
}

using WindowHandler = OSStatus (CBrevantoWindow::*)(WindowEvent&);
using ENib = CBrevantoWindow::ENibWindow;

// The handler of each nib window, in ENibWindow order.
constexpr WindowHandler kHandlers[] = {
    &CBrevantoWindow::HandleWindowEvent,
    &CBrevantoWindow::HandleAttachmentsDrawerEvent,
    &CBrevantoWindow::HandleSelectRecipientsEvent,
    &CBrevantoWindow::HandleScheduleSheetEvent,
    &CBrevantoWindow::HandleAddRecipientEvent,
    &CBrevantoWindow::HandleSenderSheetEvent,
    &CBrevantoWindow::HandleServerSettingsEvent,
    &CBrevantoWindow::HandlePlainTextAlternativeEvent,
    &CBrevantoWindow::HandlePreambleSheetEvent,
    &CBrevantoWindow::HandleEpilogueSheetEvent,
    &CBrevantoWindow::HandleProgressSheetEvent,
    &CBrevantoWindow::HandleNoMeCardEvent,
    &CBrevantoWindow::HandleReplaceAppendEvent,
    &CBrevantoWindow::HandleConfirmSheetEvent,
    &CBrevantoWindow::HandleGroupSheetEvent,
};
// kHandlers and kDesigns are indexed by ENibWindow. A new nib window needs an entry in both, in
// enum order, or these checks fail to compile.
static_assert(std::size(kHandlers) == size_t(ENib::count));

// The text of the creation date and time that names a mailing.
QString UniqueNameNow()
{
    // The time is taken in UTC, so the fixed "+0000" suffix always matches it. Build shows this
    // text in the unique-name caption.
    return Clock::NowDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

// The design each nib window is drawn from, in ENibWindow order.
constexpr const char* kDesigns[] = {
    "Mailer", "Attachments", "Recipients", "ScheduleRecipients", "AddRecipient", "OtherOptions",
    "ServerSettings", "PlainTextAlternative", "Preamble", "Epilogue", "Progress", "NoMyCardAlert",
    "AppendOrReplace", "RemoveImport", "SelectEntourageGroup",
};
static_assert(std::size(kDesigns) == size_t(ENib::count));

// The nib window a control of the control map lives in; none for another nib's.
std::optional<ENib> WindowOfRole(ControlRole inRole)
{
    // The role's design name is matched against kDesigns. A role not in the control map, or one
    // belonging to a design not listed, gives nullopt, so Control builds nothing for it.
    const ControlMapEntry* entry = ControlMap::Find(inRole);
    if (!entry)
        return std::nullopt;
    for (size_t index = 0; index < std::size(kDesigns); ++index) {
        if (std::strcmp(entry->design, kDesigns[index]) == 0)
            return ENib(index);
    }
    return std::nullopt;
}

// The three side-text editors, in the order of the window's editor texts.
int EditorIndex(ENib inWhich)
{
    // Returns -1 for any window that is not a side-text editor. NibWindowName and SetUpNibWindow
    // rely on that to tell editors apart.
    for (int editor = 0; editor < int(std::size(kSideTextEditors)); ++editor) {
        if (kSideTextEditors[editor].window == inWhich)
            return editor;
    }
    return -1;
}

void RequestQuitSoon()
{
    // The quit runs through RunOnMainContext and asks with kAEAsk, so any other open windows can
    // still offer to save before the application ends.
    RunOnMainContext([] {
        if (LApplication* application = LApplication::GetApplication())
            application->PerformQuit(kAEAsk);
    });
}

} // namespace

// Failure is reported by throwing. kWindowNotOpenedErr means the user has already seen an alert,
// and OpenDocumentFile shows none for it. The unique name is fixed here, at the window's creation
// time.
CBrevantoWindow::CBrevantoWindow(const QString& inDocumentPath, EOpenedBy inOpenedBy)
    : LCommander(LApplication::GetApplication()), mUniqueName(UniqueNameNow()), mOpenedBy(inOpenedBy)
{
    if (!IsAddressBookAvailable()) {
        // Other windows may hold unsaved work: leave through the quit path, never from here.
        Presenter::Get().ShowAlert(AlertKind::stop, "Brevanto must quit because it can't connect to Contacts",
                                   "In System Preferences \"Security & Privacy\" (Privacy tab) please make sure you "
                                   "have granted Brevanto access to Contacts and try again.",
                                   AlertButtons::ok);
        RequestQuitSoon();
        throw LException(kWindowNotOpenedErr, "no address book");
    }
    ReadThrottleSettings();

    // A nib that cannot be opened throws before any window exists, so there is nothing to undo
    // yet.
    const OSStatus nibError = NibLoader::CreateNibReference(kNibName, mNib);
    if (nibError != noErr)
        throw LException(nibError, "the nib \"Brevanto\" cannot be opened");
    // A constructor that throws never runs its destructor. This catch therefore undoes what Build
    // may have done: the list entry and any loaded windows.
    try {
        Build(inDocumentPath);
    } catch (...) {
        gWindowList.Remove(this);
        DisposeWindows();
        throw;
    }
}

void CBrevantoWindow::Build(const QString& inDocumentPath)
{
    // The steps run in a fixed order. The window is loaded, set up and filled from the document
    // first. It is then placed before being added to gWindowList and shown by SelectWindow, so it
    // appears at its final position.
    CreateWindows();
    WindowRef main = GetMainWindow();
    if (!main)
        throw LException(err_NilPointer, "the window \"Mailer\" cannot be loaded");
    SetControlTitleWithCFString(Control(ControlRole::UniqueNameCaption), mUniqueName);
    SetUp();
    Load(inDocumentPath);
    WindowAttributes::SetWRefCon(main, this);
    StaggerOffOpenWindows(main);
    gWindowList.Append(this);
    SelectWindow();
    // The window as first shown: its height stays, its width is the least.
    mMinimumWidth = main->width();
    mFixedHeight = WindowAttributes::GetContentBounds(main).height();
    // The connections outlive nothing but the main window. The weak pointer expires when the
    // destructor resets mAlive, and mCleanedUp covers the time between Cleanup and destruction.
    WatchTyping(main, [this, alive = std::weak_ptr<bool>(mAlive)] {
        if (!alive.expired() && !mCleanedUp)
            UpdateModifiedMark();
    });
    ShowNoMeCardAlertIfNeeded();
    MissedSchedule::ReportIfMissed(*this);
    InstallMailingWindowDragHandlers(main);
    // Only LoadDocument sets mSendOnOpen, for a document opened by the user.
    if (mSendOnOpen)
        SendOnOpenWhenImported();
}

void CBrevantoWindow::SendOnOpenWhenImported()
{
    // Without a running import, the send starts at once. mUnattendedStart is true only for the
    // duration of that StartSending call.
    if (!mImporting) {
        mUnattendedStart = true;
        StartSending();
        mUnattendedStart = false;
        return;
    }
    // Sending before the import has ended would be refused ("An import is in progress.").
    auto* wait = new QTimer(GetMainWindow());
    // The timer is a child of the main window, so it is deleted with it. Each 50 ms tick does
    // nothing while the import runs; once it ends, the timer is released and the call repeats, now
    // taking the immediate branch.
    QObject::connect(wait, &QTimer::timeout, wait, [this, wait] {
        if (mImporting)
            return;
        wait->deleteLater();
        SendOnOpenWhenImported();
    });
    wait->start(50);
}

CBrevantoWindow::~CBrevantoWindow()
{
    // mAlive is reset first, so every handler and connected lambda holding its weak pointer
    // answers nothing while the windows are torn down.
    mAlive.reset();
    gWindowList.Remove(this);
    mThreads.clear();
    DisposeWindows();
}

// The main window and its drawer; the sheets, editors and context menus wait until they are first
// needed.
void CBrevantoWindow::CreateWindows()
{
    // The drawer is loaded in its Small variant when the main display is 600 pixels tall or less;
    // for example, a display 768 tall gets the regular drawer.
    mLargeDisplay = WindowAttributes::MainDisplaySize().height() > 600;
    mEditorsAreSheets = GetDisplayMessageEditorsWithSheets();
    // Only these two are built now, through Window; all other nib windows wait for their first
    // request.
    Window(ENibWindow::drawer);
    Window(ENibWindow::main);
}

MenuRef CBrevantoWindow::ContextMenu(MenuRef& ioMenu, const char* inName)
{
    // The menu is loaded from the nib once and cached in the caller's member; without a nib the
    // result stays null.
    if (!ioMenu && mNib)
        ioMenu = mNib->CreateMenu(QString::fromLatin1(inName));
    return ioMenu;
}

QString CBrevantoWindow::NibWindowName(ENibWindow inWhich) const
{
    // Examples: the drawer on a small display loads "AttachmentsSmall", and the preamble editor
    // loads "PreambleSheet" or "PreambleWindow" depending on the preference read at construction.
    const QString design = QString::fromLatin1(kDesigns[size_t(inWhich)]);
    if (inWhich == ENibWindow::drawer && !mLargeDisplay)
        return design + QStringLiteral("Small");
    if (EditorIndex(inWhich) >= 0)
        return design + (mEditorsAreSheets ? QStringLiteral("Sheet") : QStringLiteral("Window"));
    return design;
}

// Building a sheet the first time it is asked for changes nothing the window shows or holds, so
// even a const look-up may do it.
WindowRef CBrevantoWindow::Window(ENibWindow inWhich) const
{
    // A loaded window is returned from the cache. A window that has already failed, or any window
    // once the nib is gone, gives null without a new attempt, so each window is loaded at most
    // once.
    if (WindowRef built = mWindows[size_t(inWhich)])
        return built;
    if (mNibWindowTried[size_t(inWhich)] || !mNib)
        return nullptr;
    return const_cast<CBrevantoWindow*>(this)->BuildNibWindow(inWhich);
}

WindowRef CBrevantoWindow::BuildNibWindow(ENibWindow inWhich)
{
    // The flag is set before loading, so a failure is never retried and WhenBuilt stops queueing
    // steps for this window.
    mNibWindowTried[size_t(inWhich)] = true;
    WindowRef window = CreateNibWindow(inWhich, NibWindowName(inWhich));
    if (!window) {
        // Without the sheet its values are gone, as its controls are.
        mHeld.Release(kDesigns[size_t(inWhich)], [](ControlRole) { return ControlRef(); });
        return nullptr;
    }
    BindControls(inWhich);
    // After binding, the values held while the window did not exist are handed to its now-bound
    // controls by role.
    mHeld.Release(kDesigns[size_t(inWhich)], [this](ControlRole inRole) { return BuiltControl(inRole); });
    SetUpNibWindow(inWhich);
    // The queue is moved out before its steps run, so each step runs exactly once and the member
    // is left empty.
    for (const std::function<void()>& step : std::exchange(mWhenBuilt[size_t(inWhich)], {}))
        step();
    return window;
}

void CBrevantoWindow::WhenBuilt(ENibWindow inWhich, std::function<void()> inStep)
{
    // A step runs at once if the window exists, is queued if the window was never tried, and is
    // dropped if loading it has already failed.
    if (BuiltWindow(inWhich))
        inStep();
    else if (!mNibWindowTried[size_t(inWhich)])
        mWhenBuilt[size_t(inWhich)].push_back(std::move(inStep));
}

// A window that fails to load stays null and gets no handler; construction goes on.
WindowRef CBrevantoWindow::CreateNibWindow(ENibWindow inWhich, const QString& inName)
{
    // The slot is written even when the load fails, recording null for this window.
    WindowRef window = mNib->CreateWindow(inName);
    mWindows[size_t(inWhich)] = window;
    if (!window)
        return nullptr;
    WindowAttributes::SetWRefCon(window, this);
    InstallWindowHandler(inWhich);
    return window;
}

// The handler outlives neither the object nor its Cleanup: a window disposed of while it still
// delivers the event that closed it answers "not handled" from then on.
void CBrevantoWindow::InstallWindowHandler(ENibWindow inWhich)
{
    // The handler captures a weak copy of mAlive, so once the object is destroyed it answers "not
    // handled" without touching this.
    std::weak_ptr<bool> alive = mAlive;
    WindowEvents::InstallWindowEventHandler(Window(inWhich), [this, inWhich, alive](WindowEvent& ioEvent) {
        if (alive.expired())
            return OSStatus(eventNotHandledErr);
        return DispatchWindowEvent(inWhich, ioEvent);
    });
}

OSStatus CBrevantoWindow::DispatchWindowEvent(ENibWindow inWhich, WindowEvent& ioEvent)
{
    if (mCleanedUp)
        return eventNotHandledErr;
    // The handler is chosen through the pointer-to-member table, indexed by the window the event
    // came from.
    const OSStatus result = (this->*kHandlers[size_t(inWhich)])(ioEvent);
    // The progress sheet and the no-me-card alert always let the default run as well.
    if (inWhich == ENibWindow::progress || inWhich == ENibWindow::noMeCard)
        return eventNotHandledErr;
    return result;
}

// Every control of the control map, found in the window drawn from its design.
void CBrevantoWindow::BindControls(ENibWindow inWhich)
{
    WindowRef window = BuiltWindow(inWhich);
    // The design is looked up from the name of the nib window actually loaded, so a variant such
    // as the Small drawer binds against its own entries.
    const QString design = ControlMap::DesignOf(ControlLookup::NibWindowName(window));
    const std::vector<const ControlMapEntry*> entries = ControlMap::EntriesOf(design);
    std::vector<ControlID> ids;
    ids.reserve(entries.size());
    for (const ControlMapEntry* entry : entries)
        ids.push_back(ControlID{entry->signature, entry->number});
    // FindControls answers one reference per id, in the same order. A control not found leaves its
    // role unmapped rather than mapped to null.
    const std::vector<ControlRef> controls = ControlLookup::FindControls(window, ids);
    for (size_t index = 0; index < entries.size(); ++index) {
        if (controls[index])
            mControls[entries[index]->role] = controls[index];
    }
}

// This looks only among bound controls and never builds a window, unlike Control.
ControlRef CBrevantoWindow::BuiltControl(ControlRole inRole) const
{
    const auto found = mControls.find(inRole);
    return found == mControls.end() ? nullptr : found->second;
}

QString CBrevantoWindow::FieldText(ControlRole inRole) const
{
    // While a role's window is not built, its text lives in mHeld, so reading it does not force
    // the window to load.
    return mHeld.Holds(inRole) ? mHeld.Text(inRole) : GetControlText(Control(inRole));
}

void CBrevantoWindow::SetFieldText(ControlRole inRole, const QString& inText)
{
    if (mHeld.Holds(inRole))
        mHeld.SetText(inRole, inText);
    else
        SetControlText(Control(inRole), inText);
}

SInt32 CBrevantoWindow::ControlValue(ControlRole inRole) const
{
    return mHeld.Holds(inRole) ? mHeld.Value(inRole) : GetControl32BitValue(Control(inRole));
}

void CBrevantoWindow::SetControlValue(ControlRole inRole, SInt32 inValue)
{
    if (mHeld.Holds(inRole))
        mHeld.SetValue(inRole, inValue);
    else
        SetControl32BitValue(Control(inRole), inValue);
}

// An unbound role leads to loading its window. Null comes back if the role belongs to no known
// window, if the window is already built without that control, or if loading it fails. Example:
// the first Control(RepeatCountField) loads the schedule sheet and then finds the field there.
ControlRef CBrevantoWindow::Control(ControlRole inRole) const
{
    if (ControlRef control = BuiltControl(inRole))
        return control;
    const std::optional<ENibWindow> which = WindowOfRole(inRole);
    if (!which || BuiltWindow(*which) || !Window(*which))
        return nullptr;
    return BuiltControl(inRole);
}

void CBrevantoWindow::SetUp()
{
    WindowRef main = GetMainWindow();
    // The drawer is attached to the main window before anything else, in case it was loaded.
    if (WindowRef drawer = Window(ENibWindow::drawer))
        Drawer::SetDrawerParent(drawer, main);
    InstallControlHandlers();

    FillCharsetPopup();
    // The charset popup is filled and hidden; the priority popup and its label are shown only when
    // the preference asks for them.
    HideControl(Control(ControlRole::CharsetPopup));
    const bool showPriority = GetShowPriorityCheckbox();
    SetControlVisibility(Control(ControlRole::PriorityPopup), showPriority, false);
    SetControlVisibility(Control(ControlRole::PriorityLabel), showPriority, false);

    SetUpIcons();
    ResolveSender();
    RefreshGroupsPopup();
    RebuildMyAddressesMenu();
    // The two flags start from the checkboxes as loaded from the nib.
    mUseOrganization = GetControl32BitValue(Control(ControlRole::UseOrganizationCheckBox)) == 1;
    mImageHTML = GetControl32BitValue(Control(ControlRole::ImageHTMLCheckBox)) == 1;

    if (WindowRef drawer = Window(ENibWindow::drawer))
        Drawer::SetDrawerOffsets(drawer, 16, 16);
    SetUpEditors();
    // Every column but the first may grow without bound.
    if (auto* browser = qobject_cast<DataBrowser*>(Control(ControlRole::AttachmentsList))) {
        const std::vector<DataBrowserPropertyID> columns = browser->ColumnOrder();
        // Starting at index 1 leaves the first column's limits as the nib set them; every other
        // column may range from 0 to 65535 pixels.
        for (size_t index = 1; index < columns.size(); ++index)
            browser->SetColumnWidthLimits(columns[index], 0, 65535);
    }
    // The schedule values are read through FieldText and ControlValue, which answer from held
    // values without loading the schedule sheet.
    ReadScheduleControls();

    RefreshAttachmentsList();
    RefreshDeliveredList(0);
    InstallListCallbacks(ControlRole::AttachmentsList);

    // Focus goes to the source field. The mark is then cleared so the set-up itself does not count
    // as a change.
    SetKeyboardFocus(main, Control(ControlRole::SourceField));
    WindowAttributes::SetWindowModified(main, false);

    UpdateViewButton();
    SelectRecipientsTab(mRecipientsTab);
    SelectSenderTab(mSenderTab);
    UpdateSenderCaption(true);
    GetControlBounds(Control(ControlRole::ScheduleTimeCaption), &mMainScheduleIconBounds);
}

void CBrevantoWindow::SetUpNibWindow(ENibWindow inWhich)
{
    // Runs once per nib window, at its first load, after its controls are bound and its held
    // values applied.
    switch (inWhich) {
    case ENibWindow::recipients:
        SetUpRecipientsSheet();
        break;
    case ENibWindow::schedule:
        for (ControlRole role : {ControlRole::RepeatCountField, ControlRole::WakeSecondsField})
            SetControlKeyFilter(Control(role), DigitsOnlyKeyFilter);
        EnableScheduleFields();
        break;
    case ENibWindow::addRecipient:
    case ENibWindow::otherOptions:
        InstallMailingWindowDragHandlers(BuiltWindow(inWhich));
        // The add-recipient and other-options sheets each get the picker icon on their own button.
        SetControlIcon(Control(inWhich == ENibWindow::addRecipient ? ControlRole::AddPeoplePickerButton
                                                                   : ControlRole::OptionsPeoplePickerButton),
                       IconAsNamed(QStringLiteral(":/PeoplePicker.png")));
        break;
    case ENibWindow::serverSettings:
        for (ControlRole role : {ControlRole::TestPortButton, ControlRole::ImportMailServersButton}) {
            ShowControl(Control(role));
            EnableControl(Control(role));
        }
        for (ControlRole role : {ControlRole::PortField, ControlRole::PopPeriodField})
            SetControlKeyFilter(Control(role), DigitsOnlyKeyFilter);
        // As the values held until now choose them (and again whenever the sheet opens).
        ShowServerAuthenticationControls();
        break;
    case ENibWindow::progress:
        SetUpProgressSheet();
        break;
    default:
        if (const int editor = EditorIndex(inWhich); editor >= 0)
            SetUpEditor(editor);
        break;
    }
    // This runs last, so the size the window has after set-up becomes its minimum.
    KeepMinimumSize(inWhich);
}

void CBrevantoWindow::SetUpRecipientsSheet()
{
    if (ControlRef search = Control(ControlRole::RecipientsSearchField)) {
        // Return is filtered out of the search field. Its accepted text goes to
        // HandleFindFieldEvent, and the event still continues to the default handling.
        SetControlKeyFilter(search, RejectReturnKey);
        ControlHandlers::InstallControlEventHandler(search, {ControlEventKind::textAccepted},
                                                    [this](ControlEvent& ioEvent) {
                                                        HandleFindFieldEvent(ioEvent);
                                                        return OSStatus(eventNotHandledErr);
                                                    });
        // Item 2 is checked to match mSelectedSearchField, so the two must change together. Items
        // 1 to 3 carry the commands 'fnme', 'lnme' and 'mail'.
        SetPopupItemMark(search, 2, true);
        const CommandT commands[] = {'fnme', 'lnme', 'mail'};
        for (SInt32 item = 1; item <= 3; ++item)
            SetPopupItemCommand(search, item, commands[item - 1]);
        mSelectedSearchField = 2;
    }
    // Every column but the last may grow without bound.
    if (auto* browser = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList))) {
        const std::vector<DataBrowserPropertyID> columns = browser->ColumnOrder();
        // The condition index + 1 < size never underflows on an empty column list, and it leaves
        // the last column's limits as they were.
        for (size_t index = 0; index + 1 < columns.size(); ++index)
            browser->SetColumnWidthLimits(columns[index], 0, 65535);
    }
    InstallListCallbacks(ControlRole::RecipientsList);
    RefreshRecipientsList();
    UpdateSelectionCountText();
}

void CBrevantoWindow::SetUpProgressSheet()
{
    // The summary captions start empty until a run fills them.
    for (ControlRole role : {ControlRole::SummaryDocumentCaption, ControlRole::SummarySubjectCaption,
                             ControlRole::SummaryServerCaption, ControlRole::SummaryMonitorCaption})
        SetControlTitleWithCFString(Control(role), QString());
    if (auto* pane = qobject_cast<UserPane*>(Control(ControlRole::SimulateIconPane)))
        pane->SetDrawProc([](UserPane* inPane, QPainter& ioPainter) { DrawIconUserPane(inPane, ioPainter); });
    InstallListCallbacks(ControlRole::DeliveredList);
    RefreshDeliveredList(0);
    GetControlBounds(Control(ControlRole::ProgressScheduleCaption), &mProgressScheduleIconBounds);
}

void CBrevantoWindow::SetUpIcons()
{
    // The sheets' people pickers get theirs when the sheets are built.
    SetControlIcon(Control(ControlRole::PeoplePickerButton), IconAsNamed(QStringLiteral(":/PeoplePicker.png")));
    QIcon contacts;
    // The Contacts icon is set only if its lookup returns noErr; otherwise the button keeps the
    // icon from the nib.
    if (GetApplicationIconByName(QStringLiteral("Contacts"), &contacts) == noErr)
        SetControlIcon(Control(ControlRole::ContactsButton), contacts);
    SetControlIcon(Control(ControlRole::EditMyCardButton), IconAsNamed(QStringLiteral(":/OpenMeCard.png")));
    SetControlIcon(Control(ControlRole::AttachmentsButton), IconAsNamed(QStringLiteral(":/PaperClip.png")));
    SetControlIcon(Control(ControlRole::OtherOptionsButton), IconAsNamed(QStringLiteral(":/OtherOptions.png")));
    SetControlIcon(Control(ControlRole::ServerSettingsButton), IconAsNamed(QStringLiteral(":/ServerSettings.png")));
    QIcon mailApplication;
    if (auto* well = qobject_cast<IconWell*>(Control(ControlRole::MailAppIconWell));
        well && GetMailApplicationIcon(&mailApplication) == noErr)
        well->SetIcon(mailApplication);
}

void CBrevantoWindow::InstallControlHandlers()
{
    InstallImportPanelHandlers();
    if (ControlRef field = Control(ControlRole::SourceField)) {
        // Return in the source field normalizes the address, updates the View button and shows the
        // site's icon in the site well.
        ControlHandlers::InstallControlEventHandler(field, {ControlEventKind::textAccepted}, [this](ControlEvent&) {
            NormalizeURL();
            UpdateViewButton();
            if (auto* well = qobject_cast<IconWell*>(Control(ControlRole::SiteIconWell)))
                well->SetIcon(GetSiteIcon(mWebPageURL));
            return OSStatus(noErr);
        });
        // Leaving the field completes its address (Return does too, above).
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, alive = std::weak_ptr<bool>(mAlive)] {
                if (!alive.expired() && !mCleanedUp)
                    NormalizeURL();
            });
    }
    if (ControlRef well = Control(ControlRole::BrowserIconWell)) {
        ControlHandlers::InstallControlEventHandler(well, {ControlEventKind::click}, [this](ControlEvent&) {
            ViewMessageSource();
            return OSStatus(noErr);
        });
    }
    if (ControlRef well = Control(ControlRole::MailAppIconWell)) {
        ControlHandlers::InstallControlEventHandler(well, {ControlEventKind::click}, [this](ControlEvent&) {
            OpenMailApplication();
            return OSStatus(noErr);
        });
    }
    if (ControlRef tabs = Control(ControlRole::RecipientsTabs)) {
        ControlHandlers::InstallControlEventHandler(tabs, {ControlEventKind::hit},
                                                    [this](ControlEvent& ioEvent) { return RecipientsTabHit(ioEvent); });
        HelpTags::SetHelpTagCallback(tabs, &CBrevantoWindow::RecipientsTabHelp);
    }
    if (ControlRef tabs = Control(ControlRole::SenderTabs)) {
        ControlHandlers::InstallControlEventHandler(tabs, {ControlEventKind::hit},
                                                    [this](ControlEvent& ioEvent) { return SenderTabHit(ioEvent); });
        HelpTags::SetHelpTagCallback(tabs, &CBrevantoWindow::SenderTabHelp);
    }
}

// Spelling is asked about once, with the window; each editor hides its Spelling button when
// it is built. The user hears at once that the editors will have none.
void CBrevantoWindow::SetUpEditors()
{
    // The check is made once per window. When spelling is unavailable there is one beep per
    // side-text editor, heard at once rather than when an editor opens.
    mSpellingAvailable = IsSpellCheckingAvailable();
    if (!mSpellingAvailable) {
        for (size_t editor = 0; editor < std::size(kSideTextEditors); ++editor)
            Presenter::Get().Beep();
    }
}

void CBrevantoWindow::SetUpEditor(int inEditor)
{
    // The buttons are listed in kSideTextEditors order, because inEditor indexes both.
    const ControlRole spellingButtons[] = {ControlRole::PlainTextAlternativeSpellingButton,
                                           ControlRole::PreambleSpellingButton, ControlRole::EpilogueSpellingButton};
    AttachTextPane(Control(kSideTextEditors[inEditor].pane));
    if (!mSpellingAvailable)
        HideControl(Control(spellingButtons[inEditor]));
    InstallSpellingMenu(inEditor);
    TitleEditor(inEditor);
}

void CBrevantoWindow::ReadScheduleControls()
{
    // toLong gives 0 for empty or non-numeric text, so an empty field reads as 0.
    mRepeatCount = SInt32(FieldText(ControlRole::RepeatCountField).toLong());
    mWakeBeforeSeconds = SInt32(FieldText(ControlRole::WakeSecondsField).toLong());
    mRepeatUnit = SInt16(ControlValue(ControlRole::RepeatUnitsPopup));
}

// The size each resizable window opens with is its smallest; two sheets grow only in width.
void CBrevantoWindow::KeepMinimumSize(ENibWindow inWhich)
{
    WindowRef window = BuiltWindow(inWhich);
    switch (inWhich) {
    case ENibWindow::recipients:
    case ENibWindow::plainTextAlternative:
    case ENibWindow::preamble:
    case ENibWindow::epilogue:
    case ENibWindow::progress:
        // The opening size becomes the minimum and there is no maximum. Example: a recipients
        // sheet opened at 500 by 400 can grow freely but not shrink below that.
        WindowAttributes::SetWindowResizeLimits(window, window->size(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        break;
    case ENibWindow::otherOptions:
    case ENibWindow::serverSettings:
        // These two keep their opening height as both minimum and maximum, and may widen up to
        // kMaximumSheetWidth.
        WindowAttributes::SetWindowResizeLimits(window, window->size(), QSize(kMaximumSheetWidth, window->size().height()));
        break;
    default:
        break;
    }
}

void CBrevantoWindow::Load(const QString& inDocumentPath)
{
    // A path that is not a text file is read as a mailing document. A text file is imported into a
    // new, unsaved window set up from the defaults, and an empty path gives that window with no
    // import.
    if (!inDocumentPath.isEmpty() && !IsTextFile(inDocumentPath)) {
        LoadDocument(inDocumentPath);
        UpdateSavedState();
        return;
    }
    // The window has no file: saving it asks for one, and Auto-Save refuses until one is chosen.
    mDocumentPath.clear();
    ApplyWindowDefaults();
    if (!inDocumentPath.isEmpty())
        StartFileImport(inDocumentPath, false, true);
    UpdateSavedState();
}

// An unreadable or unparsable document opens no window: the user is told which file.
void CBrevantoWindow::LoadDocument(const QString& inDocumentPath)
{
    CFPropertyList dictionary;
    QString reason;
    DocumentTrustMark::Check mark;
    // The trust mark reads the raw bytes through this callback while the document is parsed. Holds
    // then tells whether the mark matches the dictionary.
    if (!ReadDocumentDictionary(inDocumentPath, &dictionary, &reason,
                                [&mark](QByteArrayView inBytes, const std::function<void(qsizetype)>& inReadTo) {
                                    mark.Read(inBytes, inReadTo);
                                })) {
        Presenter::Get().ShowAlert(AlertKind::stop,
                                   QStringLiteral("The document \"%1\" could not be opened.")
                                       .arg(QFileInfo(inDocumentPath).fileName()),
                                   QStringLiteral("The file %1 could not be read as a Brevanto mailing. %2")
                                       .arg(inDocumentPath, reason),
                                   AlertButtons::ok);
        // The alert has already named the file, so the exception carries kWindowNotOpenedErr and
        // OpenDocumentFile adds no second alert.
        throw LException(kWindowNotOpenedErr, "unreadable document");
    }
    mDocumentPath = QFileInfo(inDocumentPath).absoluteFilePath();
    // A document whose mark does not hold is treated as received rather than the user's own, and
    // the user is told about the key problem.
    mReceivedGuard.SetReceived(!mark.Holds(dictionary));
    if (!mReceivedGuard.IsOwn())
        ReceivedMailingGuard::TellKeyTrouble(GetMainWindow(), mark.CarriesMark());
    ReadDocument(std::move(dictionary));
    FSRef ref;
    // The document is added to the recent items only when the environment has a recent-items list
    // and the path resolves to a file reference.
    if (gEnvironment && gEnvironment->recentItems && FSPathMakeRef(mDocumentPath, &ref) == noErr)
        gEnvironment->recentItems->AddItem(ref);
    WindowAttributes::SetWindowFilePath(GetMainWindow(), mDocumentPath);
    SetEditorTitles();
    // The workspace restore reopens documents at every launch: only an explicit open sends.
    mSendOnOpen = mDocumentPath.contains(QLatin1String("SendOnOpen")) && mOpenedBy == EOpenedBy::user;
}

void CBrevantoWindow::ShowNoMeCardAlertIfNeeded()
{
    // No alert is shown when a Me card exists or when the stored setting is 0; the setting
    // defaults to 1.
    if (mHasMeCard || ReadNumber(kShowNoMeCardAlertKey, 1) == 0)
        return;
    WindowRef alert = Window(ENibWindow::noMeCard);
    // The alert sheet is loaded on demand; if it fails to load, nothing is shown.
    if (!alert)
        return;
    Presenter::Get().Beep();
    SheetController::ShowSheetWindow(alert, GetMainWindow());
}

void CBrevantoWindow::SelectWindow()
{
    WindowRef main = GetMainWindow();
    if (!main)
        return;
    // The window is shown, raised and activated before it becomes the commander target, so menu
    // commands go to it.
    main->show();
    main->raise();
    main->activateWindow();
    LCommander::SetTarget(this);
}

CBrevantoWindow* CBrevantoWindow::FindWindowForFile(const QString& inPath)
{
    FSRef wanted;
    // Files are compared by file reference, not by path text, so two spellings of the same file
    // match. Windows without a document path are skipped, and the first match wins.
    if (FSPathMakeRef(inPath, &wanted) != noErr)
        return nullptr;
    gWindowList.Rewind();
    while (CBrevantoWindow** window = gWindowList.Next()) {
        FSRef ref;
        if (!(*window)->mDocumentPath.isEmpty() && FSPathMakeRef((*window)->mDocumentPath, &ref) == noErr &&
            FSCompareFSRefs(ref, wanted) == noErr)
            return *window;
    }
    return nullptr;
}

CBrevantoWindow* CBrevantoWindow::OpenDocumentFile(const QString& inPath, EOpenedBy inOpenedBy)
{
    // A document already open is brought to the front instead of being opened a second time.
    if (CBrevantoWindow* open = FindWindowForFile(inPath)) {
        open->SelectWindow();
        return open;
    }
    try {
        // The DocumentOpening object lives for the whole construction and ends when it returns or
        // throws.
        const DocumentOpening opening(inPath);
        return new CBrevantoWindow(inPath, inOpenedBy);
    } catch (const LException& error) {
        // Only LException is caught; other exception types pass on to the caller. A
        // kWindowNotOpenedErr failure was already shown to the user, so only other codes get an
        // alert here.
        if (error.GetErrorCode() != kWindowNotOpenedErr)
            Presenter::Get().ShowAlert(AlertKind::stop, QStringLiteral("A mailing window could not be opened."),
                                       QString::fromStdString(error.what()), AlertButtons::ok);
    }
    return nullptr;
}

void CBrevantoWindow::AdoptThread(CThread* inThread)
{
    // A null thread is ignored. Adopted threads are stopped and waited for when the window is
    // cleaned up.
    if (inThread)
        mThreads.push_back(inThread);
}

Boolean CBrevantoWindow::IsScheduledLater() const
{
    // A scheduled time of 0 means no schedule, and a time already past is not "later".
    return mScheduledTime != 0 && mScheduledTime > Clock::Now();
}

Boolean CBrevantoWindow::AttemptQuitSelf(SInt32) { return ConfirmQuit(); }

Boolean CBrevantoWindow::ObeyCommand(CommandT inCommand, void* ioParam)
{
    // The handlers are tried in a fixed order, and the first one that returns true ends the
    // search. Commands they all decline go to LCommander.
    if (ObeyDocumentCommand(inCommand, ioParam))
        return true;
    if (ObeyMenuCommand(inCommand))
        return true;
    if (ObeySourceCommand(inCommand, ioParam))
        return true;
    if (ObeyEditCommand(inCommand, ioParam))
        return true;
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void CBrevantoWindow::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, QString& outName)
{
    // Status checks use the same order as ObeyCommand, so the handler asked about a command's
    // status is the one that would obey it.
    if (FindDocumentCommandStatus(inCommand, outEnabled))
        return;
    if (FindMailingCommandStatus(inCommand, outEnabled))
        return;
    if (FindSourceCommandStatus(inCommand, outEnabled))
        return;
    if (FindEditCommandStatus(inCommand, outEnabled))
        return;
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}
