// The mailing document: one property-list dictionary holding everything of a mailing (texts,
// recipients and their send flags, sender, server, schedule, layout). The writer builds it from
// the window; the reader applies a parsed one to a window freshly set up from the defaults.
// Every key is optional for the reader, and a value of the wrong type counts as absent: a
// document from an older or a foreign writer opens with what it has.
#include "CBrevantoWindow.h"

#include "AliasRecord.h"
#include "CEnvironment.h"
#include "CFBundle.h"
#include "CFPropertyList.h"
#include "CFPropertyListWriter.h"
#include "CharsetConversion.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "Drawer.h"
#include "FileManager.h"
#include "SendFlagsByPerson.h"
#include "WindowAttributes.h"
#include "WindowBoundsData.h"

#include <algorithm>

namespace {

using Dictionary = CFPropertyList::Dictionary;

// Fields of 16-bit numbers (the period and the wake-before seconds) hold at most this.
constexpr SInt32 kLargestShortNumber = 32767;

const char* const kSideTextKeys[] = {"PlainTextAlternative", "Preamble", "Epilogue"};

// The windows whose content bounds the document keeps, beside the main window and the drawer.
const std::pair<const char*, CBrevantoWindow::ENibWindow> kSheetBoundsKeys[] = {
    {"RecipientsSheetBounds", CBrevantoWindow::ENibWindow::recipients},
    {"PlainTextAlternativeSheetBounds", CBrevantoWindow::ENibWindow::plainTextAlternative},
    {"PreambleSheetBounds", CBrevantoWindow::ENibWindow::preamble},
    {"EpilogueSheetBounds", CBrevantoWindow::ENibWindow::epilogue},
    {"ProgressSheetBounds", CBrevantoWindow::ENibWindow::progress},
};

struct ListStateKey {
    const char* key;
    ControlRole list;
    CBrevantoWindow::ENibWindow window;
};
const ListStateKey kListStateKeys[] = {
    {"AttachmentsDB", ControlRole::AttachmentsList, CBrevantoWindow::ENibWindow::drawer},
    {"RecipientsDB", ControlRole::RecipientsList, CBrevantoWindow::ENibWindow::recipients},
    {"DeliveredRecipientsDB", ControlRole::DeliveredList, CBrevantoWindow::ENibWindow::progress},
};

const std::pair<const char*, ControlRole> kHeaderFieldKeys[] = {
    {"CC", ControlRole::CcField},
    {"BCC", ControlRole::BccField},
    {"ReturnPath", ControlRole::ReturnPathField},
    {"ReplyTo", ControlRole::ReplyToField},
};

// Pop-ups the document keeps as their plain value, in the reader's order after "AddressType".
const std::pair<const char*, ControlRole> kPopupKeys[] = {
    {"SenderAddressType", ControlRole::SenderAddressTypePopup},
    {"OtherOptionsAddressType", ControlRole::OptionsAddressTypePopup},
    {"AddRecipientAddressType", ControlRole::AddAddressTypePopup},
    {"DefaultCharset", ControlRole::CharsetPopup},
};

const std::pair<const char*, ControlRole> kServerKeys[] = {
    {"MailServer", ControlRole::ServerField},
    {"MailServerUsername", ControlRole::UserNameField},
    {"MailServerPort", ControlRole::PortField},
    {"MailServerPopPeriod", ControlRole::PopPeriodField},
};

// The value of a key when it has the type asked for; null otherwise.
CFPropertyList Typed(const Dictionary& inDocument, const char* inKey, CFPropertyList::Type inType)
{
    const CFPropertyList value = inDocument.value(QString::fromLatin1(inKey));
    return value.GetType() == inType ? value : CFPropertyList();
}

CFPropertyList Number(const Dictionary& inDocument, const char* inKey)
{
    return Typed(inDocument, inKey, CFPropertyList::Type::Integer);
}

CFPropertyList ShortValue(SInt32 inValue) { return CFPropertyList(int(SInt16(inValue))); }

// A field's decimal text as a number the document can hold (never wrapping past 16 bits).
SInt32 ClampedShortNumber(qint64 inValue) { return SInt32(std::clamp<qint64>(inValue, 0, kLargestShortNumber)); }

SInt32 FieldNumber(const QString& inText) { return ClampedShortNumber(inText.trimmed().toLongLong()); }

CFPropertyList FlagArray(const CBrevantoWindow::SendFlags& inFlags)
{
    CFPropertyList::Array array;
    if (inFlags) {
        array.reserve(qsizetype(inFlags->size()));
        for (bool flag : *inFlags)
            array.append(CFPropertyList(flag));
    }
    return CFPropertyList(array);
}

std::vector<bool> FlagsOf(const CFPropertyList& inArray)
{
    // Ranged over as const: a temporary list would copy all its values to be ranged over.
    const CFPropertyList::Array array = inArray.ToArray();
    std::vector<bool> flags;
    flags.reserve(size_t(array.size()));
    for (const CFPropertyList& flag : array)
        flags.push_back(flag.ToBool());
    return flags;
}

// The texts of an array of exactly inCount texts; null for anything else.
std::optional<QStringList> StringsOf(const CFPropertyList& inArray, qsizetype inCount)
{
    if (inArray.Count() != inCount)
        return std::nullopt;
    QStringList strings;
    for (const CFPropertyList& item : inArray.ToArray()) {
        if (item.GetType() != CFPropertyList::Type::String)
            return std::nullopt;
        strings.append(item.ToString());
    }
    return strings;
}

// The alias record of an existing item; empty when there is none.
QByteArray AliasOf(const QString& inPath)
{
    FSRef ref;
    if (inPath.isEmpty() || FSPathMakeRef(inPath, &ref) != noErr)
        return QByteArray();
    return NewAliasRecordData(ref);
}

QString ResolveAlias(const QByteArray& inRecord)
{
    FSRef ref;
    if (inRecord.isEmpty() || ResolveAliasRecordData(inRecord, &ref) != noErr)
        return QString();
    return QString::fromStdString(ref.path);
}

QByteArray DataOf(const Dictionary& inDocument, const char* inKey)
{
    return Typed(inDocument, inKey, CFPropertyList::Type::Data).ToData();
}

// Applies a rectangle of the document to a window when it shares a pixel with the display,
// brought onto the display. The window grows to its least size before it is placed, so that
// growing cannot push it past the display's edge.
void ApplyBounds(const QByteArray& inData, WindowRef inWindow)
{
    const std::optional<QRect> bounds = BoundsFromData(inData);
    const QSize display = WindowAttributes::MainDisplaySize();
    if (!inWindow || !bounds || !OverlapsDisplay(*bounds, display))
        return;
    // The drawer hangs below the content: the content has the display less the drawer's height.
    const QSize drawer(0, WindowAttributes::DrawerHeight(inWindow));
    const QSize least = inWindow->minimumSize().expandedTo(inWindow->minimumSizeHint()) - drawer;
    const QRect grown(bounds->topLeft(), bounds->size().expandedTo(least));
    WindowAttributes::SetContentBounds(inWindow, ClampedToDisplay(grown, display - drawer));
}

// The imported recipients' flat records, made a run at a time as the writer asks for them.
class RecipientRecords : public CFPropertyListDataSource {
public:
    explicit RecipientRecords(const ImportedRecipients& inList) : mList(inList) {}
    qsizetype Size() const override { return qsizetype(mList.Count()) * qsizetype(Person::kFlatRecordSize); }
    void Read(qsizetype inOffset, char* outBytes, qsizetype inCount) const override
    {
        mList.ReadFlatRecords(size_t(inOffset), outBytes, size_t(inCount));
    }

private:
    const ImportedRecipients& mList;
};

} // namespace

