// The mailing window's own commands: what its buttons, popups and pull-downs (and the Mailing
// menu's items, through the commander chain) ask of it, the close checks, the live resize that
// keeps the window's height, and the modified mark brought up to date after every command.
//
// Commands that change the recipients the send engine walks by index are refused while a
// mailing or a preview runs. GUI thread only; nothing here throws.
#include "CBrevantoWindow.h"

#include "CFileImporterThread.h"
#include "ContactsFolder.h"
#include "ContactsStore.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "Drawer.h"
#include "HelpLinks.h"
#include "Launcher.h"
#include "MenuBar.h"
#include "PreferenceGetters.h"
#include "Presenter.h"
#include "SheetController.h"
#include "ToolboxCommands.h"
#include "WindowAttributes.h"
#include "WindowEvents.h"
#include "AddressBookAccess.h"

#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

namespace {

// Each command event of the main window goes through HandleWindowEvent to ObeyMailingCommand,
// while menu commands arrive through ObeyMenuCommand from the commander chain. Either path
// refreshes the modified mark afterwards, but only if the command did not end in Cleanup
// (mCleanedUp), because by then the main window is gone. The guard helpers RefuseWhileSending and
// RefuseAutoSaveWithoutFile show an alert sheet and return true. Callers then report the command
// as handled while doing nothing else. The event handlers return noErr to stop the default
// handling and eventNotHandledErr to let it run as well.
constexpr DataBrowserPropertyID kEmailColumn = 'mail';

// The title of the recipients list's address column for the address type popup's item command;
// null for any other command (the title stays).
QString EmailColumnTitle(CommandT inAddressType)
{
    // Returns a null QString, not merely an empty one, for any other code.
    // ShowAddressBookRecipients tests isNull and keeps the current column title in that case.
    switch (inAddressType) {
    case 'ALL ': return QStringLiteral("All Email");
    case 'DIST': return QStringLiteral("Distribution Email");
    case 'HOME': return QStringLiteral("Home Email");
    case 'OTHE': return QStringLiteral("Other Email");
    case 'PRIM': return QStringLiteral("Primary Email");
    case 'WORK': return QStringLiteral("Work Email");
    default: return QString();
    }
}

// The page name is resolved against the help folder by HelpFolderURL and opened through the
// current Launcher.
void OpenHelpPage(const char* inPage) { Launcher::Current().Open(HelpFolderURL(QLatin1String(inPage))); }

// The Mailing menu's items that open one of the window's pull-downs.
ControlRole PullDownOfMenuCommand(CommandT inCommand)
{
    // ObeyMailingCommand calls this only for 'IPRT', 'LoaF', 'Imfl' and 'SMET', so the default
    // branch is reached only by 'SMET'.
    switch (inCommand) {
    case 'IPRT': return ControlRole::ImportPullDown;
    case 'LoaF': return ControlRole::MessageSourcePullDown;
    case 'Imfl': return ControlRole::ImportActionsPullDown;
    default: return ControlRole::SenderPullDown; // 'SMET'
    }
}

} // namespace

// Most cases do their work and still answer eventNotHandledErr, so the default window behaviour
// (activation, clicks, keys) goes on. Only commands, close and live resize can stop it.
OSStatus CBrevantoWindow::HandleWindowEvent(WindowEvent& ioEvent)
{
    switch (ioEvent.kind) {
    case WindowEventKind::commandProcess: {
        // A command such as 'CNCL' may run Cleanup, which disposes of the main window. The mark is
        // therefore refreshed only while the window still exists. An unknown command returns
        // eventNotHandledErr so it travels further.
        const Boolean obeyed = ObeyMailingCommand(ioEvent.command, nullptr);
        if (!mCleanedUp)
            UpdateModifiedMark();
        return obeyed ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }
    case WindowEventKind::close:
        // CloseRequested answers noErr to keep the window open (an alert or save sheet is shown
        // instead). It answers eventNotHandledErr after Cleanup so that the default close goes
        // ahead.
        return CloseRequested();
    case WindowEventKind::boundsChanging:
        return ConstrainLiveResize(ioEvent);
    case WindowEventKind::boundsChanged:
        // The attachments list recomputes its geometry once the window has its new size.
        if (auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::AttachmentsList)))
            list->updateGeometry();
        return eventNotHandledErr;
    case WindowEventKind::activated:
        // The activated window becomes the commander target, so menu commands and their status
        // checks reach this window first.
        LCommander::SetTarget(this);
        return eventNotHandledErr;
    case WindowEventKind::rawKeyDown:
        // Tab moves between fields, which is when an edit is committed, so the mark is refreshed
        // then.
        if (ioEvent.key == Qt::Key_Tab)
            UpdateModifiedMark();
        return eventNotHandledErr;
    case WindowEventKind::mouseDown:
        UpdateModifiedMark();
        return eventNotHandledErr;
    case WindowEventKind::fontSelection:
        // A font choice gets a beep here; the default handling still runs after it.
        Presenter::Get().Beep();
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

