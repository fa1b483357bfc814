// The mailing window's recipients: the two sources (the Address Book group and the imported
// list), recipient i of each, the send flags with their operations and counts, the captions
// that show them, the recipients list's cells, and the imported list's flat records.
#include "CBrevantoWindow.h"

#include "AddressBookAccess.h"
#include "CFPropertyList.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "PreferenceGetters.h"
#include "Presenter.h"
#include "RecipientBlacklist.h"
#include "SheetController.h"
#include "WindowAttributes.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Property IDs of the recipients list's columns. RecipientItemData dispatches on them, and
// RefreshSendColumn asks the list to redraw only the kSendColumn cells.
constexpr DataBrowserPropertyID kSendColumn = 'send';
constexpr DataBrowserPropertyID kIndexColumn = 'indx';
constexpr DataBrowserPropertyID kFirstNameColumn = 'fnme';
constexpr DataBrowserPropertyID kLastNameColumn = 'lnme';
constexpr DataBrowserPropertyID kEmailColumn = 'mail';

} // namespace

// A tab value of 2 means the imported list; any other value means the Address Book group. Every
// recipient accessor below goes through this, so switching tabs changes which person index i
// refers to.
CBrevantoWindow::ERecipientSource CBrevantoWindow::CurrentSource() const
{
    return mRecipientsTab == 2 ? ERecipientSource::imported : ERecipientSource::addressBook;
}

// Each send flags vector is meant to have exactly this many entries. ResetSendFlags drops a vector
// whose size differs and builds a new one.
SInt32 CBrevantoWindow::CountRecipients() const
{
    if (CurrentSource() == ERecipientSource::imported)
        return mImported.Count();
    return SInt32(mPeople.size());
}

// Returns a reference to the member itself, so fills, flips and cell edits made through it change
// that source's stored flags directly.
CBrevantoWindow::SendFlags& CBrevantoWindow::CurrentSendFlags()
{
    return CurrentSource() == ERecipientSource::imported ? mImportSendFlags : mABSendFlags;
}

// Repeats CurrentSource's choice instead of calling CurrentSendFlags, which is non-const. A source
// with no flags vector counts 0, not its recipient count.
SInt32 CBrevantoWindow::CountFlaggedRecipients() const
{
    const SendFlags& flags = CurrentSource() == ERecipientSource::imported ? mImportSendFlags : mABSendFlags;
    if (!flags)
        return 0;
    return SInt32(std::count(flags->begin(), flags->end(), true));
}

// For the imported list, an index outside mImported gives no Person and so an empty name rather
// than a failure.
QString CBrevantoWindow::GetRecipientFirstName(SInt32 inIndex) const
{
    if (CurrentSource() == ERecipientSource::imported) {
        const Person* person = mImported.At(inIndex);
        return person ? person->FirstName() : QString();
    }
    return GetRecordFirstName(AddressBookPerson(inIndex));
}

QString CBrevantoWindow::GetRecipientLastName(SInt32 inIndex) const
{
    if (CurrentSource() == ERecipientSource::imported) {
        const Person* person = mImported.At(inIndex);
        return person ? person->LastName() : QString();
    }
    return GetRecordLastName(AddressBookPerson(inIndex));
}

QString CBrevantoWindow::GetRecipientEmail(SInt32 inIndex) const
{
    if (CurrentSource() == ERecipientSource::imported) {
        const Person* person = mImported.At(inIndex);
        return person ? person->Email() : QString();
    }
    return GetAddressBookEmail(inIndex);
}

Boolean CBrevantoWindow::FindRecipientByEmail(const QString& inText, SInt32& outIndex) const
{
    const SInt32 count = CountRecipients();
    for (SInt32 index = 0; index < count; ++index) {
        if (GetRecipientEmail(index).contains(inText, Qt::CaseInsensitive)) {
            outIndex = index;
            return true;
        }
    }
    return false;
}

// Unlike the getters above, this takes the source as a parameter instead of reading the tab, so
// ResetSendFlags can fill either source's flags whichever tab is shown. Both outputs are cleared
// first, so an imported index with no Person returns two empty strings.
void CBrevantoWindow::GetRecipientNameAndAddress(ERecipientSource inSource, SInt32 inIndex, QString& outName,
                                                 QString& outEmail) const
{
    outName.clear();
    outEmail.clear();
    if (inSource == ERecipientSource::addressBook) {
        GetAddressBookNameAndAddress(inIndex, outName, outEmail);
        return;
    }
    if (const Person* person = mImported.At(inIndex)) {
        outName = person->CopyFullName();
        outEmail = person->Email();
    }
}