CFPropertyList CBrevantoWindow::BuildDocumentDictionary(CFPropertyListStreamedData* outStreamed)
{
    Dictionary document;
    const auto put = [&document](const char* inKey, const CFPropertyList& inValue) {
        document.insert(QString::fromLatin1(inKey), inValue);
    };
    const QString version =
        CFBundle::Main().ValueForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).ToString();
    if (!version.isEmpty())
        put("Version", version);

    // Layout.
    if (WindowRef main = GetMainWindow())
        put("WindowBounds", BoundsData(WindowAttributes::GetContentBounds(main)));
    if (WindowRef drawer = Window(ENibWindow::drawer))
        put("AttachmentsDrawerBounds", BoundsData(WindowAttributes::GetContentBounds(drawer)));
    for (const auto& [key, which] : kSheetBoundsKeys) {
        if (WindowRef window = Window(which))
            put(key, BoundsData(WindowAttributes::GetContentBounds(window)));
    }
    for (const auto& [key, role, which] : kListStateKeys) {
        if (auto* list = qobject_cast<DataBrowser*>(Control(role))) {
            const CFPropertyList state = list->GetUserState();
            if (state.IsDictionary())
                put(key, state);
        }
    }

    // Message.
    // The side texts are taken afresh in the mailing's set; one the set cannot hold alerts and
    // is saved as it was last taken.
    GetPlainTextAlternative(mPlainTextAlternative);
    GetPreamble(mPreamble);
    GetEpilogue(mEpilogue);
    const CText* sideTexts[] = {&mPlainTextAlternative, &mPreamble, &mEpilogue};
    for (int index = 0; index < 3; ++index) {
        if (sideTexts[index]->buffer && sideTexts[index]->length > 0)
            put(kSideTextKeys[index], QByteArray(sideTexts[index]->buffer, sideTexts[index]->length));
    }
    if (NormalizeURL())
        put("DocumentURL", mWebPageURL);
    put("Priority", ShortValue(ControlValue(ControlRole::PriorityPopup)));
    put("AuthMethod", ShortValue(ControlValue(ControlRole::AuthenticationPopup)));
    put("SSLAuthMethod", ShortValue(ControlValue(ControlRole::SecureAuthenticationPopup)));
    put("UseSSL", CFPropertyList(1));
    const QString subject = GetControlText(Control(ControlRole::SubjectField));
    if (!subject.isEmpty())
        put("Subject", subject);
    put("UniqueName", mUniqueName);

    // Schedule.
    put("Schedule", CFPropertyList(static_cast<long long>(mScheduledTime)));
    put("RepeatSchedule", CFPropertyList(ControlValue(ControlRole::RepeatCheckBox) == 1));
    put("RepeatSchedulePeriod", CFPropertyList(FieldNumber(FieldText(ControlRole::RepeatCountField))));
    put("RepeatScheduleUnits", ShortValue(ControlValue(ControlRole::RepeatUnitsPopup)));
    put("WakeComputer", CFPropertyList(ControlValue(ControlRole::WakeCheckBox) == 1));
    put("WakeBeforeSeconds", CFPropertyList(FieldNumber(FieldText(ControlRole::WakeSecondsField))));

    // Recipients.
    const QByteArray importAlias = AliasOf(mImportPath);
    if (!importAlias.isEmpty())
        put("ImportFile", importAlias);
    if (!mEntourageGroup.isEmpty())
        put("EntourageGroupName", mEntourageGroup);
    if (KeepsImportedList() && outStreamed) {
        put("ImportedRecipients", CFPropertyList());
        *outStreamed = {QStringLiteral("ImportedRecipients"), std::make_shared<RecipientRecords>(mImported)};
    } else if (KeepsImportedList()) {
        put("ImportedRecipients", RecipientsToData());
    }

    // Sender and header fields, tabs, pop-ups.
    put("MyName", GetControlText(Control(ControlRole::SenderNameField)));
    put("MyEmail", GetControlText(Control(ControlRole::SenderEmailField)));
    for (const auto& [key, role] : kHeaderFieldKeys)
        put(key, FieldText(role));
    mRecipientsTab = GetControl32BitValue(Control(ControlRole::RecipientsTabs));
    mSenderTab = GetControl32BitValue(Control(ControlRole::SenderTabs));
    put("SelectedRecipientsTab", CFPropertyList(int(SInt16(mRecipientsTab))));
    put("SelectedSenderTab", CFPropertyList(int(SInt16(mSenderTab))));
    // The group pop-up's last item stands for every person: no group.
    ControlRef groups = Control(ControlRole::GroupPopup);
    const SInt32 group = GetControl32BitValue(groups);
    if (group >= 1 && group < CountPopupItems(groups))
        put("Group", GetPopupItemText(groups, group));
    else if (group < 1 && IsGroupChosen())
        put("Group", mCurrentGroupName); // gone: the mailing reopens to no one rather than everyone
    put("DefaultCharset", ShortValue(ControlValue(ControlRole::CharsetPopup)));
    put("FromMeAt", ShortValue(ControlValue(ControlRole::FromMeAtPopup)));
    put("AddressType", ShortValue(ControlValue(ControlRole::AddressTypePopup)));
    put("SenderAddressType", ShortValue(ControlValue(ControlRole::SenderAddressTypePopup)));
    put("OtherOptionsAddressType", ShortValue(ControlValue(ControlRole::OptionsAddressTypePopup)));
    put("AddRecipientAddressType", ShortValue(ControlValue(ControlRole::AddAddressTypePopup)));

    // Attachments: those whose record cannot be made (the file went) are left out.
    CFPropertyList::Array attachments;
    for (const QString& path : mAttachmentPaths) {
        const QByteArray alias = AliasOf(path);
        if (!alias.isEmpty())
            attachments.append(CFPropertyList(alias));
    }
    if (!attachments.isEmpty())
        put("Attachments", CFPropertyList(attachments));

    // Server: the password goes to the keychain, never into the document.
    if (SaveServerDefaults(true)) {
        for (const auto& [key, role] : kServerKeys)
            put(key, FieldText(role));
    }

    if (mABSendFlags && !mABSendFlags->empty()) {
        put("ABRecipientsSendArray", FlagArray(mABSendFlags));
        // Whose tick each is: the group may have other people when the mailing is opened again.
        if (qsizetype(mABSendFlags->size()) == mPeopleIDs.size())
            put("ABRecipientsSendIDs", CFPropertyList(CFPropertyList::Array(mPeopleIDs.begin(), mPeopleIDs.end())));
    }
    if (mImportSendFlags && !mImportSendFlags->empty())
        put("ImportRecipientsSendArray", FlagArray(mImportSendFlags));
    put("UseOrganization", CFPropertyList(mUseOrganization != 0));
    put("ImageHTML", CFPropertyList(mImageHTML != 0));
    WindowRef drawer = Window(ENibWindow::drawer);
    put("AttachmentsDrawerOpen", CFPropertyList(drawer && Drawer::GetDrawerState(drawer) == kWindowDrawerOpen));
    put("AttachmentsDrawerUseBinhex", CFPropertyList(GetControl32BitValue(Control(ControlRole::BinHexCheckBox)) == 1));
    put("AttachmentsDrawerAttachmentsDisposition", ShortValue(ControlValue(ControlRole::DispositionPopup)));
    put("AttachmentPath", GetControlText(Control(ControlRole::AttachmentPathField)));
    return CFPropertyList(document);
}

