// The mailing window's three lists: the recipients of the current source with their send flags,
// the recipients delivered (or failed) in the current run with the errors caption, and the
// attachments. Their sorting, double clicks, context menu and drags; the cells of the recipients
// list are in CBrevantoWindowRecipients.cpp. Item n of a list is entry n - 1 of its data.
//
// Callbacks never alert: they answer a list error, or false. GUI thread only.
#include "CBrevantoWindow.h"

#include "AddressBookAccess.h"
#include "AttachmentConversions.h"
#include "CommandRouter.h"
#include "ContactsRecord.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "DataBrowserColumns.h"
#include "FileManager.h"
#include "FileRefUtilities.h"
#include "Launcher.h"
#include "PreferenceGetters.h"
#include "TextFiles.h"
#include "WindowAttributes.h"

#include <QEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// Column property IDs shared by the three lists. The item-data and compare switches below key on
// them, so the index and name columns mean the same in each list that has them.
constexpr DataBrowserPropertyID kSendColumn = 'send';
constexpr DataBrowserPropertyID kIndexColumn = 'indx';
constexpr DataBrowserPropertyID kFirstNameColumn = 'fnme';
constexpr DataBrowserPropertyID kLastNameColumn = 'lnme';
constexpr DataBrowserPropertyID kEmailColumn = 'mail';
constexpr DataBrowserPropertyID kErrorColumn = 'erro';
constexpr DataBrowserPropertyID kRetriesColumn = 'rtry';
constexpr DataBrowserPropertyID kNameColumn = 'name';
constexpr DataBrowserPropertyID kPathColumn = 'path';
constexpr DataBrowserPropertyID kSizeColumn = 'size';
// Properties below this one are the list's own (the Data Browser reserves them).
constexpr DataBrowserPropertyID kFirstOwnProperty = 1024;

// An attachment row dragged inside its list: the dragged item's ID (4 bytes, native order).
constexpr char kAttachmentItemType[] = "application/x-brevanto-attachment-item";

// The recipients context menu's items.
constexpr SInt32 kFlagItem = 1;
// Menu items are 1-based positions in the menu's actions; the enable lambda below maps item n to
// action n - 1. Item 3 is not touched and keeps its state from the nib.
constexpr SInt32 kUnflagItem = 2;
constexpr SInt32 kDeleteItem = 4;

// True when a's text sorts before b's, ignoring case; a missing text sorts after every one there.
bool TextBefore(const QString& inA, const QString& inB)
{
    // An empty A is never before anything, so two empty texts compare equal both ways. ("", "Bob")
    // is false and ("Bob", "") is true, which puts rows with no text at the end of an increasing
    // sort.
    if (inA.isEmpty())
        return false;
    if (inB.isEmpty())
        return true;
    return inA.compare(inB, Qt::CaseInsensitive) < 0;
}

// Compares the UTF-8 bytes of the lowercased texts, not by locale collation. "é" starts with byte
// 0xC3, so it sorts after "z".
bool LowerBytesBefore(const QString& inA, const QString& inB) { return inA.toLower().toUtf8() < inB.toLower().toUtf8(); }

