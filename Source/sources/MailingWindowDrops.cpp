/*
 * Handles drags onto the mailing window's three nib windows. Tracking highlights the target field
 * under the mouse. Receiving finds the field under the drop point and passes the drag to a
 * MailingWindowDrop, which fills fields from a vCard or sets the source. TargetRolesOf is the one
 * list of target fields, shared by handler installation, tracking and receiving. A window is found
 * through its reference constant and then matched against the mailing's built windows. A text drop
 * can start a CPageTitleThread, adopted by the mailing window, which sets the subject from the
 * page title only if the source field still holds that address.
 */
#include "MailingWindowDrops.h"

#include "AddressBookAccess.h"
#include "CBrevantoWindow.h"
#include "CHTTPRequest.h"
#include "CThread.h"
#include "CURL.h"
#include "ControlValues.h"
#include "FileManager.h"
#include "FileRefUtilities.h"
#include "IconWell.h"
#include "MemoryBlocks.h"
#include "PathHelpers.h"
#include "PreferenceGetters.h"
#include "VCard.h"
#include "VCardReading.h"
#include "SiteIcons.h"
#include "WebEnvironment.h"
#include "CEnvironment.h"
#include "WholeFileWrite.h"
#include "WindowAttributes.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

namespace {

// Passed both to the HEAD request and to the GET, so each of the two requests of one title fetch
// gets this limit.
constexpr SInt32 kTitleTimeoutSeconds = 10;

using ENib = CBrevantoWindow::ENibWindow;

// The target fields of each window that takes drops, in the order they are tried.
const std::vector<ControlRole>& TargetRolesOf(ENib inWhich)
{
    static const std::vector<ControlRole> main = {ControlRole::SenderNameField, ControlRole::SenderEmailField,
                                                  ControlRole::SourceField};
    static const std::vector<ControlRole> addRecipient = {ControlRole::AddFirstNameField, ControlRole::AddLastNameField,
                                                          ControlRole::AddEmailField};
    static const std::vector<ControlRole> otherOptions = {ControlRole::CcField, ControlRole::BccField,
                                                          ControlRole::ReturnPathField, ControlRole::ReplyToField};
    // Windows that take no drops get this empty list, so every loop over their targets runs zero
    // times and no targets are registered.
    static const std::vector<ControlRole> none;
    switch (inWhich) {
    case ENib::main: return main;
    case ENib::addRecipient: return addRecipient;
    case ENib::otherOptions: return otherOptions;
    default: return none;
    }
}

CBrevantoWindow* MailingWindowOf(WindowRef inWindow)
{
    // The window's reference constant is taken to be the mailing window; a null window gives null.
    return inWindow ? static_cast<CBrevantoWindow*>(WindowAttributes::GetWRefCon(inWindow)) : nullptr;
}

std::optional<ENib> WhichWindow(CBrevantoWindow& inMailing, WindowRef inWindow)
{
    // The role of a window is found by identity, so a window that belongs to another mailing, or
    // to none, gives nullopt.
    for (ENib which : {ENib::main, ENib::addRecipient, ENib::otherOptions}) {
        if (inMailing.BuiltWindow(which) == inWindow)
            return which;
    }
    return std::nullopt;
}

// The visible target field of the window whose bounds hold the point; null when none.
ControlRole TargetAt(CBrevantoWindow& inMailing, ENib inWhich, QPoint inPoint, bool* outFound)
{
    *outFound = false;
    // Callers must check outFound: when no visible field's bounds hold the point, SourceField
    // still comes back, with outFound false.
    WindowRef window = inMailing.Window(inWhich);
    for (ControlRole role : TargetRolesOf(inWhich)) {
        ControlRef field = inMailing.Control(role);
        if (!field || !field->isVisibleTo(window))
            continue;
        QRect bounds;
        GetControlBounds(field, &bounds);
        if (bounds.contains(inPoint)) {
            *outFound = true;
            return role;
        }
    }
    return ControlRole::SourceField;
}

// A text cut to 255 UTF-8 bytes on a character boundary, as the fields hold them.
QString Cut255(const QString& inText) { return QString::fromUtf8(CString256(inText.toUtf8().constData()).text); }

CommandT AddressTypeOf(ControlRef inPopup)
{
    // The command of the popup's selected item; a null popup counts as type 0.
    return inPopup ? GetPopupItemCommand(inPopup, GetControl32BitValue(inPopup)) : 0;
}

// The vCard's person for the popup's address type: name (first and last, else the
// organization), first, last and e-mail; all empty for type 0. False when no person.
struct DroppedPerson {
    QString name;
    QString first;
    QString last;
    QString email;
};

// The drag's vCard data goes to ReadVCards and only the first card that parsed is used; later
// cards are ignored. With address type 0 an empty person comes back, so the drop empties the
// fields it sets.
std::optional<DroppedPerson> PersonOfDrag(DragRef& inDrag, ControlRef inAddressTypePopup)
{
    const QByteArray data = CopyDragVCardData(inDrag);
    if (data.isNull())
        return std::nullopt;
    // Read by the rule every path reads a person's text by; a card that needed its encoding
    // found says so in the log, with its name as read.
    std::vector<ReadVCard> cards = ReadVCards(data);
    const auto first = std::find_if(cards.begin(), cards.end(), [](const ReadVCard& inCard) { return inCard.chunk.parsed; });
    if (first == cards.end())
        return std::nullopt;
    if (!first->readAs.isEmpty())
        LogLine(CardReadingText(VCardNameOf(first->chunk.card), first->readAs, first->doubtful, QStringLiteral("The dropped card")));
    const ContactsRecord person(std::move(first->chunk.card));
    DroppedPerson dropped;
    const CommandT type = AddressTypeOf(inAddressTypePopup);
    if (type == 0)
        return dropped;
    CText name;
    CText email;
    // The name and e-mail depend on the address type; the first and last names below are read from
    // the record whatever the type.
    GetRecordOrganizationOrName(nullptr, &person, type, name, email, false);
    const auto textOf = [](const CText& inText) { return QString::fromUtf8(inText.buffer ? inText.buffer : ""); };
    dropped.name = textOf(name);
    dropped.first = GetRecordFirstName(&person);
    dropped.last = GetRecordLastName(&person);
    dropped.email = textOf(email);
    return dropped;
}

void SetField(ControlRef inField, const QString& inText)
{
    SetControlText(inField, Cut255(inText));
    Draw1Control(inField);
}

// Fetches a dropped address's page title and makes it the subject, while the source field
// still holds that address.
class CPageTitleThread : public CThread {
public:
    // The window pointer is held raw; the window adopts this thread in StartTitleFetch.
    CPageTitleThread(CBrevantoWindow* inWindow, const QString& inAddress)
        : mWindow(inWindow)
        , mAddress(inAddress)
    {
    }