void CBrevantoWindow::ReadDocument(CFPropertyList inDictionary)
{
    // The only holder of the document's values, so the recipients can be handed over whole.
    Dictionary document = inDictionary.ToDictionary();
    inDictionary = CFPropertyList();
    const auto string = [&document](const char* inKey) {
        return Typed(document, inKey, CFPropertyList::Type::String);
    };
    const auto boolean = [&document](const char* inKey) {
        return Typed(document, inKey, CFPropertyList::Type::Boolean);
    };
    const auto setPopup = [this, &document](const char* inKey, ControlRole inPopup) {
        const CFPropertyList value = Number(document, inKey);
        if (!value.IsNull())
            SetControlValue(inPopup, SInt32(SInt16(value.ToInteger())));
        return !value.IsNull();
    };

    // Side texts are in the document's own character set, which the pop-up shows only later:
    // decode them in the set the document names.
    QString charset = GetCharsetName();
    if (const CFPropertyList item = Number(document, "DefaultCharset"); !item.IsNull()) {
        ControlRef popup = Control(ControlRole::CharsetPopup);
        const SInt32 current = GetControl32BitValue(popup);
        SetControl32BitValue(popup, SInt32(SInt16(item.ToInteger())));
        charset = GetCharsetName();
        SetControl32BitValue(popup, current);
    }
    for (int index = 0; index < 3; ++index) {
        const QByteArray bytes = Typed(document, kSideTextKeys[index], CFPropertyList::Type::Data).ToData();
        if (bytes.isEmpty())
            continue;
        if (const std::optional<QString> text = DecodeFromCharset(bytes, charset))
            SetSideText(ESideText(index), *text);
        else
            LogLine(QStringLiteral("A side text of the document could not be read in %1; it was left out.").arg(charset));
    }

    // A sheet not built yet takes its place and its list's columns when it is.
    ApplyBounds(DataOf(document, "AttachmentsDrawerBounds"), Window(ENibWindow::drawer));
    for (const auto& [key, which] : kSheetBoundsKeys)
        WhenBuilt(which, [this, which, bounds = DataOf(document, key)] { ApplyBounds(bounds, BuiltWindow(which)); });
    for (const auto& [key, role, which] : kListStateKeys) {
        const CFPropertyList state = Typed(document, key, CFPropertyList::Type::Dictionary);
        if (state.IsNull())
            continue;
        WhenBuilt(which, [this, role, state] {
            if (auto* list = qobject_cast<DataBrowser*>(Control(role)))
                list->SetUserState(state);
        });
    }

    if (const CFPropertyList url = string("DocumentURL"); !url.IsNull())
        SetWebPageURLText(url.ToString());
    setPopup("Priority", ControlRole::PriorityPopup);
    if (setPopup("AuthMethod", ControlRole::AuthenticationPopup)) {
        const SInt32 method = ControlValue(ControlRole::AuthenticationPopup);
        ShowPopBeforeSmtpControls(method == 4 || method == 5);
    }
    setPopup("SSLAuthMethod", ControlRole::SecureAuthenticationPopup);
    if (!Number(document, "UseSSL").IsNull())
        TurnOnSSL();
    if (const CFPropertyList subject = string("Subject"); !subject.IsNull())
        SetControlText(Control(ControlRole::SubjectField), subject.ToString());
    if (const CFPropertyList name = string("UniqueName"); !name.IsNull()) {
        mUniqueName = name.ToString();
        SetControlTitleWithCFString(Control(ControlRole::UniqueNameCaption), mUniqueName);
    }

    ReadScheduleKeys(document);
    ReadRecipientKeys(document);

    if (const CFPropertyList name = string("MyName"); !name.IsNull())
        SetControlText(Control(ControlRole::SenderNameField), name.ToString());
    if (const CFPropertyList email = string("MyEmail"); !email.IsNull())
        SetControlText(Control(ControlRole::SenderEmailField), email.ToString());
    for (const auto& [key, role] : kHeaderFieldKeys) {
        if (const CFPropertyList text = string(key); !text.IsNull())
            SetFieldText(role, text.ToString());
    }
    if (const CFPropertyList tab = Number(document, "SelectedRecipientsTab"); !tab.IsNull()) {
        SelectRecipientsTab(SInt32(SInt16(tab.ToInteger())));
        mRecipientsTab = GetControl32BitValue(Control(ControlRole::RecipientsTabs));
    }
    if (const CFPropertyList tab = Number(document, "SelectedSenderTab"); !tab.IsNull()) {
        SelectSenderTab(SInt32(SInt16(tab.ToInteger())));
        mSenderTab = GetControl32BitValue(Control(ControlRole::SenderTabs));
    }

    setPopup("AddressType", ControlRole::AddressTypePopup);
    ResolveSender();
    for (const auto& [key, role] : kPopupKeys)
        setPopup(key, role);
    if (setPopup("FromMeAt", ControlRole::FromMeAtPopup))
        UpdateSenderCaption(true);

    ReadGroupKey(document);
    ReadAttachmentKeys(document);
    ReadServerKeys(document);
    ReadSendFlagKeys(document);

    mUseOrganization = boolean("UseOrganization").IsNull() ? 1 : boolean("UseOrganization").ToBool();
    mImageHTML = boolean("ImageHTML").ToBool();
    SetControl32BitValue(Control(ControlRole::UseOrganizationCheckBox), mUseOrganization);
    SetControl32BitValue(Control(ControlRole::ImageHTMLCheckBox), mImageHTML);
    UpdateSenderCaption(true);
    if (WindowRef drawer = Window(ENibWindow::drawer)) {
        if (boolean("AttachmentsDrawerOpen").IsNull() || boolean("AttachmentsDrawerOpen").ToBool())
            Drawer::OpenDrawer(drawer);
        else
            Drawer::CloseDrawer(drawer);
    }
    // Placed once the drawer's height is known: the whole window, drawer included, fits.
    ApplyBounds(DataOf(document, "WindowBounds"), GetMainWindow());
    SetControl32BitValue(Control(ControlRole::BinHexCheckBox), boolean("AttachmentsDrawerUseBinhex").ToBool() ? 1 : 0);
    setPopup("AttachmentsDrawerAttachmentsDisposition", ControlRole::DispositionPopup);
    if (const CFPropertyList path = string("AttachmentPath"); !path.IsNull())
        SetControlText(Control(ControlRole::AttachmentPathField), path.ToString());
    UpdateRecipientCountText();
}