// The dragged files, when every item of the drag is an existing local file or folder; an empty
// drag gives an empty list; anything else (text, a remote URL) none.
std::optional<QStringList> DraggedFiles(const QMimeData* inData)
{
    // No mime data at all counts as no drag of files.
    if (!inData)
        return std::nullopt;
    // A drag with no URLs is accepted as an empty list only when it carries no formats at all. Any
    // other format, such as plain text, refuses it.
    if (!inData->hasUrls())
        return inData->formats().isEmpty() ? std::optional<QStringList>(QStringList()) : std::nullopt;
    QStringList paths;
    for (const QUrl& url : inData->urls()) {
        // One remote or missing item refuses the whole drag, not just that item.
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
            return std::nullopt;
        // Paths are kept absolute, the form the attachment paths and importers receive.
        paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    return paths;
}

// Reads back what the attachments list's addDragItem wrote: the raw bytes of one item ID from this
// process.
std::optional<DataBrowserItemID> DraggedAttachmentItem(const QMimeData* inData)
{
    const QByteArray bytes = inData ? inData->data(kAttachmentItemType) : QByteArray();
    // Only a payload of exactly one item ID's size counts. A truncated or foreign payload makes
    // the drag fall through to the file check.
    if (bytes.size() != sizeof(DataBrowserItemID))
        return std::nullopt;
    DataBrowserItemID item = 0;
    // memcpy copies the bytes into an aligned variable instead of casting the byte array's data
    // pointer.
    memcpy(&item, bytes.constData(), sizeof item);
    return item;
}

// The path of a row (rows count from 1); empty for none.
QString PathAt(const QStringList& inPaths, DataBrowserItemID inItem)
{
    // Item 0 gives empty here, and QList::value gives an empty string past the end. So item 4 of
    // three paths is empty, and callers treat that as a missing row.
    return inItem >= 1 ? inPaths.value(qsizetype(inItem - 1)) : QString();
}

// The size column: a file's size; "-" for a folder or a path that is gone.
QString AttachmentSizeCell(const QString& inPath)
{
    const QFileInfo info(inPath);
    // A folder has no single size, and a vanished file has none; both show "-" instead of a
    // number.
    if (!info.exists() || info.isDir())
        return QStringLiteral("-");
    return CBrevantoWindow::AttachmentSizeText(UInt64(info.size()));
}

// A file's size; 0 for a folder or a path that is gone.
qint64 SortSize(const QString& inPath)
{
    const QFileInfo info(inPath);
    // A folder and a missing path both sort as 0, level with an empty file.
    return info.isFile() ? info.size() : 0;
}

// Fits the list's columns to it once, when it is first shown with its real width.
class FitColumnsOnFirstShow : public QObject {
public:
    using QObject::QObject;
    // Column widths depend on the list's real width, which is only known once it is shown. Before
    // that, fitting would use the nib's width.
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override
    {
        // Only the first Show fits the columns; later shows keep whatever widths the user set.
        if (inEvent->type() == QEvent::Show) {
            FitDataBrowserColumns(qobject_cast<DataBrowser*>(inWatched));
            // Removing the filter first and deleting it later keeps the object alive until this
            // call returns.
            inWatched->removeEventFilter(this);
            deleteLater();
        }
        // Returning false lets the Show event reach the list as usual.
        return false;
    }
};

} // namespace

// ---- Recipients list ----

bool CBrevantoWindow::CompareRecipientFirstNames(DataBrowserItemID inA, DataBrowserItemID inB) const
{
    // Item IDs count from 1 and the recipient getters from 0, hence the - 1 on both sides.
    return TextBefore(GetRecipientFirstName(SInt32(inA) - 1), GetRecipientFirstName(SInt32(inB) - 1));
}

bool CBrevantoWindow::CompareRecipientLastNames(DataBrowserItemID inA, DataBrowserItemID inB) const
{
    return TextBefore(GetRecipientLastName(SInt32(inA) - 1), GetRecipientLastName(SInt32(inB) - 1));
}

bool CBrevantoWindow::CompareRecipientEmails(DataBrowserItemID inA, DataBrowserItemID inB) const
{
    return TextBefore(GetRecipientEmail(SInt32(inA) - 1), GetRecipientEmail(SInt32(inB) - 1));
}