    void* Run() override
    {
        const QString title = FetchTitle();
        CheckStop();
        // The field is compared trimmed because StartTitleFetch passes the trimmed text, so
        // surrounding blanks the user typed do not stop the match; a changed source drops the
        // title.
        if (title.isEmpty() || GetControlText(mWindow->Control(ControlRole::SourceField)).trimmed() != mAddress)
            return nullptr;
        SetField(mWindow->Control(ControlRole::SubjectField), title);
        return nullptr;
    }

private:
    QString FetchTitle()
    {
        QByteArray page;
        // For web addresses, a HEAD request must report text/html before the page is fetched, so
        // large non-HTML downloads are never made.
        if (mAddress.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            mAddress.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            const std::string address = mAddress.toStdString();
            const std::string agent = WebEnvironment::UserAgent();
            CURL head(address.c_str());
            if (!head.Head(agent.c_str(), "", "", kTitleTimeoutSeconds) ||
                !QString::fromUtf8(head.contentType.text).startsWith(QLatin1String("text/html"), Qt::CaseInsensitive))
                return {};
            CheckStop();
            CHTTPRequest request(kTitleTimeoutSeconds, true);
            request.Get(address.c_str(), agent.c_str(), "", "");
            const SInt32 length = request.GetDataLength();
            if (Ptr data = request.GetData()) {
                page = QByteArray(data, length);
                DisposePtr(data);
            }
        } else if (mAddress.startsWith('/')) {
            CString256 type;
            if (!GetMIMETypeForName(QFileInfo(mAddress).fileName().toUtf8().constData(), type) ||
                !QString::fromUtf8(type.text).startsWith(QLatin1String("text/html"), Qt::CaseInsensitive))
                return {};
            std::string bytes;
            if (ReadWholeFileBytes(mAddress.toStdString(), &bytes) == noErr)
                page = QByteArray::fromStdString(bytes);
        }
        // The page is decoded with the system codec whatever its declared charset.
        QStringDecoder decoder(QStringConverter::System);
        const QString text = decoder(page);
        const qsizetype open = text.indexOf(QLatin1String("<TITLE>"), 0, Qt::CaseInsensitive);
        if (open < 0)
            return {};
        const qsizetype close = text.indexOf(QLatin1String("</TITLE>"), open + 7, Qt::CaseInsensitive);
        // Seven is the length of "<TITLE>". For "<title>Hi</title>", open is 0 and close is 9, so
        // mid(7, 2) gives "Hi". The title is not trimmed; SetField cuts it to 255 bytes.
        return close < 0 ? QString() : text.mid(open + 7, close - open - 7);
    }