void CBrevantoWindow::ReadScheduleKeys(const CFPropertyList::Dictionary& inDocument)
{
    const CFPropertyList schedule = Number(inDocument, "Schedule");
    if (!schedule.IsNull())
        mScheduledTime = SInt64(schedule.ToInteger());
    // The fields that follow a box are enabled with it when the sheet opens (or now, when it is up).
    const auto readCheck = [&](const char* inKey, ControlRole inBox, std::initializer_list<ControlRole> inFollowers) {
        const bool on = Typed(inDocument, inKey, CFPropertyList::Type::Boolean).ToBool();
        SetControlValue(inBox, on ? 1 : 0);
        for (ControlRole role : inFollowers)
            on ? EnableControl(BuiltControl(role)) : DisableControl(BuiltControl(role));
    };
    // A number present is stored and shown; otherwise the field keeps what set-up put there.
    const auto readNumberField = [&](const char* inKey, ControlRole inField, SInt32& outStored) {
        const CFPropertyList value = Number(inDocument, inKey);
        if (!value.IsNull())
            SetFieldText(inField, QString::number(ClampedShortNumber(value.ToInteger())));
        outStored = FieldNumber(FieldText(inField));
    };
    readCheck("RepeatSchedule", ControlRole::RepeatCheckBox, {ControlRole::RepeatCountField, ControlRole::RepeatUnitsPopup});
    readNumberField("RepeatSchedulePeriod", ControlRole::RepeatCountField, mRepeatCount);
    if (const CFPropertyList units = Number(inDocument, "RepeatScheduleUnits"); !units.IsNull())
        SetControlValue(ControlRole::RepeatUnitsPopup, SInt32(SInt16(units.ToInteger())));
    mRepeatUnit = SInt16(ControlValue(ControlRole::RepeatUnitsPopup));
    readCheck("WakeComputer", ControlRole::WakeCheckBox, {ControlRole::WakeSecondsField});
    readNumberField("WakeBeforeSeconds", ControlRole::WakeSecondsField, mWakeBeforeSeconds);
    // Last: the timer and the wake event read the boxes and fields above.
    if (!schedule.IsNull())
        ShowSchedule();
}