// Menu commands reach the window through the commander chain. The File menu's 'IPRT' stays the
// application's (a new mailing importing a file).
Boolean CBrevantoWindow::ObeyMenuCommand(CommandT inCommand)
{
    // 'IPRT' is turned down before ObeyMailingCommand sees it (which would pop up the import
    // pull-down). The false result lets ObeyCommand pass it on, and finally to the application.
    if (inCommand == 'IPRT' || !ObeyMailingCommand(inCommand, nullptr))
        return false;
    if (!mCleanedUp)
        UpdateModifiedMark();
    return true;
}

// These five are always reported enabled. Any other command returns false, so the next status
// finder in FindCommandStatus decides it.
Boolean CBrevantoWindow::FindMailingCommandStatus(CommandT inCommand, Boolean& outEnabled)
{
    switch (inCommand) {
    case 'SEND':
    case 'SCHD':
    case 'LoaF':
    case 'Imfl':
    case 'SMET':
        outEnabled = true;
        return true;
    default:
        return false;
    }
}

// Returns true for every command it knows, even when a guard refused it, and false for any other
// code so the caller tries other handlers. The parameter is not used.
Boolean CBrevantoWindow::ObeyMailingCommand(CommandT inCommand, void*)
{
    switch (inCommand) {
    case 'SEND':
        // With Auto-Save on and no file, the alert stands in for the send. The command still
        // counts as handled.
        if (RefuseAutoSaveWithoutFile(QStringLiteral("Please save this mailing first."),
                                      QStringLiteral("Auto-Save is turned on but there is no file to save to. Please "
                                                     "save to a file and then press Send again. (You can turn "
                                                     "Auto-Save off in Preferences.)")))
            return true;
        // Starting a send may itself close the window, so the window defaults are written only if
        // Cleanup has not run.
        StartSending();
        if (!mCleanedUp)
            SaveWindowDefaults();
        return true;
    case 'SCHD':
        OpenScheduleIfAllowed();
        return true;
    case 'PRVW':
        // While a mailing is being sent, the same command sets the abort flag instead of
        // previewing. The send engine checks this flag and ends the run.
        if (IsSending())
            mRun.abortSend = 1;
        else
            Preview();
        return true;
    case 'SRCE':
        GenerateRawSource();
        return true;
    case 'goRP':
        ShowProgressSummary();
        return true;
    case 'SAVE':
        // The window's Save button does what File > Save does (Save As for a window without a file).
        return ObeyDocumentCommand(cmd_Save, nullptr);
    case 'HELP':
        OpenHelpPage("Mailer.html");
        return true;
    case 'RCPT':
        ShowAddressBookRecipients();
        return true;
    case 'SIRT':
        ShowImportedRecipients();
        return true;
    case 'RTYP':
        // The address type decides which address each person has, so the recipient list would
        // change under a running send or preview.
        if (RefuseWhileSending())
            return true;
        ResolveSender();
        // Another address type may give another person an address: flags from the defaults.
        mABSendFlags.reset();
        // The address book recipients are rebuilt with the new type; the flags were cleared just
        // before so they come from the defaults again.
        RebuildABRecipients(false);
        return true;
    case 'STYP':
        ResolveSender();
        return true;
    case 'GRUP':
        if (!RefuseWhileSending())
            ApplyGroupSelection();
        return true;
    case 'UORG':
        // The checkbox has already toggled when its command arrives, so the field follows the
        // control's new value.
        mUseOrganization = GetControl32BitValue(Control(ControlRole::UseOrganizationCheckBox)) != 0;
        UpdateSenderCaption(true);
        return true;
    case 'IMaG':
        mImageHTML = GetControl32BitValue(Control(ControlRole::ImageHTMLCheckBox)) != 0;
        return true;
    case 'VIEW':
        ViewMessageSource();
        return true;
    case 'WEB ':
        LoadFrontBrowserURL();
        return true;
    case 'FILE':
        ChooseMessageFile();
        return true;
    case 'MaiL':
        LoadMailMessageSource();
        return true;
    case 'MaRe':
        if (!RefuseWhileSending())
            ImportFromMail(true);
        return true;
    case 'MaSe':
        if (!RefuseWhileSending())
            ImportFromMail(false);
        return true;
    case 'QUIK':
        ShowPreambleEditor();
        return true;
    case 'EPIL':
        ShowEpilogueEditor();
        return true;
    case 'PTA ':
        ShowPlainTextAlternativeEditor();
        return true;
    case 'OPTS':
        ShowSheet(ENibWindow::otherOptions);
        return true;
    case 'SSeT':
        ShowSheet(ENibWindow::serverSettings);
        return true;
    case 'ENTO':
        ShowSheet(ENibWindow::entourageGroup);
        return true;
    case 'RMVe':
        ShowSheet(ENibWindow::removeImport);
        return true;
    case 'IFIL':
        if (RefuseWhileSending())
            return true;
        // An import file that still exists leads to the append-or-replace sheet. An empty path, or
        // one that no longer names a file, opens the file chooser instead.
        if (!mImportPath.isEmpty() && QFileInfo(mImportPath).isFile())
            ShowSheet(ENibWindow::appendOrReplace);
        else
            ChooseImportFile(true);
        return true;
    case 'uPFt':
        // The remembered import file is imported again, adding to a group when the checkbox is on.
        // Without a remembered path nothing happens.
        if (!RefuseWhileSending() && !mImportPath.isEmpty())
            StartFileImport(mImportPath, GetControl32BitValue(Control(ControlRole::AddToGroupCheckBox)) != 0, true);
        return true;
    case 'SHOW':
        RevealImportFile();
        return true;
    case 'SipT':
        // The cancel request goes to the importer class as a whole, not to one thread object.
        CFileImporterThread::RequestCancel();
        return true;
    case 'IPRT':
    case 'LoaF':
    case 'Imfl':
    case 'SMET':
        // Menu items and window controls share this path, so a menu item opens the same pull-down
        // the user could click.
        PopUpPullDown(PullDownOfMenuCommand(inCommand));
        return true;
    case 'MEBK':
        OpenMyCard();
        return true;
    case 'BOOK':
        Launcher::Current().Open(ContactsFolder::Path());
        return true;
    case 'PPIK':
        // Answered true so that no later handler takes this command.
        return true; // there is no people picker on this system
    case 'TGGL':
        if (WindowRef drawer = Window(ENibWindow::drawer))
            Drawer::ToggleDrawer(drawer);
        return true;
    case 'mm  ':
        Presenter::Get().Beep();
        return true;
    case 'CNCL':
        // Cancel goes through AttemptClose rather than Cleanup, so the close checks still apply.
        AttemptClose();
        return true;
    default:
        return false;
    }
}