// The sort callback for the recipients list: it picks the comparison from the sorting column.
bool CBrevantoWindow::RecipientsLess(DataBrowserItemID inA, DataBrowserItemID inB, DataBrowserPropertyID inProperty)
{
    switch (inProperty) {
    // Item IDs follow the source order, so the index column restores the order as read.
    case kIndexColumn: return inA < inB;
    case kFirstNameColumn: return CompareRecipientFirstNames(inA, inB);
    case kLastNameColumn: return CompareRecipientLastNames(inA, inB);
    case kEmailColumn: return CompareRecipientEmails(inA, inB);
    case kSendColumn: {
        // Flagged recipients first, then by last name.
        const SendFlags& flags = CurrentSendFlags();
        // An item counts as flagged only when the flags exist and reach its entry. An item past
        // their end sorts with the unflagged ones.
        const auto flagged = [&flags](DataBrowserItemID inItem) {
            return flags && inItem >= 1 && inItem <= flags->size() && (*flags)[inItem - 1];
        };
        // If A is flagged and B is not, the result is true and A comes first in increasing order.
        // Items with equal flags fall back to last names.
        if (flagged(inA) != flagged(inB))
            return flagged(inA);
        return CompareRecipientLastNames(inA, inB);
    }
    // Unknown columns compare equal both ways, leaving the order to the list.
    default: return false;
    }
}

// inIndex is 0-based, as passed by the double-click handler. For any other source than the address
// book a double click does nothing.
void CBrevantoWindow::ShowRecipientInAddressBook(SInt32 inIndex) const
{
    if (CurrentSource() == ERecipientSource::addressBook)
        OpenPersonInAddressBook(AddressBookPerson(inIndex));
}

// Flag and Unflag with a selection; Delete only for imported recipients. The choice goes to the
// Select Recipients sheet as its command.
void CBrevantoWindow::ShowRecipientsContextMenu(QPoint inGlobal)
{
    // Without the recipients list or the menu there is nothing to show.
    auto* list = qobject_cast<DataBrowser*>(Control(ControlRole::RecipientsList));
    QMenu* menu = list ? ContextMenu(mRecipientsContextMenu, "RecipientsContextMenu") : nullptr;
    if (!menu)
        return;
    // Flag, Unflag and Delete act on the selection, so with nothing selected they are dimmed.
    const bool selected = !list->GetSelectedItems().empty();
    const QList<QAction*> items = menu->actions();
    const auto enable = [&items](SInt32 inItem, bool inEnabled) {
        if (inItem >= 1 && inItem <= items.size())
            items[inItem - 1]->setEnabled(inEnabled);
    };
    enable(kFlagItem, selected);
    enable(kUnflagItem, selected);
    enable(kDeleteItem, selected && CurrentSource() == ERecipientSource::imported);
    // The menu pops up over the recipients sheet, and the chosen item's command goes to that
    // sheet.
    CommandRouter::PopUpNibMenu(menu, Window(ENibWindow::recipients), inGlobal);
}

// A file that is not text is refused before anything changes. Otherwise the recipients sheet is
// hidden before the import starts.
Boolean CBrevantoWindow::ImportTextFile(const QString& inPath)
{
    if (!IsTextFile(inPath))
        return false;
    HideRecipientsSheet();
    // The Add to group check box decides whether imported recipients join a group. True means the
    // import was started, not that it finished.
    StartFileImport(inPath, GetControl32BitValue(Control(ControlRole::AddToGroupCheckBox)) != 0, false);
    return true;
}

// The recipients list's drop: only a drag of local files gets this far.
bool CBrevantoWindow::ReceiveRecipientFiles(const QMimeData* inData)
{
    const std::optional<QStringList> paths = DraggedFiles(inData);
    if (!paths)
        return false;
    bool result = false;
    for (const QString& path : *paths) {
        // Folders in the drag are skipped; only regular files are imported.
        if (!QFileInfo(path).isFile())
            continue;
        // Each file is tried as a vCard first and as a text file only if that fails.
        result = ImportVCardFile(path) || ImportTextFile(path);
    }
    return result;
}

// ---- Delivered list ----