    CBrevantoWindow* mWindow;
    QString mAddress;
};

class MailingWindowDrop {
public:
    MailingWindowDrop(CBrevantoWindow& inMailing, DragRef& inDrag)
        : mMailing(inMailing)
        , mDrag(inDrag)
    {
    }

    void OnSender()
    {
        const std::optional<DroppedPerson> person =
            PersonOfDrag(mDrag, mMailing.Control(ControlRole::SenderAddressTypePopup));
        if (!person)
            return;
        SetField(mMailing.Control(ControlRole::SenderNameField), person->name);
        SetField(mMailing.Control(ControlRole::SenderEmailField), person->email);
    }

    void OnAddRecipient()
    {
        const std::optional<DroppedPerson> person =
            PersonOfDrag(mDrag, mMailing.Control(ControlRole::AddAddressTypePopup));
        if (!person)
            return;
        SetField(mMailing.Control(ControlRole::AddFirstNameField), person->first);
        SetField(mMailing.Control(ControlRole::AddLastNameField), person->last);
        SetField(mMailing.Control(ControlRole::AddEmailField), person->email);
    }

    void OnOtherOption(ControlRole inField)
    {
        const std::optional<DroppedPerson> person =
            PersonOfDrag(mDrag, mMailing.Control(ControlRole::OptionsAddressTypePopup));
        if (!person)
            return;
        const QString text = person->name.isEmpty() ? person->email : person->name + " <" + person->email + ">";
        SetField(mMailing.Control(inField), text);
    }

    void OnSource()
    {
        QByteArray data;
        // A file flavour on item 1 wins over text; text is read only when the item has no file
        // flavour.
        if (mDrag.GetFlavorData(1, 'hfs ', &data)) {
            DropItem(QString::fromUtf8(data));
            return;
        }
        if (!mDrag.GetFlavorData(1, 'utf8', &data))
            return;
        const QString text = QString::fromUtf8(data);
        if (text.isEmpty())
            return;
        SetSource(text);
        if (CBrevantoWindow::GetSetSubjectToTitle())
            StartTitleFetch(text.trimmed());
    }

private:
    void DropItem(const QString& inPath)
    {
        FSRef item;
        bool folder = false;
        // A path that cannot be turned into a reference ends the drop quietly.
        if (FSPathMakeRef(inPath, &item, &folder) != noErr)
            return;
        if (folder) {
            DropFolder(inPath);
            return;
        }
        // A web location file supplies its address as the source, handled like dropped text; other
        // files become the source themselves.
        if (QFileInfo(inPath).suffix().compare(QLatin1String("webloc"), Qt::CaseInsensitive) == 0) {
            const QString address = ReadWeblocURL(item);
            if (address.isEmpty())
                return;
            SetSource(address);
            if (CBrevantoWindow::GetSetSubjectToTitle())
                StartTitleFetch(address.trimmed());
            return;
        }
        SetSource(inPath);
        if (CBrevantoWindow::GetSetSubjectToFilename())
            SetField(mMailing.Control(ControlRole::SubjectField), QFileInfo(inPath).fileName());
    }