// Without a main window (after Cleanup or a failed build) nothing is marked.
void CBrevantoWindow::UpdateModifiedMark()
{
    if (WindowRef main = GetMainWindow())
        WindowAttributes::SetWindowModified(main, IsModified());
}

// A preview walks the recipients the same way a send does, so it also blocks recipient changes. A
// true result means the alert has been shown.
Boolean CBrevantoWindow::RefuseWhileSending()
{
    if (!IsSending() && !mPreviewing)
        return false;
    ShowAlertSheet(QStringLiteral("A mailing is in progress."),
                   QStringLiteral("The recipients can not be changed while mail is being sent."));
    return true;
}

// Only the case of Auto-Save on with no document path is refused. A document with a file, or
// Auto-Save off, passes.
Boolean CBrevantoWindow::RefuseAutoSaveWithoutFile(const QString& inMessage, const QString& inExplanation)
{
    if (!GetAutoSave() || !mDocumentPath.isEmpty())
        return false;
    ShowAlertSheet(inMessage, inExplanation);
    return true;
}

void CBrevantoWindow::OpenScheduleIfAllowed()
{
    if (RefuseAutoSaveWithoutFile(QStringLiteral("Please save this mailing."),
                                  QStringLiteral("You have turned on the Auto-Save feature but there is no file to "
                                                 "save to. Please save to a file and then schedule the mailing "
                                                 "again.")))
        return;
    // Scheduling also needs the preference that restores the selected recipients after an
    // error-free run. Without it, an alert explains where to turn it on.
    if (!GetResetRecipients()) {
        ShowAlertSheet(QStringLiteral("Restoring selected recipients if no errors occur is off."),
                       QStringLiteral("Please go to the Logs pane of the Preferences window and turn this feature "
                                      "on. Then schedule the mailing again."));
        return;
    }
    ShowScheduleSheet();
}

void CBrevantoWindow::ShowSheet(ENibWindow inWhich)
{
    // Window builds the sheet on first request. Nothing is shown if the sheet or the main window
    // could not be loaded.
    if (WindowRef sheet = Window(inWhich); sheet && GetMainWindow())
        SheetController::ShowSheetWindow(sheet, GetMainWindow());
}