void CBrevantoWindow::ReadRecipientKeys(CFPropertyList::Dictionary& ioDocument)
{
    const CFPropertyList::Dictionary& inDocument = ioDocument;
    const bool saved = !Typed(inDocument, "ImportedRecipients", CFPropertyList::Type::Data).IsNull();
    // Taken out of the document, so the list can spend the records' memory as it makes people.
    if (saved) {
        QByteArray records = ioDocument.take(QStringLiteral("ImportedRecipients")).ToData();
        RecipientsFromData(std::move(records));
    }

    mImportPath.clear();
    if (const CFPropertyList alias = Typed(inDocument, "ImportFile", CFPropertyList::Type::Data); !alias.IsNull()) {
        mImportPath = ResolveAlias(alias.ToData());
        UpdateImportSourceText();
        ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
        // Recipients saved without the list ("Save Imported" off) are read again from their file.
        if (!saved) {
            if (mImportPath.isEmpty())
                ShowAlertSheet(QStringLiteral("The import file could not be found."), QString());
            else
                StartFileImport(mImportPath, false, true);
        }
    }
    mEntourageGroup.clear();
    if (const CFPropertyList group = Typed(inDocument, "EntourageGroupName", CFPropertyList::Type::String);
        !group.IsNull()) {
        mEntourageGroup = group.ToString();
        if (!saved)
            StartEntourageImport(false);
        UpdateImportSourceText();
        ResetSendFlags(ERecipientSource::imported, mImported.Count(), mImportSendFlags, false);
    }
}