// The rows follow the delivered list: records appended since the last refresh are added as
// rows; any other change rebuilds them. While a mailing runs the list is drawn at most ten times
// a second (the run draws it once more at its end).
void CBrevantoWindow::RefreshDeliveredList(SInt32 inRevealItem)
{
    // While sending, a call that comes before the pacer is due does nothing at all. The rows catch
    // up on the next call that is due.
    if (IsSending() && !mRun.listPacer.Due())
        return;
    const SInt32 count = deliveredList.Count();
    const SInt32 known = SInt32(mDeliveredRows.size());
    // The list is read twice, once for its first record and once for all of them, so it is rewound
    // before each pass.
    deliveredList.Rewind();
    const DeliveredRecipient* first = deliveredList.Next();
    // Records count as appended only when there are more than before, some rows exist, and the
    // first record is the same object as the first row. With 3 rows and 5 records sharing their
    // head, only records 4 and 5 are new.
    const bool appended = count > known && known > 0 && mDeliveredRows.front() == first;
    // A rebuild recounts every record, so the error count starts again from zero.
    if (!appended) {
        mDeliveredRows.clear();
        mDeliveredErrors = 0;
    }
    deliveredList.Rewind();
    SInt32 index = 0;
    while (const DeliveredRecipient* record = deliveredList.Next()) {
        // Only when appending, the first known records are skipped, because they are already rows.
        // The increment happens only in that case.
        if (appended && index++ < known)
            continue;
        mDeliveredRows.push_back(record);
        // A record counts as an error when its error code is nonzero.
        mDeliveredErrors += record->errorCode != 0 ? 1 : 0;
    }
    // Without a DataBrowser for the delivered list, only the rows and the error count are updated.
    if (auto* list = qobject_cast<DataBrowser*>(BuiltControl(ControlRole::DeliveredList))) {
        // Items are added one by one only while the list still holds exactly the known rows. Any
        // other count empties it and adds every row again.
        if (appended && list->CountItems() == UInt32(known)) {
            std::vector<DataBrowserItemID> items;
            // With known = 3 and count = 5, items 4 and 5 are added.
            for (SInt32 item = known + 1; item <= count; ++item)
                items.push_back(DataBrowserItemID(item));
            list->AddItems(UInt32(items.size()), items.data());
        } else {
            list->RemoveAllItems();
            list->AddItems(UInt32(count));
        }
        // Zero or a negative item reveals nothing.
        if (inRevealItem > 0)
            list->RevealItem(DataBrowserItemID(inRevealItem), 0, false);
    }
    UpdateErrorCount();
}

void CBrevantoWindow::UpdateErrorCount()
{
    // Singular only for exactly one: "1 error", but "0 errors" and "2 errors".
    SetControlTitleWithCFString(BuiltControl(ControlRole::ErrorCountCaption),
                                QString::number(mDeliveredErrors) + (mDeliveredErrors == 1 ? " error" : " errors"));
}

const DeliveredRecipient* CBrevantoWindow::DeliveredRow(DataBrowserItemID inItem) const
{
    // Item IDs count from 1; 0 or any ID past the rows gives null.
    return inItem >= 1 && inItem <= mDeliveredRows.size() ? mDeliveredRows[inItem - 1] : nullptr;
}

OSStatus CBrevantoWindow::DeliveredItemData(DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                            DataBrowserItemData& ioData)
{
    const DeliveredRecipient* record = DeliveredRow(inItem);
    if (!record)
        return errDataBrowserItemNotFound;
    switch (inProperty) {
    // The index column shows the row's place in delivery order, not the recipient's index in the
    // source.
    case kIndexColumn: ioData.text = QString::number(inItem); break;
    case kFirstNameColumn: ioData.text = record->firstName; break;
    case kLastNameColumn: ioData.text = record->lastName; break;
    case kEmailColumn: ioData.text = record->emailAddress; break;
    case kErrorColumn: ioData.text = QString::fromUtf8(record->errorText.text); break;
    case kRetriesColumn: ioData.text = QString::number(record->retries); break;
    default: return errDataBrowserPropertyNotSupported;
    }
    return noErr;
}