void CBrevantoWindow::ShowAddressBookRecipients()
{
    // The list is refreshed before the sheet opens. The address column is then titled from the
    // address type popup's selected item; for example, an item whose command is 'WORK' gives "Work
    // Email".
    RefreshRecipientsList();
    ControlRef addressType = Control(ControlRole::AddressTypePopup);
    const QString title = EmailColumnTitle(GetPopupItemCommand(addressType, GetControl32BitValue(addressType)));
    if (auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList)); list && !title.isNull())
        list->SetColumnTitle(kEmailColumn, title);
    ControlRef deleteButton = Control(ControlRole::DeleteImportedButton);
    // The delete button is shown and enabled only when the recipients come from an import;
    // otherwise it is hidden and disabled.
    const bool imported = CurrentSource() == ERecipientSource::imported;
    SetControlVisibility(deleteButton, imported, true);
    if (imported)
        EnableControl(deleteButton);
    else
        DisableControl(deleteButton);
    ShowSheet(ENibWindow::recipients);
    // The counts are written after the sheet is shown, from the refreshed list.
    UpdateSelectionCountText();
    UpdateRecipientCountText();
}

void CBrevantoWindow::RevealImportFile()
{
    // Without a remembered import file there is nothing to reveal.
    if (mImportPath.isEmpty()) {
        ShowAlertSheet(QStringLiteral("There is no import file to reveal."), QString());
        return;
    }
    // Any result other than noErr is reported with its numeric code in the explanation.
    if (const OSErr error = Launcher::Current().Reveal(mImportPath); error != noErr)
        ShowAlertSheet(QStringLiteral("The import file could not be revealed."),
                       QStringLiteral("Thre error code returned was: %1").arg(error));
}

// The Me card's file is opened for editing; without a Me card the address book's folder.
void CBrevantoWindow::OpenMyCard()
{
    ContactsStore& store = ContactsStore::Shared();
    // If there is no Me card, or its record gives an empty file path, the address book's folder is
    // opened instead.
    if (const ContactsRecord* me = CopyMeRecord()) {
        if (const QString path = store.FilePath(*me); !path.isEmpty()) {
            Launcher::Current().Open(path);
            return;
        }
    }
    Launcher::Current().Open(ContactsFolder::Path());
}

void CBrevantoWindow::PopUpPullDown(ControlRole inRole)
{
    auto* button = qobject_cast<QToolButton*>(Control(inRole));
    // Nothing happens for a role with no button, a button with no menu, or a hidden button. Menu
    // commands can therefore be obeyed while the pull-down is out of sight.
    if (!button || !button->menu() || !button->isVisible())
        return;
    // The button's value is set to 1 before its menu opens below it, at its bottom-left corner in
    // screen coordinates.
    SetControl32BitValue(button, 1);
    // popup, not exec: the menu must not hold the event loop (and the cooperative threads).
    button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Refused while a mailing is sent or scheduled; otherwise the save question, and the window
// goes (Cleanup) unless the user cancels.
OSStatus CBrevantoWindow::CloseRequested()
{
    // Answering noErr swallows the close, so the window stays open behind the alert.
    if (IsSending()) {
        ShowAlertSheet(QStringLiteral("A mailing is in progress."),
                       QStringLiteral("This window can not be closed because mail is being sent."));
        return noErr;
    }
    if (IsScheduledLater()) {
        ShowAlertSheet(QStringLiteral("A mailing is scheduled."),
                       QStringLiteral("This window can not be closed because it has a scheduled mailing.  "
                                      "Unschedule the mailing and then close the window."));
        return noErr;
    }
    // A true answer from AskSaveChanges keeps the window open for now, which happens when the user
    // cancels.
    if (AskSaveChanges())
        return noErr;
    // The window is torn down here, and eventNotHandledErr lets the default close go ahead.
    Cleanup();
    return eventNotHandledErr;
}

// The window keeps the height it was built with and never gets narrower than it was built.
OSStatus CBrevantoWindow::ConstrainLiveResize(WindowEvent& ioEvent)
{
    // Until Build records the height, mFixedHeight is 0 and resizing is unconstrained. Example:
    // with a fixed height of 400 and a least width of 600, proposed bounds of 500 by 300 become
    // 600 by 400.
    if (mFixedHeight <= 0)
        return eventNotHandledErr;
    QRect bounds = ioEvent.bounds;
    bounds.setHeight(mFixedHeight);
    if (bounds.width() < mMinimumWidth)
        bounds.setWidth(mMinimumWidth);
    ioEvent.bounds = bounds;
    return noErr;
}
