// What a mailing window remembers outside its content: its layout and list states, written into
// its own document file at close, and its choices, written to the preferences at close and
// taken by every new window.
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

void KeepControlValue(PreferenceChanges& ioChanges, const char* inKey, ControlRef inControl)
{
    if (inControl)
        KeepNumber(ioChanges, inKey, GetControl32BitValue(inControl));
}

void KeepControlText(PreferenceChanges& ioChanges, const char* inKey, ControlRef inControl)
{
    if (inControl)
        ioChanges.Set(CString256(inKey), GetControlText(inControl).toUtf8().constData());
}

bool HasPreference(const char* inKey) { return GetPreference(CString256(inKey)) != nullptr; }

// A present key sets the control's value; true when it was present.
bool ReadControlValue(const char* inKey, ControlRef inControl)
{
    if (!HasPreference(inKey))
        return false;
    SetControl32BitValue(inControl, SInt32(ReadNumber(inKey, 0)));
    return true;
}

void ReadControlText(const char* inKey, ControlRef inControl)
{
    if (std::unique_ptr<char[]> text = GetPreference(CString256(inKey)))
        SetControlText(inControl, QString::fromUtf8(text.get()));
}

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
    const bool own = DocumentTrustMark::Check(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).Holds(document);
    std::string().swap(bytes);
    return DocumentTrustMark::WriteFile(CFPropertyList(dictionary), mDocumentPath, WholeFileMode::ExistingOnly, own) ==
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
        KeepControlValue(changes, kept.key, Control(kept.role));
    KeepNumber(changes, kUseSSLKey, 1);
    KeepControlText(changes, kMyNameKey, Control(ControlRole::SenderNameField));
    KeepControlText(changes, kMyEmailKey, Control(ControlRole::SenderEmailField));
    KeepNumber(changes, kRecipientsTabValueKey, mRecipientsTab);
    KeepNumber(changes, kSenderTabValueKey, mSenderTab);
    changes.Write();
}

// A new window without a document starts from the remembered choices; an absent key leaves
// the control as the nib has it.
void CBrevantoWindow::ApplyWindowDefaults()
{
    ReadControlText(kMailServerKey, Control(ControlRole::ServerField));
    ReadControlText(kMailServerUsernameKey, Control(ControlRole::UserNameField));
    QString password;
    if (GetServerPassword(GetServerName(), GetUserName(), &password) == noErr)
        SetControlText(Control(ControlRole::PasswordField), password);
    ReadControlText(kMailServerPortKey, Control(ControlRole::PortField));
    ReadControlText(kMailServerPopPeriodKey, Control(ControlRole::PopPeriodField));
    if (ReadControlValue(kFromMeAtKey, Control(ControlRole::FromMeAtPopup)))
        UpdateSenderCaption(true);
    if (ReadControlValue(kUseOrganizationKey, Control(ControlRole::UseOrganizationCheckBox))) {
        mUseOrganization = GetControl32BitValue(Control(ControlRole::UseOrganizationCheckBox)) == 1;
        UpdateSenderCaption(true);
    }
    if (ReadControlValue(kImageHTMLKey, Control(ControlRole::ImageHTMLCheckBox)))
        mImageHTML = GetControl32BitValue(Control(ControlRole::ImageHTMLCheckBox)) == 1;
    ReadControlValue(kUseBinhexKey, Control(ControlRole::BinHexCheckBox));
    ReadControlValue(kAttachmentsDispositionKey, Control(ControlRole::DispositionPopup));
    if (ReadControlValue(kGroupKey, Control(ControlRole::GroupPopup)))
        ApplyGroupSelection();
    ReadControlValue(kAddressTypeKey, Control(ControlRole::AddressTypePopup));
    ReadControlValue(kSenderAddressTypeKey, Control(ControlRole::SenderAddressTypePopup));
    ReadControlValue(kOtherOptionsAddressTypeKey, Control(ControlRole::OptionsAddressTypePopup));
    ReadControlValue(kAddRecipientAddressTypeKey, Control(ControlRole::AddAddressTypePopup));
    if (ReadControlValue(kAuthenticationTypeKey, Control(ControlRole::AuthenticationPopup))) {
        const SInt32 type = GetControl32BitValue(Control(ControlRole::AuthenticationPopup));
        ShowPopBeforeSmtpControls(type == 4 || type == 5);
    }
    ReadControlValue(kSSLAuthenticationTypeKey, Control(ControlRole::SecureAuthenticationPopup));
    if (HasPreference(kUseSSLKey))
        TurnOnSSL();
    ReadControlText(kMyNameKey, Control(ControlRole::SenderNameField));
    ReadControlText(kMyEmailKey, Control(ControlRole::SenderEmailField));
    if (HasPreference(kRecipientsTabValueKey)) {
        mRecipientsTab = SInt32(ReadNumber(kRecipientsTabValueKey, 1));
        SelectRecipientsTab(mRecipientsTab);
    }
    if (HasPreference(kSenderTabValueKey)) {
        mSenderTab = SInt32(ReadNumber(kSenderTabValueKey, 1));
        SelectSenderTab(mSenderTab);
    }
}
