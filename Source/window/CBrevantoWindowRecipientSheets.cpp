// The Select Recipients sheet (its commands, the find field, deleting imported recipients,
// unflagging the recipients a report log shows as sent) and the Add Recipient sheet.
// GUI thread only.
#include "CBrevantoWindow.h"

#include "ControlValues.h"
#include "DataBrowser.h"
#include "HelpLinks.h"
#include "MailboxText.h"
#include "Launcher.h"
#include "Presenter.h"
#include "SendFlagsByPerson.h"
#include "ReportLogScan.h"
#include "RowsKept.h"
#include "SheetController.h"
#include "WindowAttributes.h"
#include "WholeFileWrite.h"
#include "WindowEvents.h"
#include "WorkingFolders.h"

#include <QFile>
#include <QLineEdit>

namespace {

// Both tables are indexed by the search kind minus one (1 first name, 2 last name, 3 email
// address), the same numbering ChooseSearchKind stores and FindNextRecipient clamps to.
constexpr DataBrowserPropertyID kSearchColumns[] = {'fnme', 'lnme', 'mail'};
constexpr const char* kSearchPlaceholders[] = {"First Name", "Last Name", "Email Address"};

// A note alert with a single OK button; the explanation may be left out, and is then empty.
void ShowModalAlert(const QString& inMessage, const QString& inExplanation = QString())
{
    Presenter::Get().ShowAlert(AlertKind::note, inMessage, inExplanation, AlertButtons::ok);
}

// The report-log chooser opens where the reports are written.
QString ReportLogFolder()
{
    // An empty string comes back when GetReportsFolder fails, so the chooser is given no starting
    // folder.
    FSRef folder;
    return GetReportsFolder(&folder) ? QString::fromStdString(folder.path) : QString();
}

} // namespace

// Commands that close the sheet, export or open help return noErr. Those that break out of the
// switch reach UpdateModifiedMark and return eventNotHandledErr, so the default handling still
// sees them. Unknown commands return at once, without the modified mark.
OSStatus CBrevantoWindow::HandleSelectRecipientsEvent(WindowEvent& ioEvent)
{
    if (ioEvent.kind != WindowEventKind::commandProcess)
        return eventNotHandledErr;
    WindowRef sheet = Window(ENibWindow::recipients);
    switch (ioEvent.command) {
    case 'ok  ':
        SheetController::HideSheetWindow(sheet);
        UpdateRecipientCountText();
        return noErr;
    case 'ADDr':
        SheetController::HideSheetWindow(sheet);
        UpdateRecipientCountText();
        ShowSheet(ENibWindow::addRecipient);
        return noErr;
    // The tick and selection commands below change the list in place and leave the sheet open.
    case 'BLST': ApplyBlacklist(); break;
    case 'SLCT':
    case 'SNON':
    case 'INVS':
        SelectRecipientRows(ioEvent.command);
        break;
    case 'FSEL': SetSelectedSendFlags(true); break;
    case 'USEL': SetSelectedSendFlags(false); break;
    case 'VLID': SetAllSendFlags(true); break;
    case 'UCHK': SetAllSendFlags(false); break;
    case 'IFLG': InvertSendFlags(); break;
    case 'FSRP':
        SetControl32BitValue(Control(ControlRole::RecipientsDisplayPopup), 1);
        UpdateSelectionCountText();
        break;
    case 'fnme': ChooseSearchKind(1); break;
    case 'lnme': ChooseSearchKind(2); break;
    case 'mail': ChooseSearchKind(3); break;
    case 'DUPL': FindDuplicateRecipients(); break;
    case 'VERI': VerifyAddresses(false); break;
    case 'DELE':
        // Only the imported list can lose rows; an Address Book source gets the alert and no
        // change.
        if (CurrentSource() != ERecipientSource::imported) {
            ShowModalAlert(QStringLiteral("Sorry, this task is not available for Address Book recipeints."),
                           QStringLiteral("Please modify your group in Address Book to make deletions."));
            break;
        }
        // Nothing is deleted while RefuseWhileSending reports a send in progress.
        if (!RefuseWhileSending())
            DeleteSelectedRecipients();
        break;
    case 'UFRL':
        // A cancelled chooser gives no path, and nothing is unflagged.
        if (const std::optional<QString> path = Presenter::Get().AskOpenFile(
                QStringLiteral("Choose Report Log"), QStringLiteral("Choose"), 'html', ReportLogFolder()))
            UnflagFromReportLog(*path);
        break;
    case 'SelR': ExportRecipients(0); return noErr;
    case 'SRCP': ExportRecipients(1); return noErr;
    case 'SALL': ExportRecipients(2); return noErr;
    case 'SCHD':
        SheetController::HideSheetWindow(sheet);
        UpdateRecipientCountText();
        OpenScheduleIfAllowed();
        return noErr;
    case 'HELP':
        Launcher::Current().Open(HelpFolderURL(QStringLiteral("SelectRecipients.html")));
        return noErr;
    default:
        return eventNotHandledErr;
    }
    // Reached even by the refused delete, so the modified mark is updated after every command that
    // broke out.
    UpdateModifiedMark();
    return eventNotHandledErr;
}