bool CBrevantoWindow::DeliveredLess(DataBrowserItemID inA, DataBrowserItemID inB, DataBrowserPropertyID inProperty) const
{
    const DeliveredRecipient* a = DeliveredRow(inA);
    const DeliveredRecipient* b = DeliveredRow(inB);
    // A missing row makes the pair compare equal, not sort first.
    if (!a || !b)
        return false;
    const auto less = [](const QString& inX, const QString& inY, Qt::CaseSensitivity inCase) {
        return inX.compare(inY, inCase) < 0;
    };
    switch (inProperty) {
    case kIndexColumn: return inA < inB;
    // Error texts compare ignoring case. Names and addresses compare by UTF-16 code units, so
    // "bob" sorts after "Zed".
    case kErrorColumn:
        return less(QString::fromUtf8(a->errorText.text), QString::fromUtf8(b->errorText.text), Qt::CaseInsensitive);
    case kFirstNameColumn: return less(a->firstName, b->firstName, Qt::CaseSensitive);
    case kLastNameColumn: return less(a->lastName, b->lastName, Qt::CaseSensitive);
    case kEmailColumn: return less(a->emailAddress, b->emailAddress, Qt::CaseSensitive);
    case kRetriesColumn: return a->retries < b->retries;
    default: return false;
    }
}

// ---- Attachments list ----

OSStatus CBrevantoWindow::AttachmentItemData(DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                             DataBrowserItemData& ioData)
{
    // An item outside the attachment paths has no row.
    const QString path = PathAt(mAttachmentPaths, inItem);
    if (path.isEmpty())
        return errDataBrowserItemNotFound;
    switch (inProperty) {
    case kIndexColumn: ioData.text = QString::number(inItem); break;
    case kNameColumn: {
        ioData.text = QFileInfo(path).fileName();
        // Icons are cached by path on first request. A file changed later keeps its first icon for
        // the life of the cache.
        auto icon = mAttachmentIcons.constFind(path);
        if (icon == mAttachmentIcons.constEnd())
            icon = mAttachmentIcons.insert(path, QFileIconProvider().icon(QFileInfo(path)));
        ioData.icon = *icon;
        break;
    }
    case kPathColumn: ioData.text = path; break;
    case kSizeColumn: ioData.text = AttachmentSizeCell(path); break;
    default: return errDataBrowserPropertyNotSupported;
    }
    return noErr;
}