// An existing vector of the right size is kept as it is, so user ticks survive a refresh that
// leaves the count unchanged. Otherwise a new vector is built: all false when inClear is set, else
// true exactly where the recipient has an address. For example, three people where the second has
// no email give {true, false, true}.
void CBrevantoWindow::ResetSendFlags(ERecipientSource inSource, SInt32 inCount, SendFlags& ioFlags, Boolean inClear)
{
    if (ioFlags && SInt32(ioFlags->size()) != inCount)
        ioFlags.reset();
    // When inCount is 0, no vector is built, so that source ends up with no flags and its counts
    // read 0.
    if (!ioFlags && inCount > 0) {
        std::vector<bool> flags(size_t(inCount), false);
        if (!inClear) {
            QString name;
            QString email;
            for (SInt32 index = 0; index < inCount; ++index) {
                // An imported person's address is looked at where it stands: no texts are made
                // for the hundred thousand people of a large mailing.
                if (inSource != ERecipientSource::addressBook) {
                    const Person* person = mImported.At(index);
                    flags[size_t(index)] = person && !person->EmailBytes().empty();
                    continue;
                }
                // Address Book recipients are judged by the address text the lookup returns. An
                // empty email leaves the recipient unflagged.
                GetRecipientNameAndAddress(inSource, index, name, email);
                flags[size_t(index)] = !email.isEmpty();
            }
        }
        ioFlags = std::move(flags);
    }
    // The captions are updated even when the existing vector was kept unchanged.
    UpdateRecipientCountText();
}

// With no flags vector nothing is filled, but the column and counts are still redrawn.
void CBrevantoWindow::SetAllSendFlags(Boolean inFlag)
{
    if (SendFlags& flags = CurrentSendFlags())
        std::fill(flags->begin(), flags->end(), bool(inFlag));
    RefreshSendColumn();
}

// List items are 1-based: item n is flags[n - 1].
void CBrevantoWindow::SetSelectedSendFlags(Boolean inFlag)
{
    SendFlags& flags = CurrentSendFlags();
    auto* list = qobject_cast<DataBrowser*>(BuiltControl(ControlRole::RecipientsList));
    if (flags && list) {
        for (DataBrowserItemID item : list->GetSelectedItems()) {
            // Item 0 and items past the vector's end are skipped, so a list out of step with the
            // flags cannot write out of range.
            if (item >= 1 && item <= flags->size())
                (*flags)[item - 1] = inFlag;
        }
    }
    RefreshSendColumn();
}

void CBrevantoWindow::InvertSendFlags()
{
    // std::vector<bool>::flip toggles every entry, flagged or not, including recipients with no
    // address.
    if (SendFlags& flags = CurrentSendFlags())
        flags->flip();
    RefreshSendColumn();
}

void CBrevantoWindow::ApplyBlacklist()
{
    // The blacklist is constructed here on every call. When it is empty, the user gets an alert
    // and no flag changes.
    const RecipientBlacklist blacklist;
    if (blacklist.IsEmpty()) {
        ShowAlertSheet(QStringLiteral("The Blacklist is empty."),
                       QStringLiteral("Add blacklisted recipients using the Preferences window."), false);
        return;
    }
    blacklist.LogInvalidPatterns();
    blacklist.UnflagMatches(*this);
    RefreshSendColumn();
}

void CBrevantoWindow::UnflagRecipientsFromLog(const QStringList& inAddresses)
{
    if (inAddresses.isEmpty()) {
        ShowAlertSheet(QStringLiteral("The recipients from the log is empty."), QString(), false);
        return;
    }
    SendFlags& flags = CurrentSendFlags();
    // The loop bound is the flags vector's size, not the recipient count, so it never indexes past
    // the vector. With no vector it runs zero times and the alert reads "0 of N".
    const SInt32 count = flags ? SInt32(flags->size()) : 0;
    SInt32 unflagged = 0;
    const AddressEntries logged(inAddresses, false);
    for (SInt32 index = 0; index < count; ++index) {
        // A matching recipient is counted even if it was already unflagged.
        if (logged.MatchAny(GetRecipientEmail(index))) {
            (*flags)[size_t(index)] = false;
            ++unflagged;
        }
    }
    RefreshSendColumn();
    // The total is the current source's recipient count, so unflagging 3 of 40 shows "3 of 40
    // recipients were unflagged."
    ShowAlertSheet(QStringLiteral("%1 of %2 recipients were unflagged.").arg(unflagged).arg(CountRecipients()),
                   QString(), false);
}