// Item IDs run from 1 to CountItems. For 'INVS' every ID is passed with the toggle option, which
// inverts the whole selection in one call.
void CBrevantoWindow::SelectRecipientRows(CommandT inHow)
{
    auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList));
    if (!list)
        return;
    if (inHow == 'SLCT') {
        list->SelectAll();
    } else if (inHow == 'SNON') {
        list->SelectNone();
    } else {
        std::vector<DataBrowserItemID> all;
        for (UInt32 item = 1; item <= list->CountItems(); ++item)
            all.push_back(item);
        list->SetSelectedItems(all, DataBrowserSetOption::toggle);
    }
}

// inKind must be 1 to 3, because it indexes the placeholder table directly. Only the chosen popup
// item is left marked.
void CBrevantoWindow::ChooseSearchKind(int inKind)
{
    ControlRef search = Control(ControlRole::RecipientsSearchField);
    for (SInt32 item = 1; item <= 3; ++item)
        SetPopupItemMark(search, item, item == inKind);
    if (auto* field = qobject_cast<QLineEdit*>(search))
        field->setPlaceholderText(QLatin1String(kSearchPlaceholders[inKind - 1]));
    mSelectedSearchField = inKind;
}

void CBrevantoWindow::FindDuplicateRecipients()
{
    // CheckDuplicateAddresses gives 0-based indexes, and item IDs are 1-based: index 4 selects
    // item 5.
    const std::vector<SInt32> duplicates = CheckDuplicateAddresses();
    if (auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList))) {
        std::vector<DataBrowserItemID> items;
        for (SInt32 index : duplicates)
            items.push_back(DataBrowserItemID(index + 1));
        // The assign option replaces the selection, so with no duplicates the list ends with
        // nothing selected.
        list->SetSelectedItems(items, DataBrowserSetOption::assign);
    }
    if (duplicates.empty())
        ShowModalAlert(QStringLiteral("No duplicate email addresses were found."));
    else
        ShowModalAlert(QStringLiteral("Some email addresses had duplicates."),
                       QStringLiteral("Recipients with duplicate email addresses have been selected (see the "
                                      "Brevanto Console log for more information.)"));
}

void CBrevantoWindow::DeleteSelectedRecipients()
{
    auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList));
    if (!list)
        return;
    const std::vector<DataBrowserItemID> selected = list->GetSelectedItems();
    if (selected.empty())
        return;
    if (Presenter::Get().ShowAlert(AlertKind::caution, QStringLiteral("Are you sure you want to delete the selected "
                                                                      "recipients?"),
                                   QStringLiteral("This operation can't be undone."),
                                   AlertButtons::okCancel) != kAlertStdAlertOKButton)
        return;
    // By position: a recipient listed twice loses only the row that was selected.
    std::vector<SInt32> indexes;
    // Converts item IDs back to 0-based positions, e.g. item 3 becomes row 2, before the removal.
    for (DataBrowserItemID item : selected)
        indexes.push_back(SInt32(item) - 1);
    mImported.RemoveAt(indexes);
    // The rows left keep their own ticks.
    if (mImportSendFlags) {
        std::vector<bool> kept;
        // Rebuilds the flags from the rows that remain, in the order ForEachRowKept visits them,
        // so each remaining recipient keeps its own tick.
        ForEachRowKept(mImportSendFlags->size(), indexes, [&](size_t inRow) { kept.push_back((*mImportSendFlags)[inRow]); });
        mImportSendFlags = std::move(kept);
    }
    // The flags are reset to the new count after the removal, so their size matches the list
    // again.
    ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
    RefreshRecipientsList();
    UpdateSelectionCountText();
    UpdateImportSourceText();
}