    // Its visible regular files, or itself when folders travel zipped.
    void DropFolder(const QString& inPath)
    {
        if (GetZipFolders())
            mMailing.AppendAttachmentPath(inPath);
        else
            mMailing.AttachFolderFiles(inPath);
        mMailing.RefreshAttachmentsList();
        // Attachments changed, so the main window is marked modified; setting only the source does
        // not do this here.
        WindowAttributes::SetWindowModified(mMailing.GetMainWindow(), true);
    }

    void SetSource(const QString& inText)
    {
        ControlRef field = mMailing.Control(ControlRole::SourceField);
        SetControlText(field, inText);
        Draw1Control(field);
        // The view button and the site icon are refreshed after each change of the source.
        mMailing.UpdateViewButton();
        if (auto* well = qobject_cast<IconWell*>(mMailing.Control(ControlRole::SiteIconWell)))
            well->SetIcon(GetSiteIcon(mMailing.mWebPageURL));
    }

    void StartTitleFetch(const QString& inAddress)
    {
        auto* thread = new CPageTitleThread(&mMailing, inAddress);
        // The window takes the thread before it is resumed, so it already owns the thread once it
        // runs.
        mMailing.AdoptThread(thread);
        thread->Resume();
    }

    CBrevantoWindow& mMailing;
    DragRef& mDrag;
};

} // namespace

OSStatus InstallMailingWindowDragHandlers(WindowRef inWindow)
{
    // The receive handler is installed only when tracking installed, and the first error is
    // returned as is.
    OSStatus error = InstallTrackingHandler(inWindow, MailingWindowDragTracking);
    if (error != noErr)
        return error;
    error = InstallReceiveHandler(inWindow, MailingWindowDragReceive);
    if (error != noErr)
        return error;
    CBrevantoWindow* mailing = MailingWindowOf(inWindow);
    // A window whose reference constant is not a mailing, or that is none of its three windows,
    // keeps its handlers but gets no drag targets.
    const std::optional<ENib> which = mailing ? WhichWindow(*mailing, inWindow) : std::nullopt;
    if (which) {
        QList<ControlRef> targets;
        for (ControlRole role : TargetRolesOf(*which))
            targets << mailing->Control(role);
        SetDragTargets(inWindow, targets);
    }
    return noErr;
}

bool IsExistingHFSItemDrag(DragRef& inDrag, UInt16 inItem)
{
    QByteArray path;
    // The flavour holds a UTF-8 path; true for folders as well as files.
    return inDrag.GetFlavorData(inItem, 'hfs ', &path) && QFileInfo::exists(QString::fromUtf8(path));
}

namespace {

bool IsVCardFileName(const QString& inPath)
{
    const QFileInfo file(inPath);
    return file.isFile() && (file.suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0 ||
                             file.suffix().compare(QLatin1String("vcard"), Qt::CaseInsensitive) == 0);
}

} // namespace

QByteArray CopyDragVCardData(DragRef& inDrag)
{
    QByteArray data;
    // Item numbers start at 1. Any item's non-empty vCard flavour is taken before any file is
    // looked at.
    for (UInt16 item = 1; item <= inDrag.CountItems(); ++item) {
        if (inDrag.GetFlavorData(item, 'vCrd', &data) && !data.isEmpty())
            return data;
    }
    // A vCard file dropped from the file manager gives its card as the address book's does.
    for (UInt16 item = 1; item <= inDrag.CountItems(); ++item) {
        QByteArray path;
        QByteArray bytes;
        // Files count only by a .vcf or .vcard suffix, a read within kLargestListFile and contents
        // that start as a vCard.
        if (inDrag.GetFlavorData(item, 'hfs ', &path) && IsVCardFileName(QString::fromUtf8(path)) &&
            ReadWholeFileBytes(path.toStdString(), &bytes, kLargestListFile) == noErr && StartsAsVCard(bytes))
            return bytes;
    }
    // A default QByteArray is null, which is what callers test with isNull.
    return {};
}

