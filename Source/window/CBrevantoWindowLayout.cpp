// What a mailing window remembers outside its content: its layout and list states, written into
// its own document file at close, and its choices, written to the preferences at close and
// taken by every new window. A document from someone else (ReceivedMailingGuard) writes no
// choices: they are not the user's until the user saves it.
#include "CBrevantoWindow.h"

#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "DocumentTrustMark.h"
#include "Drawer.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "WholeFileWrite.h"
#include "WindowAttributes.h"
#include "WindowBoundsData.h"

#include <QFileInfo>

namespace {

void KeepNumber(PreferenceChanges& ioChanges, const char* inKey, SInt32 inValue)
{
    ioChanges.Set(CString256(inKey), QByteArray::number(SInt16(inValue)).constData());
}

bool HasPreference(const char* inKey) { return GetPreference(CString256(inKey)) != nullptr; }

CFPropertyList BrowserState(ControlRef inList)
{
    auto* browser = qobject_cast<DataBrowser*>(inList);
    return browser ? browser->GetUserState() : CFPropertyList();
}

} // namespace

// The document's dictionary gets the keys inFill sets and replaces the file atomically; a window
// without a document, a read-only or vanished file, or a file that is not a dictionary is left
// alone. These keys do not count as an edit.
bool CBrevantoWindow::WriteIntoDocument(const std::function<void(CFPropertyList::Dictionary&)>& inFill)
{
    if (mDocumentPath.isEmpty())
        return false;
    const QFileInfo info(mDocumentPath);
    // A read-only document stays as it is, even for a user the system lets write anyway.
    if (!info.isFile() || !info.isWritable() || !(info.permissions() & QFile::WriteOwner))
        return false;
    std::string bytes;
    if (ReadWholeFileBytes(mDocumentPath.toStdString(), &bytes) != noErr)
        return false;
    QString error;
    const CFPropertyList document =
        CFPropertyListReader::Read(QByteArrayView(bytes.data(), qsizetype(bytes.size())), &error);
    if (!error.isEmpty() || !document.IsDictionary())
        return false;
    CFPropertyList::Dictionary dictionary = document.ToDictionary();
    inFill(dictionary);
    // The user's own document stays theirs; a received one is not made theirs by closing it.
    const bool fileMarked =
        DocumentTrustMark::Check(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).Holds(document);
    std::string().swap(bytes);
    const bool mark = mReceivedGuard.MarksWrite(DocumentWrite::layout, {}, fileMarked);
    return DocumentTrustMark::WriteFile(CFPropertyList(dictionary), mDocumentPath, WholeFileMode::ExistingOnly, mark) ==
           noErr;
}

void CBrevantoWindow::SaveBrowserStates()
{
    WriteIntoDocument([this](CFPropertyList::Dictionary& ioDocument) {
        const std::pair<const char*, ControlRole> lists[] = {
            {"AttachmentsDB", ControlRole::AttachmentsList},
            {"RecipientsDB", ControlRole::RecipientsList},
            {"DeliveredRecipientsDB", ControlRole::DeliveredList},
        };
        for (const auto& [key, role] : lists) {
            const CFPropertyList state = BrowserState(Control(role));
            if (!state.IsNull())
                ioDocument.insert(QString::fromLatin1(key), state);
        }
    });
}

void CBrevantoWindow::SaveWindowLayout()
{
    WriteIntoDocument([this](CFPropertyList::Dictionary& ioDocument) {
        const auto putBounds = [&ioDocument](const char* inKey, WindowRef inWindow) {
            if (inWindow)
                ioDocument.insert(QString::fromLatin1(inKey),
                                  CFPropertyList(BoundsData(WindowAttributes::GetContentBounds(inWindow))));
        };
        putBounds("WindowBounds", GetMainWindow());
        if (WindowRef drawer = Window(ENibWindow::drawer)) {
            putBounds("AttachmentsDrawerBounds", drawer);
            ioDocument.insert("AttachmentsDrawerOpen", CFPropertyList(Drawer::GetDrawerState(drawer) == kWindowDrawerOpen));
            ioDocument.insert("AttachmentsDrawerUseBinhex",
                              CFPropertyList(GetControl32BitValue(Control(ControlRole::BinHexCheckBox)) == 1));
            ioDocument.insert("AttachmentsDrawerAttachmentsDisposition",
                              CFPropertyList(int(SInt16(GetControl32BitValue(Control(ControlRole::DispositionPopup))))));
        }
        putBounds("RecipientsSheetBounds", Window(ENibWindow::recipients));
        putBounds("PlainTextAlternativeSheetBounds", Window(ENibWindow::plainTextAlternative));
        putBounds("PreambleSheetBounds", Window(ENibWindow::preamble));
        putBounds("EpilogueSheetBounds", Window(ENibWindow::epilogue));
        putBounds("ProgressSheetBounds", Window(ENibWindow::progress));
    });
}