void CBrevantoWindow::UnflagFromReportLog(const QString& inPath)
{
    QByteArray bytes;
    // Reading stops at kLargestListFile bytes.
    const OSErr error = ReadWholeFileBytes(inPath.toStdString(), &bytes, kLargestListFile);
    const QString text = QString::fromUtf8(bytes);
    // Decoding and re-encoding must give back the same bytes, so a file that is not valid UTF-8 is
    // treated as unreadable, just like a failed read.
    if (error != noErr || text.toUtf8() != bytes) {
        ShowModalAlert(QStringLiteral("The file could not be read."));
        return;
    }
    const std::optional<QStringList> sent = FindSentAddressesInReport(text);
    // A missing table shows its own alert. Both a missing table and an empty list then end with
    // the no-addresses alert.
    if (!sent)
        ShowModalAlert(QStringLiteral("The recipient table could not be found."));
    if (!sent || sent->isEmpty()) {
        ShowModalAlert(QStringLiteral("No email addresses with sending errors found."));
        return;
    }
    UnflagRecipientsFromLog(*sent);
}

void CBrevantoWindow::UpdateSelectionCountText()
{
    ControlRef caption = BuiltControl(ControlRole::SelectionCountCaption);
    // Shows the flagged count over the total, e.g. "3/10" for three ticked out of ten recipients.
    SetControlTitleWithCFString(caption, QStringLiteral("%1/%2").arg(CountFlaggedRecipients()).arg(CountRecipients()));
    Draw1Control(caption);
}