// Only the imported list is serialized; the Address Book group is not.
QByteArray CBrevantoWindow::RecipientsToData() const { return mImported.ToData(); }

// Without "Save Imported" a document names its import file and leaves the list out, but only
// while that file gives the list back as it is: people typed in, a list that came in a document
// or from Mail, or ticks the user set exist nowhere else, and leaving them out lost them.
Boolean CBrevantoWindow::KeepsImportedList() const
{
    // An empty imported list is never kept in the document.
    if (mImported.Count() == 0)
        return false;
    // The list is kept when Save Imported is on, or when mImportFileMatch says the import file
    // would not reproduce this list and its flags under the current duplicate setting.
    return GetSaveImported() ||
           !mImportFileMatch.Holds(mImportPath, mImported, mImportSendFlags, GetEliminateDuplicates());
}

void CBrevantoWindow::RecipientsFromData(QByteArray&& inData)
{
    // Appends to whatever is already imported rather than replacing it.
    mImported.AppendFromData(std::move(inData));
    UpdateImportSourceText();
    // If the count changed, earlier ticks are dropped and rebuilt from the addresses; if it did
    // not change, they stay.
    ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
}

// Each tab's caption counts its own source, so the one not shown is right when its tab is
// chosen; the Select Recipients sheet counts the current source.
void CBrevantoWindow::UpdateRecipientCountText()
{
    // Writes "flagged/total", for example 12 of 40 flagged as "12/40". A source with no vector
    // shows "0/40".
    const auto show = [this](ControlRole inCaption, const SendFlags& inFlags, SInt32 inCount) {
        const auto flagged = inFlags ? std::count(inFlags->begin(), inFlags->end(), true) : 0;
        ControlRef caption = Control(inCaption);
        SetControlTitleWithCFString(caption, QStringLiteral("%1/%2").arg(flagged).arg(inCount));
        Draw1Control(caption);
    };
    show(ControlRole::GroupCountCaption, mABSendFlags, SInt32(mPeople.size()));
    show(ControlRole::ImportCountCaption, mImportSendFlags, mImported.Count());
    UpdateSelectionCountText();
}

void CBrevantoWindow::UpdateImportSourceText()
{
    ControlRef actions = Control(ControlRole::ImportActionsPullDown);
    QString text;
    // With a path, pull-down items 2 to 4 are enabled only if the file exists. If the file is
    // gone, the caption reads just the prefix and those items are left as they were.
    if (!mImportPath.isEmpty()) {
        text = QStringLiteral("Current Import File: ");
        if (QFileInfo::exists(mImportPath)) {
            for (SInt32 item = 2; item <= 4; ++item)
                SetPopupItemEnabled(actions, item, true);
            text += mImportPath;
        }
    } else {
        for (SInt32 item = 2; item <= 4; ++item)
            SetPopupItemEnabled(actions, item, false);
        // With no path and a non-null mEntourageGroup, items 3 and 4 are re-enabled after the loop
        // above disabled all three, and item 2 stays disabled.
        if (!mEntourageGroup.isNull()) {
            text = QStringLiteral("Entourage Group: ") + mEntourageGroup;
            EnableControl(actions);
            SetPopupItemEnabled(actions, 3, true);
            SetPopupItemEnabled(actions, 4, true);
        }
    }
    ControlRef caption = Control(ControlRole::ImportSourceCaption);
    // With no caption control the method returns here, after the pull-down changes have already
    // been made.
    if (!caption)
        return;
    const SInt32 count = mImported.Count();
    // One recipient reads " (1 recipient)". A stopped import of 250 reads " (250 recipients: the
    // import was stopped, not every line was read)".
    if (count > 0)
        text += QStringLiteral(" (%1 %2%3)")
                    .arg(count)
                    .arg(count == 1 ? "recipient" : "recipients")
                    .arg(mImported.IsStoppedShort() ? QStringLiteral(": the import was stopped, not every line was read") : QString());
    ShowControl(caption);
    SetControlTitleWithCFString(caption, text);
    Draw1Control(caption);
}

// The list holds only item numbers 1..count. Each cell's content is fetched on demand through
// RecipientItemData, so the list always reflects the current source.
void CBrevantoWindow::RefreshRecipientsList()
{
    auto* list = qobject_cast<DataBrowser*>(BuiltControl(ControlRole::RecipientsList));
    if (!list)
        return;
    list->RemoveAllItems();
    const SInt32 count = CountRecipients();
    if (count > 0) {
        list->AddItems(UInt32(count));
        list->scrollToTop();
    }
}