void CBrevantoWindow::SaveWindowDefaults()
{
    // A received document's values are someone else's choices: they become no new window's.
    if (!mReceivedGuard.IsOwn())
        return;
    // The popups and check boxes whose values every new window takes.
    static constexpr struct {
        const char* key;
        ControlRole role;
    } kKeptValues[] = {
        {kDefaultCharsetKey, ControlRole::CharsetPopup},
        {kFromMeAtKey, ControlRole::FromMeAtPopup},
        {kGroupKey, ControlRole::GroupPopup},
        {kAddressTypeKey, ControlRole::AddressTypePopup},
        {kSenderAddressTypeKey, ControlRole::SenderAddressTypePopup},
        {kOtherOptionsAddressTypeKey, ControlRole::OptionsAddressTypePopup},
        {kAddRecipientAddressTypeKey, ControlRole::AddAddressTypePopup},
        {kAuthenticationTypeKey, ControlRole::AuthenticationPopup},
        {kSSLAuthenticationTypeKey, ControlRole::SecureAuthenticationPopup},
        {kUseOrganizationKey, ControlRole::UseOrganizationCheckBox},
        {kImageHTMLKey, ControlRole::ImageHTMLCheckBox},
        {kUseBinhexKey, ControlRole::BinHexCheckBox},
        {kAttachmentsDispositionKey, ControlRole::DispositionPopup},
    };
    SaveServerDefaults(true);
    PreferenceChanges changes;
    for (const auto& kept : kKeptValues)
        KeepNumber(changes, kept.key, ControlValue(kept.role));
    KeepNumber(changes, kUseSSLKey, 1);
    changes.Set(CString256(kMyNameKey), FieldText(ControlRole::SenderNameField).toUtf8().constData());
    changes.Set(CString256(kMyEmailKey), FieldText(ControlRole::SenderEmailField).toUtf8().constData());
    KeepNumber(changes, kRecipientsTabValueKey, mRecipientsTab);
    KeepNumber(changes, kSenderTabValueKey, mSenderTab);
    changes.Write();
}

// A new window without a document starts from the remembered choices; an absent key leaves
// the control as the nib has it.
void CBrevantoWindow::ApplyWindowDefaults()
{
    // A present key sets the control's value; true when it was present.
    const auto readValue = [this](const char* inKey, ControlRole inRole) {
        if (!HasPreference(inKey))
            return false;
        SetControlValue(inRole, SInt32(ReadNumber(inKey, 0)));
        return true;
    };
    const auto readText = [this](const char* inKey, ControlRole inRole) {
        if (std::unique_ptr<char[]> text = GetPreference(CString256(inKey)))
            SetFieldText(inRole, QString::fromUtf8(text.get()));
    };
    readText(kMailServerKey, ControlRole::ServerField);
    readText(kMailServerUsernameKey, ControlRole::UserNameField);
    readText(kMailServerPortKey, ControlRole::PortField);
    QString password;
    if (GetServerPassword(GetServerName(), GetServerPort(), GetUserName(), &password, PasswordScope::usersOwnChoice) ==
        noErr)
        SetFieldText(ControlRole::PasswordField, password);
    readText(kMailServerPopPeriodKey, ControlRole::PopPeriodField);
    if (readValue(kFromMeAtKey, ControlRole::FromMeAtPopup))
        UpdateSenderCaption(true);
    if (readValue(kUseOrganizationKey, ControlRole::UseOrganizationCheckBox)) {
        mUseOrganization = ControlValue(ControlRole::UseOrganizationCheckBox) == 1;
        UpdateSenderCaption(true);
    }
    if (readValue(kImageHTMLKey, ControlRole::ImageHTMLCheckBox))
        mImageHTML = ControlValue(ControlRole::ImageHTMLCheckBox) == 1;
    readValue(kUseBinhexKey, ControlRole::BinHexCheckBox);
    readValue(kAttachmentsDispositionKey, ControlRole::DispositionPopup);
    if (readValue(kGroupKey, ControlRole::GroupPopup))
        ApplyGroupSelection();
    readValue(kAddressTypeKey, ControlRole::AddressTypePopup);
    readValue(kSenderAddressTypeKey, ControlRole::SenderAddressTypePopup);
    readValue(kOtherOptionsAddressTypeKey, ControlRole::OptionsAddressTypePopup);
    readValue(kAddRecipientAddressTypeKey, ControlRole::AddAddressTypePopup);
    if (readValue(kAuthenticationTypeKey, ControlRole::AuthenticationPopup)) {
        const SInt32 type = ControlValue(ControlRole::AuthenticationPopup);
        ShowPopBeforeSmtpControls(type == 4 || type == 5);
    }
    readValue(kSSLAuthenticationTypeKey, ControlRole::SecureAuthenticationPopup);
    if (HasPreference(kUseSSLKey))
        TurnOnSSL();
    readText(kMyNameKey, ControlRole::SenderNameField);
    readText(kMyEmailKey, ControlRole::SenderEmailField);
    if (HasPreference(kRecipientsTabValueKey)) {
        mRecipientsTab = SInt32(ReadNumber(kRecipientsTabValueKey, 1));
        SelectRecipientsTab(mRecipientsTab);
    }
    if (HasPreference(kSenderTabValueKey)) {
        mSenderTab = SInt32(ReadNumber(kSenderTabValueKey, 1));
        SelectSenderTab(mSenderTab);
    }
}