bool IsAcceptableMailingDrag(DragRef& inDrag)
{
    if (inDrag.CountItems() != 1)
        return false;
    // The first flavour of the item that appears in this switch decides. An item listing 'hfs '
    // before 'utf8' is refused when its path does not exist, even though it carries text.
    for (FlavorType flavor : inDrag.ItemFlavors(1)) {
        switch (flavor) {
        case 'utf8':
        case 'utxt': return true;
        case 'vCrd': return !CopyDragVCardData(inDrag).isNull();
        case 'furl':
        case 'hfs ':
        case 'phfs': return IsExistingHFSItemDrag(inDrag, 1);
        default: break;
        }
    }
    return false;
}

OSErr MailingWindowDragTracking(DragTrackingMessage inMessage, WindowRef inWindow, DragRef& inDrag)
{
    // Acceptability is checked on every message, so an unacceptable drag never highlights.
    if (!IsAcceptableMailingDrag(inDrag))
        return noErr;
    if (inMessage == DragTrackingMessage::leaveWindow) {
        HideDragHilite(inWindow);
        return noErr;
    }
    // Only movement inside the window updates the highlight; enter and other messages change
    // nothing.
    if (inMessage != DragTrackingMessage::inWindow)
        return noErr;
    CBrevantoWindow* mailing = MailingWindowOf(inWindow);
    const std::optional<ENib> which = mailing ? WhichWindow(*mailing, inWindow) : std::nullopt;
    ControlRef under = inDrag.ControlUnderMouse();
    if (!which || !under) {
        HideDragHilite(inWindow);
        return noErr;
    }
    for (ControlRole role : TargetRolesOf(*which)) {
        if (mailing->Control(role) != under)
            continue;
        QRect bounds;
        GetControlBounds(under, &bounds);
        // Inset by one pixel on each side: bounds (10, 10) sized 100×20 give (11, 11) sized 98×18.
        ShowDragHilite(inWindow, bounds.adjusted(1, 1, -1, -1));
        return noErr;
    }
    HideDragHilite(inWindow);
    return noErr;
}

OSErr MailingWindowDragReceive(WindowRef inWindow, DragRef& inDrag)
{
    const bool acceptable = IsAcceptableMailingDrag(inDrag);
    CBrevantoWindow* mailing = MailingWindowOf(inWindow);
    // The highlight is removed before any check, so no refused drop leaves it showing.
    HideDragHilite(inWindow);
    if (!mailing || !acceptable)
        return noErr;
    const std::optional<ENib> which = WhichWindow(*mailing, inWindow);
    if (!which)
        return noErr;
    bool found = false;
    // The field is found by the drop point within visible field bounds, not by the control under
    // the mouse as tracking does.
    const ControlRole target = TargetAt(*mailing, *which, inDrag.Mouse(), &found);
    if (!found)
        return noErr;
    MailingWindowDrop drop(*mailing, inDrag);
    switch (target) {
    case ControlRole::SenderNameField:
    case ControlRole::SenderEmailField: drop.OnSender(); break;
    case ControlRole::SourceField: drop.OnSource(); break;
    case ControlRole::AddFirstNameField:
    case ControlRole::AddLastNameField:
    case ControlRole::AddEmailField: drop.OnAddRecipient(); break;
    // The remaining target roles are the Cc, Bcc, Return-Path and Reply-To fields, each filled
    // with one "Name <address>" text.
    default: drop.OnOtherOption(target); break;
    }
    return noErr;
}