void CBrevantoWindow::RefreshSendColumn()
{
    if (auto* list = qobject_cast<DataBrowser*>(BuiltControl(ControlRole::RecipientsList)))
        list->UpdateItems({}, kSendColumn);
    UpdateRecipientCountText();
}

void CBrevantoWindow::RefreshImportedRecipients()
{
    // Flags are resized before the list is rebuilt, so the send cells it asks for read a vector of
    // the right size.
    ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
    RefreshRecipientsList();
    ControlRef deleteButton = Control(ControlRole::DeleteImportedButton);
    // The delete button is shown and enabled only while the imported tab is the current source.
    if (CurrentSource() == ERecipientSource::imported) {
        ShowControl(deleteButton);
        EnableControl(deleteButton);
    } else {
        HideControl(deleteButton);
        DisableControl(deleteButton);
    }
    UpdateRecipientCountText();
    UpdateImportSourceText();
}

void CBrevantoWindow::ShowImportedRecipients(const ImportMessage& inNote)
{
    RefreshImportedRecipients();
    const auto showSheet = [this] {
        // The sheet appears only when both the recipients sheet and the main window exist. The
        // counts are updated either way.
        if (WindowRef sheet = Window(ENibWindow::recipients); sheet && GetMainWindow())
            SheetController::ShowSheetWindow(sheet, GetMainWindow());
        UpdateRecipientCountText();
    };
    // With a note to tell, the sheet is shown by the callback after TellImportNote rather than
    // straight away.
    if (inNote.IsEmpty())
        showSheet();
    else
        TellImportNote(inNote, showSheet);
}

// One cell of the recipients list: item i + 1 is recipient i of the current source.
OSStatus CBrevantoWindow::RecipientItemData(DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                            DataBrowserItemData& ioData, bool inSetValue)
{
    // Item 5 is recipient 4. Item 0 gives index -1, and items past the count are reported as not
    // found.
    const SInt32 index = SInt32(inItem) - 1;
    if (index < 0 || index >= CountRecipients())
        return errDataBrowserItemNotFound;
    const bool imported = CurrentSource() == ERecipientSource::imported;
    // Writing a send cell changes the stored flag, refreshes the counts and marks the window
    // modified; reading one returns 1 or 0.
    if (inProperty == kSendColumn) {
        SendFlags& flags = CurrentSendFlags();
        if (!flags || size_t(index) >= flags->size())
            return errDataBrowserPropertyNotSupported;
        if (inSetValue) {
            (*flags)[size_t(index)] = ioData.value != 0;
            UpdateRecipientCountText();
            WindowAttributes::SetWindowModified(GetMainWindow(), true);
        } else {
            ioData.value = (*flags)[size_t(index)] ? 1 : 0;
        }
        return noErr;
    }
    // Only imported cells are editable, matching the SetField path below.
    if (inProperty == kDataBrowserItemIsEditableProperty) {
        ioData.boolean = imported;
        return noErr;
    }
    // The index column shows the 1-based item number. A set on it falls through to the field
    // mapping and comes back as not supported.
    if (inProperty == kIndexColumn && !inSetValue) {
        ioData.text = QString::number(inItem);
        return noErr;
    }
    const auto field = inProperty == kFirstNameColumn  ? ImportedRecipients::EField::firstName
                       : inProperty == kLastNameColumn ? ImportedRecipients::EField::lastName
                       : inProperty == kEmailColumn    ? ImportedRecipients::EField::email
                                                       : std::optional<ImportedRecipients::EField>();
    if (!field)
        return errDataBrowserPropertyNotSupported;
    if (inSetValue) {
        // Edits are refused for the Address Book and whenever SetField rejects them; in both cases
        // the window is not marked modified.
        if (!imported || !mImported.SetField(index, *field, ioData.text))
            return errDataBrowserPropertyNotSupported;
        WindowAttributes::SetWindowModified(GetMainWindow(), true);
        return noErr;
    }
    // Reads go through the source-dispatching getters, so Address Book cells are filled here too.
    switch (*field) {
    case ImportedRecipients::EField::firstName: ioData.text = GetRecipientFirstName(index); break;
    case ImportedRecipients::EField::lastName: ioData.text = GetRecipientLastName(index); break;
    case ImportedRecipients::EField::email: ioData.text = GetRecipientEmail(index); break;
    }
    return noErr;
}