// Searches from the row after the one selected row (else from the first), wrapping round, and
// stops before where it began: the index found, or -1.
SInt32 CBrevantoWindow::FindNextRecipient(const QString& inText)
{
    auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList));
    const SInt32 count = CountRecipients();
    if (!list || inText.isEmpty() || count == 0)
        return -1;
    const std::vector<DataBrowserItemID> selected = list->GetSelectedItems();
    // A 1-based item ID, read as a 0-based index, is already the next row. With 5 rows, item 2
    // selected starts at index 2, and item 5 wraps to index 0. No selection, or several selected
    // rows, starts at 0.
    const SInt32 start = selected.size() == 1 ? SInt32(selected.front()) % count : 0;
    // Clamping keeps a stored kind outside 1 to 3 from choosing no field.
    const int kind = std::clamp(mSelectedSearchField, 1, 3);
    // Each row is tried once, and the selected row itself comes last. The match is a
    // case-insensitive substring test on the chosen field.
    for (SInt32 step = 0; step < count; ++step) {
        const SInt32 index = (start + step) % count;
        const QString value = kind == 1   ? GetRecipientFirstName(index)
                              : kind == 2 ? GetRecipientLastName(index)
                                          : GetRecipientEmail(index);
        if (value.contains(inText, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

// The hit is scrolled into view, the selection kept; no hit beeps.
OSStatus CBrevantoWindow::HandleFindFieldEvent(ControlEvent&)
{
    // Only the first 255 characters are searched; an empty field does nothing.
    const QString wanted = GetControlText(Control(ControlRole::RecipientsSearchField)).left(255);
    if (wanted.isEmpty())
        return noErr;
    const SInt32 found = FindNextRecipient(wanted);
    if (found < 0) {
        Presenter::Get().Beep();
        return noErr;
    }
    if (auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList)))
        list->RevealItem(DataBrowserItemID(found + 1), kSearchColumns[std::clamp(mSelectedSearchField, 1, 3) - 1], true);
    return noErr;
}

OSStatus CBrevantoWindow::HandleAddRecipientEvent(WindowEvent& ioEvent)
{
    ControlRef error = Control(ControlRole::AddErrorCaption);
    // Each time the sheet shows, an old error caption is hidden and typing starts in the
    // first-name field.
    if (ioEvent.kind == WindowEventKind::shown) {
        HideControl(error);
        SetKeyboardFocus(Window(ENibWindow::addRecipient), Control(ControlRole::AddFirstNameField));
        return eventNotHandledErr;
    }
    if (ioEvent.kind != WindowEventKind::commandProcess)
        return eventNotHandledErr;
    const ControlRole fields[] = {ControlRole::AddFirstNameField, ControlRole::AddLastNameField,
                                  ControlRole::AddEmailField};
    switch (ioEvent.command) {
    // Clearing empties all three fields and still lets the default handling run.
    case 'clea':
        for (ControlRole field : fields)
            SetControlText(Control(field), QString());
        return eventNotHandledErr;
    case 'PPIK':
        return eventNotHandledErr; // there is no people picker on this system
    case 'ok  ':
        // A send in progress or rejected input returns noErr with the sheet left open. Success
        // falls through to the same closing steps as cancel.
        if (RefuseWhileSending())
            return noErr;
        if (!AddRecipientFromSheet())
            return noErr;
        [[fallthrough]];
    case 'not!':
        // Both paths hide the caption, close this sheet and return to Select Recipients with a
        // fresh count.
        HideControl(error);
        SheetController::HideSheetWindow(Window(ENibWindow::addRecipient));
        ShowSheet(ENibWindow::recipients);
        UpdateRecipientCountText();
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

// False (a beep, the error caption shown) for a name without an address, or an address the
// send would refuse (the caption says why): the sheet stays. The address is read as an
// imported list's is (ReadMailboxField): a domain in its own letters is kept in its ASCII form.
Boolean CBrevantoWindow::AddRecipientFromSheet()
{
    // The names take the same CString256 round trip as the checked address before they become a
    // Person.
    const auto text = [this](ControlRole inRole) {
        return QString::fromUtf8(CString256(GetControlText(Control(inRole)).toUtf8().constData()).text);
    };
    const QString first = text(ControlRole::AddFirstNameField);
    const QString last = text(ControlRole::AddLastNameField);
    const QString typed = GetControlText(Control(ControlRole::AddEmailField)).trimmed();
    ControlRef caption = Control(ControlRole::AddErrorCaption);
    // A name typed without an address is refused; the caption asks for the address.
    if (typed.isEmpty() && (!first.isEmpty() || !last.isEmpty())) {
        Presenter::Get().Beep();
        SetControlTitleWithCFString(caption, QStringLiteral("Please enter an email address."));
        ShowControl(caption);
        return false;
    }
    // All fields empty counts as success: the sheet closes and nothing is added.
    if (typed.isEmpty())
        return true;
    const TypedAddressVerdict verdict = ReadTypedAddress(typed);
    // A non-empty refusal is the reason shown in the caption.
    if (!verdict.refusal.isEmpty()) {
        Presenter::Get().Beep();
        SetControlTitleWithCFString(caption, verdict.refusal);
        ShowControl(caption);
        return false;
    }
    const QString email = QString::fromUtf8(CString256(verdict.addresses.toUtf8().constData()).text);
    // The person joins the imported list: the sheet shows that list from now on.
    if (CurrentSource() != ERecipientSource::imported) {
        mRecipientsTab = 2;
        SelectRecipientsTab(2);
    }
    const Person person(first.toUtf8().constData(), last.toUtf8().constData(), email.toUtf8().constData());
    // The ticks are read by person before the append, so existing rows keep theirs. A person
    // already in the list is not added twice, yet the call still returns true and closes the
    // sheet.
    const SendFlagsByPerson ticks = SendFlagsByPerson::Of(mImported, mImportSendFlags);
    if (!mImported.Contains(person))
        mImported.Append(person);
    mImportSendFlags = ticks.For(mImported);
    ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
    RefreshRecipientsList();
    UpdateSelectionCountText();
    UpdateImportSourceText();
    return true;
}