bool CBrevantoWindow::AttachmentsLess(DataBrowserItemID inA, DataBrowserItemID inB,
                                      DataBrowserPropertyID inProperty) const
{
    // Properties below 1024 belong to the list itself; they compare equal here.
    if (inProperty < kFirstOwnProperty)
        return false;
    const QString a = PathAt(mAttachmentPaths, inA);
    const QString b = PathAt(mAttachmentPaths, inB);
    switch (inProperty) {
    case kIndexColumn: return inA < inB;
    // Only file names are compared, lowercased as UTF-8 bytes. Two files of the same name in
    // different folders are equal.
    case kNameColumn: return LowerBytesBefore(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    case kPathColumn: return LowerBytesBefore(a, b);
    // Folders and missing files sort as size 0, before any nonempty file.
    case kSizeColumn: return SortSize(a) < SortSize(b);
    default: return false;
    }
}

void CBrevantoWindow::AttachmentsNotification(DataBrowser* inList, DataBrowserItemID inItem, UInt32 inMessage)
{
    // A double click on a row opens its file with the system's default application.
    if (inMessage == kDataBrowserItemDoubleClicked) {
        if (const QString path = PathAt(mAttachmentPaths, inItem); !path.isEmpty())
            Launcher::Current().Open(path);
    }
    // This runs on every notification, not only selection changes, so the Remove button follows
    // the selection after any change to the list.
    if (inList->GetSelectedItems().empty())
        DisableControl(Control(ControlRole::RemoveAttachmentButton));
    else
        EnableControl(Control(ControlRole::RemoveAttachmentButton));
}

// Only regular, visible files are attached from the folder. Subfolders and items whose Finder info
// cannot be read are skipped.
Boolean CBrevantoWindow::AttachFolderFiles(const QString& inFolder)
{
    FSRef folder;
    if (FSPathMakeRef(inFolder, &folder) != noErr)
        return false;
    std::vector<FSRef> items;
    ItemCount count = 0;
    Boolean changed = false;
    GetFolderItems(&folder, &items, &count, &changed);
    bool added = false;
    for (const FSRef& item : items) {
        const QString path = QString::fromStdString(item.path);
        FileInfo info;
        Boolean isFolder = false;
        if (!QFileInfo(path).isFile() || GetFinderInfo(&item, &info, nullptr, &isFolder) != noErr || isFolder ||
            (info.finderFlags & kIsInvisible))
            continue;
        // Each file the append accepts refreshes the list and marks the window edited at once.
        if (AppendAttachmentPath(path)) {
            added = true;
            RefreshAttachmentsList();
            WindowAttributes::SetWindowModified(GetMainWindow(), true);
        }
    }
    // True when at least one file of the folder was added.
    return added;
}

// A row dragged onto another changes places with it; dropped files are added (a folder's files
// unless folders travel zipped; text and PDF files converted or split as the settings say).
bool CBrevantoWindow::ReceiveAttachmentDrop(const QMimeData* inData, DataBrowserItemID inTarget)
{
    // A drag from this list carries an item ID. It is handled before any files, and its rows trade
    // places.
    if (const std::optional<DataBrowserItemID> dragged = DraggedAttachmentItem(inData)) {
        const auto count = DataBrowserItemID(mAttachmentPaths.size());
        // Both rows must be existing items. Dropping on no row (0) or a stale ID refuses the drop.
        if (*dragged < 1 || inTarget < 1 || *dragged > count || inTarget > count)
            return false;
        // A swap, not a move: dropping row 1 onto row 3 of [a, b, c] gives [c, b, a].
        mAttachmentPaths.swapItemsAt(qsizetype(*dragged - 1), qsizetype(inTarget - 1));
        RefreshAttachmentsList();
        WindowAttributes::SetWindowModified(GetMainWindow(), true);
        return true;
    }
    const std::optional<QStringList> files = DraggedFiles(inData);
    if (!files)
        return false;
    bool result = false;
    for (const QString& path : *files) {
        // A folder is expanded into its files only when folders are not zipped and it is not taken
        // as a text file type. Every other path goes to AddAttachmentFile.
        if (QFileInfo(path).isDir() && !GetZipFolders() && !IsTextFileType(path)) {
            result = AttachFolderFiles(path);
            continue;
        }
        // The list is refreshed and the window marked edited after each dropped path, not once at
        // the end.
        AddAttachmentFile(path);
        RefreshAttachmentsList();
        WindowAttributes::SetWindowModified(GetMainWindow(), true);
        result = true;
    }
    return result;
}

// ---- Set-up ----

// Each list finds its window through the ('KWRD', 'Mail') property; the callbacks serve the
// rows of the window's data. Each list gets them when its window is built.
void CBrevantoWindow::InstallListCallbacks(ControlRole inList)
{
    // Only a DataBrowser gets callbacks; any other control is left as it is.
    auto* list = qobject_cast<DataBrowser*>(Control(inList));
    if (!list)
        return;
    const CBrevantoWindow* self = this;
    // The property holds the raw bytes of the window's pointer, not a copy of the window. It is
    // only good while this window exists.
    SetControlProperty(list, 'KWRD', 'Mail', QByteArray(reinterpret_cast<const char*>(&self), sizeof self));
    // The filter is a child of the list, so it is freed with the list even if the list is never
    // shown.
    list->installEventFilter(new FitColumnsOnFirstShow(list));
    if (inList == ControlRole::RecipientsList) {
        DataBrowserCallbacks callbacks;
        // Only the recipients list forwards set requests to its item-data method; the other two
        // lists answer them as not supported.
        callbacks.itemData = [this](DataBrowser*, DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                    DataBrowserItemData& ioData, bool inSetValue) {
            return RecipientItemData(inItem, inProperty, ioData, inSetValue);
        };
        callbacks.compare = [this](DataBrowser*, DataBrowserItemID inA, DataBrowserItemID inB,
                                   DataBrowserPropertyID inProperty) { return RecipientsLess(inA, inB, inProperty); };
        callbacks.notification = [this](DataBrowser*, DataBrowserItemID inItem, UInt32 inMessage) {
            // Double click turns the 1-based item into the 0-based index
            // ShowRecipientInAddressBook expects.
            if (inMessage == kDataBrowserItemDoubleClicked)
                ShowRecipientInAddressBook(SInt32(inItem) - 1);
        };
        callbacks.contextMenu = [this](DataBrowser*, QPoint inGlobal) { ShowRecipientsContextMenu(inGlobal); };
        // Any local-file drag or an empty drag may land here; the receiver then picks the files it
        // can import.
        callbacks.acceptDrag = [](DataBrowser*, const QMimeData* inData, DataBrowserItemID) {
            return DraggedFiles(inData).has_value();
        };
        callbacks.receiveDrag = [this](DataBrowser*, const QMimeData* inData, DataBrowserItemID) {
            return ReceiveRecipientFiles(inData);
        };
        list->SetCallbacks(callbacks);
        // Recipients start in source order, increasing by index.
        list->SetSortProperty(kIndexColumn);
        list->SetSortOrder(kDataBrowserOrderIncreasing);
    } else if (inList == ControlRole::DeliveredList) {
        DataBrowserCallbacks callbacks;
        callbacks.itemData = [this](DataBrowser*, DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                    DataBrowserItemData& ioData, bool inSetValue) {
            // Delivered rows are read-only, so a set request is refused before reaching the row
            // lookup.
            return inSetValue ? OSStatus(errDataBrowserPropertyNotSupported)
                              : DeliveredItemData(inItem, inProperty, ioData);
        };
        callbacks.compare = [this](DataBrowser*, DataBrowserItemID inA, DataBrowserItemID inB,
                                   DataBrowserPropertyID inProperty) { return DeliveredLess(inA, inB, inProperty); };
        list->SetCallbacks(callbacks);
        // Delivered rows start in delivery order, increasing by index.
        list->SetSortProperty(kIndexColumn);
        list->SetSortOrder(kDataBrowserOrderIncreasing);
    } else if (inList == ControlRole::AttachmentsList) {
        DataBrowserCallbacks callbacks;
        callbacks.itemData = [this](DataBrowser*, DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                                    DataBrowserItemData& ioData, bool inSetValue) {
            return inSetValue ? OSStatus(errDataBrowserPropertyNotSupported)
                              : AttachmentItemData(inItem, inProperty, ioData);
        };
        callbacks.compare = [this](DataBrowser*, DataBrowserItemID inA, DataBrowserItemID inB,
                                   DataBrowserPropertyID inProperty) { return AttachmentsLess(inA, inB, inProperty); };
        // Every notification goes on, so the Remove button stays in step with the selection.
        callbacks.notification = [this](DataBrowser* inList, DataBrowserItemID inItem, UInt32 inMessage) {
            AttachmentsNotification(inList, inItem, inMessage);
        };
        callbacks.addDragItem = [](DataBrowser*, DataBrowserItemID inItem, QMimeData* ioData) {
            // Writes the item ID in the form that DraggedAttachmentItem reads back.
            ioData->setData(kAttachmentItemType, QByteArray(reinterpret_cast<const char*>(&inItem), sizeof inItem));
            return true;
        };
        callbacks.acceptDrag = [](DataBrowser*, const QMimeData* inData, DataBrowserItemID) {
            // Either a row moved within the list or local files from outside.
            return DraggedAttachmentItem(inData).has_value() || DraggedFiles(inData).has_value();
        };
        callbacks.receiveDrag = [this](DataBrowser*, const QMimeData* inData, DataBrowserItemID inTarget) {
            return ReceiveAttachmentDrop(inData, inTarget);
        };
        list->SetCallbacks(callbacks);
        // The attachments list is filled as soon as its callbacks are in place.
        RefreshAttachmentsList();
    }
}