// A named group is selected when the pop-up has it; no name selects the last item (everyone). A
// group the address book no longer has is chosen as gone: no one, and the user is told.
void CBrevantoWindow::ReadGroupKey(const CFPropertyList::Dictionary& inDocument)
{
    ControlRef popup = Control(ControlRole::GroupPopup);
    const SInt32 count = CountPopupItems(popup);
    const CFPropertyList group = Typed(inDocument, "Group", CFPropertyList::Type::String);
    if (group.IsNull()) {
        SetControl32BitValue(popup, count);
        ApplyGroupSelection();
        return;
    }
    for (SInt32 item = 1; item <= count; ++item) {
        if (GetPopupItemText(popup, item) == group.ToString()) {
            SetControl32BitValue(popup, item);
            ApplyGroupSelection();
            return;
        }
    }
    ChooseGoneGroup(group.ToString());
}

void CBrevantoWindow::ReadAttachmentKeys(const CFPropertyList::Dictionary& inDocument)
{
    mAttachmentPaths.clear();
    for (const CFPropertyList& alias : Typed(inDocument, "Attachments", CFPropertyList::Type::Array).ToArray()) {
        const QString path = ResolveAlias(alias.ToData());
        if (!path.isEmpty())
            AppendAttachmentPath(path);
    }
    RefreshAttachmentsList();
}

void CBrevantoWindow::ReadServerKeys(const CFPropertyList::Dictionary& inDocument)
{
    const auto readField = [this, &inDocument](const char* inKey, ControlRole inField) {
        if (const CFPropertyList text = Typed(inDocument, inKey, CFPropertyList::Type::String); !text.IsNull())
            SetFieldText(inField, text.ToString());
    };
    readField("MailServer", ControlRole::ServerField);
    readField("MailServerUsername", ControlRole::UserNameField);
    readField("MailServerPort", ControlRole::PortField);
    readField("MailServerPopPeriod", ControlRole::PopPeriodField);
    // The password belongs to the server, port and user the document names; a received document
    // gets it only once the user trusts it.
    QString password;
    if (mReceivedGuard.IsTrusted() &&
        GetServerPassword(GetServerName(), GetServerPort(), GetUserName(), &password, PasswordScope::usersOwnChoice) ==
            noErr &&
        !password.isEmpty())
        SetFieldText(ControlRole::PasswordField, password);
}

void CBrevantoWindow::ReadSendFlagKeys(const CFPropertyList::Dictionary& inDocument)
{
    if (const CFPropertyList saved = Typed(inDocument, "ABRecipientsSendArray", CFPropertyList::Type::Array);
        !saved.IsNull()) {
        const std::optional<QStringList> owners =
            StringsOf(Typed(inDocument, "ABRecipientsSendIDs", CFPropertyList::Type::Array), saved.Count());
        if (!mABSendFlags)
            LogLine(QStringLiteral("The send flags have not been initialized."));
        else if (owners)
            mABSendFlags = SendFlagsByPerson::OfKeys(*owners, FlagsOf(saved)).ForKeys(mPeopleIDs, *mABSendFlags);
        else if (qsizetype(mABSendFlags->size()) != saved.Count())
            LogLine(QStringLiteral("The saved flag count does not match the current group count."));
        else
            mABSendFlags = FlagsOf(saved);
    }
    const CFPropertyList saved = Typed(inDocument, "ImportRecipientsSendArray", CFPropertyList::Type::Array);
    if (!saved.IsNull() && mImportSendFlags && qsizetype(mImportSendFlags->size()) == saved.Count())
        mImportSendFlags = FlagsOf(saved);
    else if (!saved.IsNull() && mImporting && mImported.Count() == 0)
        mImportSendFlags = FlagsOf(saved); // by row, given back when the import file has been read

}

// A sheet not built yet shows or hides them by its values when it opens.
void CBrevantoWindow::ShowPopBeforeSmtpControls(Boolean inShow)
{
    SetControlVisibility(BuiltControl(ControlRole::PopPeriodField), inShow, true);
    SetControlVisibility(BuiltControl(ControlRole::PopPeriodLabel), inShow, true);
}

// The secure road is the only one: the box is on and the plain road's controls are hidden.
void CBrevantoWindow::TurnOnSSL()
{
    SetControlValue(ControlRole::UseSSLCheckBox, 1);
    ShowControl(BuiltControl(ControlRole::SecureAuthenticationPopup));
    HideControl(BuiltControl(ControlRole::AuthenticationPopup));
    ShowPopBeforeSmtpControls(false);
}
