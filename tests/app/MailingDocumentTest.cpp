// The mailing document: what the window writes (read back by Python's plistlib, a real reader),
// a round trip of every setting, documents written by plistlib with missing, wrong-typed and
// odd values, files that are no mailing, and the unsaved-changes comparison.
#include "MailingWindowFixture.h"

#include "CEnvironment.h"
#include "CFPropertyList.h"
#include "CFPropertyListWriter.h"
#include "ControlValues.h"
#include "Drawer.h"
#include "FileManager.h"
#include "CThread.h"
#include "LThread.h"
#include "MailingDocumentFile.h"
#include "MailingSnapshot.h"
#include "PythonPeer.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

#include <chrono>

namespace {

// Writes inBytes over whatever inPath held. A failed open ends only this helper, because a fatal
// gtest assertion returns from the function it is in, so the calling test goes on to its own
// checks.
void WriteFile(const QString& inPath, const QByteArray& inBytes)
{
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(inBytes);
}

// Gives an empty array both when the file cannot be opened and when it is empty, so LogText reads
// a missing log as no text.
QByteArray ReadFile(const QString& inPath)
{
    QFile file(inPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The popup item whose text begins with inPrefix; 0 when none.
SInt32 ItemStartingWith(ControlRef inPopup, const QString& inPrefix)
{
    // Popup items are numbered from 1 up to and including CountPopupItems, so 0 can stand for "no
    // item". FilledWindow hands the result straight to SetControl32BitValue.
    for (SInt32 item = 1; item <= CountPopupItems(inPopup); ++item) {
        if (GetPopupItemText(inPopup, item).startsWith(inPrefix))
            return item;
    }
    return 0;
}

// A document written by plistlib from a Python expression (`struct` and `big`, a number past
// 32 bits, are at hand).
void WritePythonDocument(const QString& inPath, const char* inExpression)
{
    // The script binds `big` to 2**40 and imports `struct` so that case expressions such as
    // `struct.pack('>hhhh', ...)` and `'RepeatSchedulePeriod': big` evaluate. The dictionary is
    // then dumped as an XML property list with sorted keys to the path given as the first
    // argument.
    const QByteArray script = QByteArray("import plistlib, struct, sys\nbig = 2**40\n"
                                         "plistlib.dump(") + inExpression +
                              ", open(sys.argv[1], 'wb'), fmt=plistlib.FMT_XML, sort_keys=True)\n";
    ASSERT_TRUE(RunPythonPeer(script.constData(), {inPath}));
}

// A file whose absolute path is exactly inBytes long, under inRoot (folders of 200 bytes, then
// the name), holding inContent.
QString FileWithPathOfLength(const QString& inRoot, int inBytes, const QByteArray& inContent)
{
    // Each name in the path must stay within 255 bytes, so 200-byte folders are added while the
    // remainder after the folder and a slash is longer than that. For example, with a 60-byte
    // ASCII root and 1023 bytes: folders bring it to 261, 462, 663 and then 864 bytes, where 1023
    // - 864 - 1 = 158 stops the loop.
    QString folder = inRoot;
    while (inBytes - folder.toUtf8().size() - 1 > 255)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QDir().mkpath(folder);
    // The name is inBytes - folder - 5 letters plus ".txt", so folder + 1 + that + 4 adds up to
    // exactly inBytes. In the 864-byte example that is 154 f's and a 158-byte name. Lengths are
    // taken as UTF-8 bytes, as the path check at the call site measures them.
    const QString path = folder + QLatin1Char('/') + QString(inBytes - folder.toUtf8().size() - 5, QLatin1Char('f')) + ".txt";
    WriteFile(path, inContent);
    return path;
}

} // namespace

// The fixture builds on the mailing window fixture. It installs its own CEnvironment as the global
// one so that log lines land in a file LogText can read, and it clears the "Save Imported"
// preference on both ends so that no test sees another's value.
class MailingDocumentTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // gEnvironment points at the member and is set back to null in TearDown, after the base
        // fixture has torn down and the log is closed, so it never outlives mEnvironment.
        gEnvironment = &mEnvironment;
        mEnvironment.OpenLog();
        // A null value is written here, and EmptyValuesAreLeftOut relies on the preference then
        // reading as off.
        SetPreference(nullptr, CString256(kSaveImportedKey));
        // Files the document refers to.
        for (const char* name : {"a.pdf", "b.txt", "people.csv"})
            WriteFile(FolderPath(name), name);
    }

    void TearDown() override
    {
        MailingWindowTest::TearDown();
        mEnvironment.CloseLog();
        gEnvironment = nullptr;
        // Cleared again so that the "true" FilledWindow stores does not reach the next test.
        SetPreference(nullptr, CString256(kSaveImportedKey));
    }

    // Reads Brevanto.log in the folder GetLogsFolder reports; empty when that folder is not found
    // or the file cannot be read.
    QString LogText() const
    {
        FSRef folder;
        return GetLogsFolder(&folder) ? QString::fromUtf8(ReadFile(QString::fromStdString(folder.path) + "/Brevanto.log"))
                                      : QString();
    }

    // A shorthand for the window's control of the given role, used throughout FilledWindow.
    ControlRef C(CBrevantoWindow* inWindow, ControlRole inRole) { return inWindow->Control(inRole); }

    // A window with every setting away from its default.
    CBrevantoWindow* FilledWindow()
    {
        // "Save Imported" is on here so that the three people appended below are written even
        // without an import file that could give them back.
        SetPreference("true", CString256(kSaveImportedKey));
        auto* w = new CBrevantoWindow();
        ControlRef charset = C(w, ControlRole::CharsetPopup);
        // Greek is chosen so that the side texts are stored in ISO-8859-7.
        // WrittenDocumentIsAPropertyList decodes the preamble with that codec and expects the
        // Greek greeting back.
        SetControl32BitValue(charset, ItemStartingWith(charset, "Greek"));
        w->SetSideText(CBrevantoWindow::ESideText::plainTextAlternative, "Καλή αρχή\nplain");
        w->SetSideText(CBrevantoWindow::ESideText::preamble, "Αγαπητέ φίλε,");
        w->SetSideText(CBrevantoWindow::ESideText::epilogue, "Bye");
        SetControlText(C(w, ControlRole::SourceField), "example.org/news");
        SetControl32BitValue(C(w, ControlRole::PriorityPopup), 2);
        SetControl32BitValue(C(w, ControlRole::AuthenticationPopup), 2);
        SetControl32BitValue(C(w, ControlRole::SecureAuthenticationPopup), 2);
        SetControlText(C(w, ControlRole::SubjectField), "Spring/Summer offers");
        // 5 << 32 is 21474836480, a time past 32 bits, so a round trip through a narrower integer
        // would show up as a different value.
        w->mScheduledTime = SInt64(5) << 32;
        SetControl32BitValue(C(w, ControlRole::RepeatCheckBox), 1);
        SetControlText(C(w, ControlRole::RepeatCountField), "12");
        SetControl32BitValue(C(w, ControlRole::RepeatUnitsPopup), 2);
        SetControl32BitValue(C(w, ControlRole::WakeCheckBox), 1);
        SetControlText(C(w, ControlRole::WakeSecondsField), "90");
        w->mImportPath = FolderPath("people.csv");
        w->mEntourageGroup = "Friends";
        w->mImported.Append(Person("Ann", "Lee", "ann@example.org"));
        w->mImported.Append(Person("Δήμος", "", "d@example.gr"));
        w->mImported.Append(Person("", "Smith", "smith@example.com"));
        // Three ticks for the three people appended above. The middle one is false, which lets
        // EveryKindOfEdit flip it to true as a real change.
        w->mImportSendFlags = std::vector<bool>{true, false, true};
        w->mABSendFlags = std::vector<bool>{false, true};
        SetControlText(C(w, ControlRole::SenderNameField), "Ann Sender");
        SetControlText(C(w, ControlRole::SenderEmailField), "sender@example.org");
        SetControlText(C(w, ControlRole::CcField), "cc@example.org");
        SetControlText(C(w, ControlRole::BccField), "bcc@example.org");
        SetControlText(C(w, ControlRole::ReturnPathField), "bounce@example.org");
        SetControlText(C(w, ControlRole::ReplyToField), "reply@example.org");
        w->SelectRecipientsTab(2);
        w->SelectSenderTab(2);
        // Item 2 of each of these popups, away from the default, so that each of their keys is
        // written and compared.
        for (ControlRole role : {ControlRole::AddressTypePopup, ControlRole::SenderAddressTypePopup,
                                 ControlRole::OptionsAddressTypePopup, ControlRole::AddAddressTypePopup,
                                 ControlRole::DispositionPopup})
            SetControl32BitValue(C(w, role), 2);
        // Both files were created in SetUp; the written document lists them as two byte values
        // under "Attachments".
        w->AppendAttachmentPath(FolderPath("a.pdf"));
        w->AppendAttachmentPath(FolderPath("b.txt"));
        SetControlText(C(w, ControlRole::ServerField), "smtp.example.org");
        SetControlText(C(w, ControlRole::UserNameField), "ann");
        SetControlText(C(w, ControlRole::PortField), "2525");
        SetControlText(C(w, ControlRole::PopPeriodField), "5");
        w->mUseOrganization = 0;
        w->mImageHTML = 1;
        SetControl32BitValue(C(w, ControlRole::BinHexCheckBox), 1);
        SetControlText(C(w, ControlRole::AttachmentPathField), "/var/tmp/extra");
        return w;
    }

    // The values a document carries, as the window shows them.
    static MailingSnapshot Snapshot(CBrevantoWindow* inWindow);

    // Saves the window under inPath through the save sheet, then closes it; whether it saved.
    [[nodiscard]] bool SaveAsAndClose(CBrevantoWindow* inWindow, const QString& inPath)
    {
        // The answer for the save sheet is queued first, since SaveAs asks the presenter for a
        // path as soon as it runs.
        mPresenter->QueueSaveFile(inPath, false);
        const bool saved = inWindow->SaveAs();
        // The window is cleaned up and the queued deletions are run before the result is returned,
        // so callers can reopen the same file with no earlier window still alive.
        inWindow->Cleanup();
        DeleteQueued();
        return saved;
    }

    // Owned by the fixture, so it lives from SetUp through TearDown while gEnvironment points at
    // it.
    CEnvironment mEnvironment;
};

// The window's own comparison snapshot, taken through the public surface.
MailingSnapshot MailingDocumentTest::Snapshot(CBrevantoWindow* inWindow)
{
    // Reads every carried value back through controls and public members, so that two windows can
    // be compared with == after a round trip. The side texts are indexed 0 to 2 by ESideText
    // value; index 1 is the preamble, as SavedMailingReopens checks.
    MailingSnapshot s;
    for (int index = 0; index < 3; ++index)
        s.sideTexts[index] = inWindow->GetSideText(CBrevantoWindow::ESideText(index));
    const auto text = [inWindow](ControlRole inRole) { return GetControlText(inWindow->Control(inRole)); };
    const auto value = [inWindow](ControlRole inRole) { return GetControl32BitValue(inWindow->Control(inRole)); };
    s.url = text(ControlRole::SourceField);
    s.subject = text(ControlRole::SubjectField);
    s.myName = text(ControlRole::SenderNameField);
    s.myEmail = text(ControlRole::SenderEmailField);
    s.addressType = value(ControlRole::AddressTypePopup);
    s.senderAddressType = value(ControlRole::SenderAddressTypePopup);
    s.optionsAddressType = value(ControlRole::OptionsAddressTypePopup);
    s.attachments = inWindow->mAttachmentPaths;
    s.attachmentPathField = text(ControlRole::AttachmentPathField);
    s.server = text(ControlRole::ServerField);
    s.userName = text(ControlRole::UserNameField);
    s.port = text(ControlRole::PortField);
    s.popPeriod = text(ControlRole::PopPeriodField);
    s.useOrganization = inWindow->mUseOrganization;
    s.recipientsTab = value(ControlRole::RecipientsTabs);
    s.senderTab = value(ControlRole::SenderTabs);
    s.importPath = inWindow->mImportPath;
    s.entourageGroup = inWindow->mEntourageGroup;
    s.scheduledTime = inWindow->mScheduledTime;
    s.wake = value(ControlRole::WakeCheckBox);
    s.repeat = value(ControlRole::RepeatCheckBox);
    // QString::toInt gives 0 for text that is not a number, so an empty count field compares as 0.
    s.repeatCount = text(ControlRole::RepeatCountField).toInt();
    s.repeatUnit = value(ControlRole::RepeatUnitsPopup);
    s.wakeBeforeSeconds = text(ControlRole::WakeSecondsField).toInt();
    s.priority = value(ControlRole::PriorityPopup);
    s.authentication = value(ControlRole::AuthenticationPopup);
    s.secureAuthentication = value(ControlRole::SecureAuthenticationPopup);
    s.charset = value(ControlRole::CharsetPopup);
    s.imageHTML = inWindow->mImageHTML;
    s.cc = text(ControlRole::CcField);
    s.bcc = text(ControlRole::BccField);
    s.returnPath = text(ControlRole::ReturnPathField);
    s.replyTo = text(ControlRole::ReplyToField);
    s.importFlags = inWindow->mImportSendFlags;
    return s;
}

TEST_F(MailingDocumentTest, WrittenDocumentIsAPropertyListPlistlibReadsWithEveryKeyTyped)
{
    CBrevantoWindow* window = FilledWindow();
    const QString path = FolderPath("Offers.bvto");
    mPresenter->QueueSaveFile(path, false);
    ASSERT_TRUE(window->SaveAs());
    // The save sheet's request records the proposed path in its explanation. It is "Untitled.bvto"
    // although FilledWindow gave the mailing a subject.
    EXPECT_EQ(QFileInfo(mPresenter->Requests().back().explanation).fileName(), "Untitled.bvto")
        << "the proposed name: never the subject";

    // The script maps each key to its Python type name and adds extracted values under keys that
    // start with an underscore. Recipients are records of 768 bytes, three 256-byte fields each. A
    // field ends at its first NUL and is decoded as UTF-8.
    const char* script = R"(
import json, plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
assert isinstance(d, dict)
out = {k: type(v).__name__ for k, v in d.items()}
out['_flags'] = [d['ImportRecipientsSendArray'], d['ABRecipientsSendArray']]
out['_flagtypes'] = sorted({type(x).__name__ for x in d['ImportRecipientsSendArray']})
out['_attachments'] = [type(x).__name__ for x in d['Attachments']]
r = d['ImportedRecipients']
out['_recordbytes'] = len(r)
out['_people'] = [[r[i*768 + f*256:i*768 + f*256 + 256].split(b'\0')[0].decode('utf-8') for f in range(3)]
                  for i in range(len(r) // 768)]
out['_preamble'] = d['Preamble'].decode('iso-8859-7')
out['_values'] = [d['Schedule'], d['RepeatSchedulePeriod'], d['WakeBeforeSeconds'], d['UseSSL'], d['Subject'],
                  d['DocumentURL'], d['MailServerPort'], len(d['WindowBounds'])]
print(json.dumps(out))
)";
    const std::optional<QByteArray> output = RunPythonPeer(script, {path});
    ASSERT_TRUE(output);
    const QJsonObject read = QJsonDocument::fromJson(*output).object();
    const std::pair<const char*, const char*> types[] = {
        {"Version", "str"}, {"WindowBounds", "bytes"}, {"AttachmentsDrawerBounds", "bytes"},
        {"PlainTextAlternative", "bytes"}, {"Preamble", "bytes"}, {"Epilogue", "bytes"},
        {"ProgressSheetBounds", "bytes"}, {"DocumentURL", "str"}, {"Priority", "int"}, {"AuthMethod", "int"},
        {"SSLAuthMethod", "int"}, {"UseSSL", "int"}, {"Subject", "str"}, {"UniqueName", "str"},
        {"Schedule", "int"}, {"RepeatSchedule", "bool"}, {"RepeatSchedulePeriod", "int"},
        {"RepeatScheduleUnits", "int"}, {"WakeComputer", "bool"}, {"WakeBeforeSeconds", "int"},
        {"ImportFile", "bytes"}, {"EntourageGroupName", "str"}, {"ImportedRecipients", "bytes"},
        {"MyName", "str"}, {"MyEmail", "str"}, {"CC", "str"}, {"BCC", "str"}, {"ReturnPath", "str"},
        {"ReplyTo", "str"}, {"SelectedRecipientsTab", "int"}, {"SelectedSenderTab", "int"},
        {"DefaultCharset", "int"}, {"FromMeAt", "int"}, {"AddressType", "int"},
        {"SenderAddressType", "int"}, {"OtherOptionsAddressType", "int"}, {"AddRecipientAddressType", "int"},
        {"Attachments", "list"}, {"MailServer", "str"}, {"MailServerUsername", "str"},
        {"MailServerPort", "str"}, {"MailServerPopPeriod", "str"}, {"ABRecipientsSendArray", "list"},
        {"ImportRecipientsSendArray", "list"}, {"UseOrganization", "bool"}, {"ImageHTML", "bool"},
        {"AttachmentsDrawerOpen", "bool"}, {"AttachmentsDrawerUseBinhex", "bool"},
        {"AttachmentsDrawerAttachmentsDisposition", "int"}, {"AttachmentPath", "str"},
    };
    // A key the document lacks yields an empty string, so every listed key must be present with
    // exactly the given type.
    for (const auto& [key, type] : types)
        EXPECT_EQ(read.value(key).toString(), type) << key;
    // The password is never written into the document.
    EXPECT_FALSE(read.contains("MailServerPassword"));
    EXPECT_EQ(read.value("_flags").toArray(),
              QJsonArray({QJsonArray({true, false, true}), QJsonArray({false, true})}));
    EXPECT_EQ(read.value("_flagtypes").toArray(), QJsonArray({"bool"}));
    EXPECT_EQ(read.value("_attachments").toArray(), QJsonArray({"bytes", "bytes"}));
    // Three people of 768 bytes each make 2304 bytes.
    EXPECT_EQ(read.value("_recordbytes").toInt(), 3 * 768);
    EXPECT_EQ(read.value("_people").toArray(),
              QJsonArray({QJsonArray({"Ann", "Lee", "ann@example.org"}), QJsonArray({"Δήμος", "", "d@example.gr"}),
                          QJsonArray({"", "Smith", "smith@example.com"})}));
    EXPECT_EQ(read.value("_preamble").toString(), "Αγαπητέ φίλε,") << "side texts are in the mailing's set";
    // JSON numbers arrive as doubles, so the schedule is compared as double(5 << 32). The last
    // value, 8, is the length of WindowBounds, four big-endian 16-bit values as the bounds test
    // packs them.
    EXPECT_EQ(read.value("_values").toArray(),
              QJsonArray({double(SInt64(5) << 32), 12, 90, 1, "Spring/Summer offers", "http://example.org/news",
                          "2525", 8}));
}

TEST_F(MailingDocumentTest, EmptyValuesAreLeftOutAndLongNumbersAreClamped)
{
    auto* window = new CBrevantoWindow();
    // 40000 is past 16 bits signed; it is written clamped to 32767, the first of the two such
    // numbers in the printed line.
    SetControlText(window->Control(ControlRole::RepeatCountField), "40000");
    // 99999999 is clamped to 32767 as well.
    SetControlText(window->Control(ControlRole::WakeSecondsField), "99999999");
    // Typed in: the document keeps it although "Save Imported" is off.
    window->mImported.Append(Person("Ann", "Lee", "ann@example.org"));
    const QString path = FolderPath("Plain.bvto");
    mPresenter->QueueSaveFile(path, false);
    // An untitled mailing is proposed in the documents folder, else at home; a saved one in its folder.
    const QString documents = QDir::home().filePath("Documents");
    ASSERT_FALSE(QFileInfo::exists(documents));
    ASSERT_TRUE(window->SaveAs());
    EXPECT_EQ(mPresenter->Requests().back().explanation, QDir::home().filePath("Untitled.bvto"));
    // A null answer cancels the sheet, so SaveAs returns false. The request is still recorded, and
    // it proposes the file the window was saved as.
    mPresenter->QueueSaveFile(std::nullopt, false);
    EXPECT_FALSE(window->SaveAs());
    EXPECT_EQ(mPresenter->Requests().back().explanation, FolderPath("Plain.bvto")) << "its own name";
    auto* other = new CBrevantoWindow();
    // Once Documents exists, an untitled window is proposed there; it is removed again so that
    // nothing later sees it.
    ASSERT_TRUE(QDir().mkpath(documents));
    mPresenter->QueueSaveFile(std::nullopt, false);
    EXPECT_FALSE(other->SaveAs());
    EXPECT_EQ(mPresenter->Requests().back().explanation, QDir(documents).filePath("Untitled.bvto"));
    QDir(documents).removeRecursively();

    // The script prints how many of the 14 listed keys are absent, the two clamped numbers, the
    // schedule and the recipients' byte length.
    const std::optional<QByteArray> output = RunPythonPeer(R"(
import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
absent = [k for k in ('Subject', 'DocumentURL', 'PlainTextAlternative', 'Preamble', 'Epilogue', 'MailServer',
          'MailServerUsername', 'MailServerPort', 'MailServerPopPeriod', 'ImportFile',
          'EntourageGroupName', 'Attachments', 'Group', 'ABRecipientsSendArray') if k not in d]
print(len(absent), d['RepeatSchedulePeriod'], d['WakeBeforeSeconds'], d['Schedule'], len(d['ImportedRecipients']))
)",
                                                           {path});
    ASSERT_TRUE(output);
    // All 14 keys are absent, and the single typed-in person makes one 768-byte record although
    // "Save Imported" is off.
    EXPECT_EQ(output->trimmed(), "14 32767 32767 0 768");
}

TEST_F(MailingDocumentTest, SavedMailingReopensWithEveryValueAndUnchanged)
{
    CBrevantoWindow* window = FilledWindow();
    const QString path = FolderPath("RoundTrip.bvto");
    mPresenter->QueueSaveFile(path, false);
    ASSERT_TRUE(window->SaveAs());
    // A successful SaveAs leaves the window unmodified; the snapshot is taken after it, so it
    // holds what was written.
    EXPECT_FALSE(window->IsModified());
    const MailingSnapshot saved = Snapshot(window);
    const QByteArray savedRecipients = window->RecipientsToData();
    // The original window is closed before reopening, so the checks below read only the file.
    window->Cleanup();
    DeleteQueued();

    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    // The snapshot covers every carried value, including the import ticks, in one comparison.
    EXPECT_TRUE(Snapshot(reopened) == saved);
    EXPECT_EQ(reopened->RecipientsToData(), savedRecipients);
    EXPECT_EQ(Snapshot(reopened).sideTexts[1], "Αγαπητέ φίλε,");
    EXPECT_EQ(reopened->mScheduledTime, SInt64(5) << 32);
    // A schedule ahead is shown and armed again, not just remembered.
    EXPECT_TRUE(IsControlVisible(reopened->Control(ControlRole::ScheduleTimeCaption)));
    EXPECT_TRUE(IsControlEnabled(reopened->Control(ControlRole::UnscheduleButton)));
    EXPECT_EQ(reopened->mImported.Count(), 3);
    EXPECT_EQ(reopened->GetRecipientEmail(2), "smith@example.com");
    EXPECT_FALSE(reopened->IsModified());
    // LogText reads the file of the environment SetUp installed, so the message must have been
    // logged while the document opened.
    EXPECT_TRUE(LogText().contains("The send flags have not been initialized.")) << "no group has people here";
}

// The sheets and editors are built when first needed, not with the window: until then they keep
// what the document gave them (their places, the lists' columns, the editors' titles), and a
// document saved without ever showing them keeps it too.
TEST_F(MailingDocumentTest, SheetsBuiltLateShowAndSaveTheDocumentsLayout)
{
    using ENib = CBrevantoWindow::ENibWindow;
    // The schedule and progress sheets are built with the window here: they show the schedule
    // this mailing has.
    const ENib lazy[] = {ENib::recipients,     ENib::addRecipient,    ENib::otherOptions,
                         ENib::serverSettings, ENib::plainTextAlternative, ENib::preamble,
                         ENib::epilogue,       ENib::appendOrReplace, ENib::removeImport,
                         ENib::entourageGroup};
    // The schedule and progress sheets are built with the window, unlike the recipients and
    // preamble sheets, so the saved layout is checked for both kinds.
    const std::pair<const char*, ENib> boundsKeys[] = {{"RecipientsSheetBounds", ENib::recipients},
                                                       {"PreambleSheetBounds", ENib::preamble},
                                                       {"ProgressSheetBounds", ENib::progress}};
    CBrevantoWindow* window = FilledWindow();
    int step = 0;
    for (const auto& [key, which] : boundsKeys) {
        ++step;
        // Step 1 to 3 gives distinct places (130,80), (160,100) and (190,120), all 700 by 480, so
        // a mixed-up key would show up.
        WindowAttributes::SetContentBounds(window->Window(which), QRect(100 + 30 * step, 60 + 20 * step, 700, 480));
    }
    auto* recipients = qobject_cast<DataBrowser*>(window->Control(ControlRole::RecipientsList));
    ASSERT_NE(recipients, nullptr);
    // The second column in the current order is widened to 143, so the reopened list must carry a
    // width that is not its default.
    const DataBrowserPropertyID column = recipients->ColumnOrder().at(1);
    recipients->SetColumnWidth(column, 143);
    const QString path = FolderPath("Layout.bvto");
    ASSERT_TRUE(SaveAsAndClose(window, path));

    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    // None of the lazily built windows exists after reopening; the layout below must come from the
    // document alone.
    for (ENib which : lazy)
        EXPECT_EQ(reopened->BuiltWindow(which), nullptr) << int(which);
    const QString again = FolderPath("Again.bvto");
    mPresenter->QueueSaveFile(again, false);
    // Saved again before any sheet or editor has been shown, so their values can only come from
    // what the reopened document kept.
    ASSERT_TRUE(reopened->SaveAs());
    CFPropertyList first;
    CFPropertyList second;
    QString reason;
    ASSERT_TRUE(ReadDocumentDictionary(path, &first, &reason));
    ASSERT_TRUE(ReadDocumentDictionary(again, &second, &reason));
    for (const char* key : {"RecipientsSheetBounds", "PreambleSheetBounds", "ProgressSheetBounds",
                            "EpilogueSheetBounds", "PlainTextAlternativeSheetBounds", "RecipientsDB",
                            "DeliveredRecipientsDB", "Preamble", "Epilogue", "PlainTextAlternative"}) {
        // Each key must be present in the first file, so that two absent values cannot pass the
        // equality on the next line.
        EXPECT_FALSE(first.Value(key).IsNull()) << key;
        EXPECT_TRUE(first.Value(key) == second.Value(key)) << key;
    }

    step = 0;
    for (const auto& [key, which] : boundsKeys) {
        ++step;
        EXPECT_EQ(WindowAttributes::GetContentBounds(reopened->Window(which)),
                  QRect(100 + 30 * step, 60 + 20 * step, 700, 480)) << key;
    }
    int width = 0;
    qobject_cast<DataBrowser*>(reopened->Control(ControlRole::RecipientsList))->GetColumnWidth(column, &width);
    EXPECT_EQ(width, 143);
    // The editor's title follows the name the mailing was last saved under, not the file it was
    // opened from.
    EXPECT_EQ(reopened->Window(ENib::epilogue)->windowTitle(), "Epilogue: Again.bvto");
}

TEST_F(MailingDocumentTest, EveryKindOfEditMakesTheWindowModified)
{
    CBrevantoWindow* window = FilledWindow();
    const QString path = FolderPath("Edits.bvto");
    // Saved once; each edit below starts from a fresh copy of this file, so each edit alone must
    // mark the window modified.
    ASSERT_TRUE(SaveAsAndClose(window, path));

    using Edit = std::function<void(CBrevantoWindow*)>;
    const std::pair<const char*, Edit> edits[] = {
        {"subject", [](CBrevantoWindow* w) { SetControlText(w->Control(ControlRole::SubjectField), "Other"); }},
        {"preamble", [](CBrevantoWindow* w) { w->SetSideText(CBrevantoWindow::ESideText::preamble, "x"); }},
        {"wake-before seconds",
         [](CBrevantoWindow* w) { SetControlText(w->Control(ControlRole::WakeSecondsField), "91"); }},
        {"imported name", [](CBrevantoWindow* w) { w->mImported.SetField(0, ImportedRecipients::EField::firstName, "Anne"); }},
        {"one send flag", [](CBrevantoWindow* w) { (*w->mImportSendFlags)[1] = true; }},
        {"schedule", [](CBrevantoWindow* w) { w->mScheduledTime += 1; }},
        {"attachment", [](CBrevantoWindow* w) { w->mAttachmentPaths.clear(); }},
        {"server port", [](CBrevantoWindow* w) { SetControlText(w->Control(ControlRole::PortField), "25"); }},
        {"reply-to", [](CBrevantoWindow* w) { SetControlText(w->Control(ControlRole::ReplyToField), "x@y.z"); }},
        {"charset", [](CBrevantoWindow* w) { SetControl32BitValue(w->Control(ControlRole::CharsetPopup), 1); }},
    };
    for (const auto& [name, edit] : edits) {
        CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_FALSE(reopened->IsModified()) << name;
        edit(reopened);
        EXPECT_TRUE(reopened->IsModified()) << name;
        reopened->Cleanup();
        DeleteQueued();
    }
}

// 1023 bytes is the longest attachment path that is kept. The 1024-byte file exists and is
// refused, and the 300-byte one is well under the limit.
TEST_F(MailingDocumentTest, AttachmentPathsUpTo1023BytesAreKeptWholeAndLongerOnesRefused)
{
    const QString at300 = FileWithPathOfLength(FolderPath("deep"), 300, "three hundred");
    const QString at1023 = FileWithPathOfLength(FolderPath("deep"), 1023, "one thousand twenty-three");
    const QString at1024 = FileWithPathOfLength(FolderPath("deep"), 1024, "one too many");
    // Checks the helper's arithmetic, so a refusal below cannot come from a path of the wrong
    // length.
    ASSERT_EQ(at1023.toUtf8().size(), 1023);
    ASSERT_TRUE(QFile::exists(at1024));

    auto* window = new CBrevantoWindow();
    window->SelectSenderTab(2);
    window->mSenderTab = 2;
    SetControlText(C(window, ControlRole::SenderNameField), "Ann Sender");
    SetControlText(C(window, ControlRole::SenderEmailField), "sender@example.org");
    SetControlText(C(window, ControlRole::ServerField), "127.0.0.1");
    SetControlText(C(window, ControlRole::SubjectField), "Deep files");
    WriteFile(FolderPath("body.txt"), "Hello\n");
    SetControlText(C(window, ControlRole::SourceField), FolderPath("body.txt"));
    // The OK answer is queued for the alert that the refused file raises while attaching.
    mPresenter->QueueSheet(kSheetOKCommand);
    // The refused path comes between the two kept ones; the kept ones stay in the order given.
    window->AddAttachmentPaths({at300, at1024, at1023});
    EXPECT_EQ(window->mAttachmentPaths, (QStringList{at300, at1023})) << "kept whole, the longer one refused";
    // The alert names only the file, not its 1024-byte path.
    EXPECT_EQ(mPresenter->Requests().back().message,
              QStringLiteral("The file \"%1\" could not be attached.").arg(QFileInfo(at1024).fileName()));

    const QString path = FolderPath("Deep.bvto");
    ASSERT_TRUE(SaveAsAndClose(window, path));
    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->mAttachmentPaths, (QStringList{at300, at1023}));
    EXPECT_FALSE(reopened->IsModified());

    // The message made from the reopened mailing carries both files, as Python's email reads it.
    const QString source = FolderPath("deep.eml");
    // The raw message is written to the queued path, which the Python script then reads.
    mPresenter->QueueSaveFile(source, false);
    ASSERT_TRUE(reopened->GenerateRawSource());
    // For every part with a file name, the script prints the name's length and the stripped
    // content. The names are ASCII, so Python's length equals QString::size.
    const std::optional<QByteArray> parts = RunPythonPeer(R"(
import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
for part in m.walk():
    if part.get_filename():
        print(len(part.get_filename()), part.get_content().strip())
)",
                                                          {source});
    ASSERT_TRUE(parts);
    const int name300 = QFileInfo(at300).fileName().size();
    const int name1023 = QFileInfo(at1023).fileName().size();
    EXPECT_EQ(QString::fromUtf8(*parts),
              QStringLiteral("%1 three hundred\n%2 one thousand twenty-three\n").arg(name300).arg(name1023));
}

TEST_F(MailingDocumentTest, PlistlibDocumentsWithMissingOddAndWrongTypedValuesOpen)
{
    struct Case {
        const char* name;
        const char* document;
        std::function<void(CBrevantoWindow*)> check;
    };
    const Case cases[] = {
        {"empty", "{}",
         [](CBrevantoWindow* w) {
             EXPECT_TRUE(GetControlText(w->Control(ControlRole::SubjectField)).isEmpty());
             EXPECT_EQ(w->mImported.Count(), 0);
             EXPECT_FALSE(w->IsModified());
         }},
        {"wrong types",
         "{'Subject': 3, 'Schedule': 'soon', 'ImportedRecipients': 'Ann', 'UseSSL': 'yes', 'Attachments': b'x',"
         " 'WindowBounds': 'wide', 'RepeatSchedule': 1, 'MyName': b'Ann', 'Group': 2, 'Unknown': [1, 2]}",
         [](CBrevantoWindow* w) {
             EXPECT_TRUE(GetControlText(w->Control(ControlRole::SubjectField)).isEmpty());
             EXPECT_TRUE(GetControlText(w->Control(ControlRole::SenderNameField)).isEmpty());
             EXPECT_EQ(w->mScheduledTime, 0);
             EXPECT_EQ(w->mImported.Count(), 0);
             EXPECT_EQ(GetControl32BitValue(w->Control(ControlRole::RepeatCheckBox)), 0);
         }},
        {"1,537 bytes of recipients", "{'ImportedRecipients': b'Ann'.ljust(256, b'\\0') * 6 + b'x'}",
         [](CBrevantoWindow* w) { EXPECT_EQ(w->mImported.Count(), 2); }},
        {"UseSSL 0 still turns the secure road on", "{'UseSSL': 0, 'AuthMethod': 4}",
         [](CBrevantoWindow* w) {
             EXPECT_EQ(GetControl32BitValue(w->Control(ControlRole::UseSSLCheckBox)), 1);
             EXPECT_FALSE(IsControlVisible(w->Control(ControlRole::PopPeriodField)));
         }},
        {"AuthMethod 4 shows the POP controls", "{'AuthMethod': 4}",
         [](CBrevantoWindow* w) { EXPECT_TRUE(IsControlVisible(w->Control(ControlRole::PopPeriodField))); }},
        {"period beyond 16 bits", "{'RepeatSchedulePeriod': big, 'WakeBeforeSeconds': -5, 'Schedule': big}",
         [](CBrevantoWindow* w) {
             EXPECT_EQ(GetControlText(w->Control(ControlRole::RepeatCountField)), "32767");
             EXPECT_EQ(GetControlText(w->Control(ControlRole::WakeSecondsField)), "0");
             EXPECT_EQ(w->mScheduledTime, SInt64(1) << 40);
         }},
        {"pop-up numbers out of range pin", "{'DispositionPopup': 1, 'AttachmentsDrawerAttachmentsDisposition': 99}",
         [](CBrevantoWindow* w) {
             ControlRef popup = w->Control(ControlRole::DispositionPopup);
             // A number past the last item selects the last item.
             EXPECT_EQ(GetControl32BitValue(popup), CountPopupItems(popup));
         }},
        {"import flags of another count are ignored",
         "{'ImportedRecipients': b'\\0' * 768 * 2, 'ImportRecipientsSendArray': [False, False, False]}",
         [](CBrevantoWindow* w) {
             ASSERT_TRUE(w->mImportSendFlags);
             EXPECT_EQ(w->mImportSendFlags->size(), 2u);
         }},
        {"flags of the same count are taken",
         "{'ImportedRecipients': (b'a'.ljust(512, b'\\0') + b'a@b.c'.ljust(256, b'\\0')) * 2,"
         " 'ImportRecipientsSendArray': [False, True]}",
         [](CBrevantoWindow* w) { EXPECT_EQ(w->mImportSendFlags, (std::vector<bool>{false, true})); }},
        {"drawer closed and options", "{'AttachmentsDrawerOpen': False, 'AttachmentsDrawerUseBinhex': True,"
                                      " 'UseOrganization': False, 'ImageHTML': True, 'AttachmentPath': '/x'}",
         [](CBrevantoWindow* w) {
             EXPECT_NE(Drawer::GetDrawerState(w->Window(CBrevantoWindow::ENibWindow::drawer)), UInt32(kWindowDrawerOpen));
             EXPECT_EQ(GetControl32BitValue(w->Control(ControlRole::BinHexCheckBox)), 1);
             EXPECT_EQ(w->mUseOrganization, 0);
             EXPECT_EQ(w->mImageHTML, 1);
             EXPECT_EQ(GetControlText(w->Control(ControlRole::AttachmentPathField)), "/x");
         }},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = FolderPath(QStringLiteral("case%1.bvto").arg(++index));
        // Each case gets its own file, case1 onward, so that a failed case leaves no file behind
        // for the next one.
        WritePythonDocument(path, test.document);
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        ASSERT_NE(window, nullptr);
        test.check(window);
        window->Cleanup();
        DeleteQueued();
    }
}

TEST_F(MailingDocumentTest, WindowBoundsApplyOnlyWhenTheyTouchTheDisplay)
{
    // The display is 1280 x 800 (fixture). Rectangles as top, left, bottom, right.
    const struct {
        const char* bounds;
        bool applied;
    } cases[] = {
        {"struct.pack('>hhhh', 100, 120, 500, 900)", true},
        {"struct.pack('>hhhh', 100, 1279, 500, 1700)", true},   // one pixel of overlap, moved onto the display
        {"struct.pack('>hhhh', 100, 1270, 500, 1275)", true},   // narrower than the window can be, at the right edge
        {"struct.pack('>hhhh', 795, 100, 797, 600)", true},     // lower than the window can be, at the bottom
        {"struct.pack('>hhhh', -32768, -32768, 32767, 32767)", false}, // no 65535-pixel window: the whole display
        {"struct.pack('>hhhh', 100, 1280, 500, 1700)", false},  // wholly right of the display
        {"struct.pack('>hhhh', 800, 100, 1200, 600)", false},   // wholly below
        {"struct.pack('>hhhh', 100, 120, 500, 900)[:7]", false}, // 7 bytes
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bounds);
        const QString path = FolderPath(QStringLiteral("bounds%1.bvto").arg(++index));
        WritePythonDocument(path, (QByteArray("{'WindowBounds': ") + test.bounds + "}").constData());
        // A plain window gives the default position; applied bounds are recognised by a different
        // top-left.
        auto* plain = new CBrevantoWindow();
        const QRect setUp = WindowAttributes::GetContentBounds(plain->GetMainWindow());
        plain->Cleanup();
        DeleteQueued();
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        ASSERT_NE(window, nullptr);
        const QRect shown = WindowAttributes::GetContentBounds(window->GetMainWindow());
        if (test.applied)
            EXPECT_NE(shown.topLeft(), setUp.topLeft());
        else
            EXPECT_EQ(shown.topLeft(), setUp.topLeft());
        // Whole on the display, drawer included (less the offscreen frame's offset).
        const QMargins frame = window->GetMainWindow()->windowHandle()->frameMargins();
        // The offscreen platform reports geometry inside the frame, so it is shifted by the frame
        // margins before it is checked against the display.
        const QRect placed = window->GetMainWindow()->geometry().translated(-frame.left(), -frame.top());
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(placed)) << placed.x() << "," << placed.y() << " "
                                                              << placed.width() << "x" << placed.height();
        window->Cleanup();
        DeleteQueued();
    }
}

TEST_F(MailingDocumentTest, SideTextsAreReadInTheCharsetTheDocumentNames)
{
    // Saved in Greek while new windows start in another set: the text is read as Greek.
    WritePythonDocument(FolderPath("greek.bvto"),
                        "{'Preamble': 'Καλημέρα'.encode('iso-8859-7'), 'DefaultCharset': 6}");
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(FolderPath("greek.bvto"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->GetCharsetName().compare("ISO-8859-7", Qt::CaseInsensitive) == 0) << "item 6 is Greek";
    EXPECT_EQ(window->GetSideText(CBrevantoWindow::ESideText::preamble), "Καλημέρα");
}

TEST_F(MailingDocumentTest, AnImportFileWithoutSavedRecipientsIsImportedAgain)
{
    // The import file holds one person, and the document saved below names only that file, with no
    // saved recipients.
    WriteFile(FolderPath("people.csv"), "First Name,Last Name,Email Address\nAnn,Lee,ann@example.org\n");
    auto* source = new CBrevantoWindow();
    source->mImportPath = FolderPath("people.csv");
    ASSERT_TRUE(SaveAsAndClose(source, FolderPath("import.bvto")));

    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(FolderPath("import.bvto"));
    ASSERT_NE(window, nullptr);
    // The import runs on a thread; the window is read once the thread list is empty, or after one
    // minute.
    LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(1)));
    ASSERT_EQ(window->mImported.Count(), 1);
    EXPECT_EQ(window->mImported.At(0)->Email(), "ann@example.org");
    window->Cleanup();
    DeleteQueued();

    // The file gone: the user is told, and the window opens all the same.
    ASSERT_TRUE(QFile::remove(FolderPath("people.csv")));
    // The OK answer is queued for the alert that reports the missing file.
    mPresenter->QueueAlert(kAlertStdAlertOKButton);
    window = CBrevantoWindow::OpenDocumentFile(FolderPath("import.bvto"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(mPresenter->Requests().back().message, "The import file could not be found.");
}

// Without "Save Imported" a document leaves out only a list that its import file gives back as
// it is, ticks included. Anything else the user has (someone typed in or removed, a name edited,
// a tick, a file gone or changed since it was read) is kept, and the mailing reopens as saved.
TEST_F(MailingDocumentTest, WithoutSaveImportedAMailingReopensWithTheListAndTicksItWasSavedWith)
{
    const QString people = FolderPath("people.csv");
    const QByteArray csv = "First Name,Last Name,Email Address\n"
                           "Ann,Lee,ann@example.org\nBo,Berg,bo@example.org\nCy,Costa,cy@example.org\n";
    // Returns whether all import threads ended within a minute; every use asserts it, so a hung
    // import fails fast.
    const auto waitForImports = [] {
        return LThread::WaitUntil([] { return gThreadList.Count() == 0; }, DeadlineAfter(std::chrono::minutes(1)));
    };
    using Change = std::function<void(CBrevantoWindow*)>;
    // Each case is a name, a change made after the first save, and whether the list must then be
    // kept. That flag is expected both as IsModified and as the presence of "ImportedRecipients"
    // in the file.
    const std::tuple<const char*, Change, bool> cases[] = {
        {"as imported", [](CBrevantoWindow*) {}, false},
        {"someone typed in",
         [](CBrevantoWindow* w) {
             w->mImported.Append(Person("Dee", "Dunn", "dee@example.org"));
             // A tick is appended with the person, so the ticks still count one per recipient.
             w->mImportSendFlags->push_back(true);
         },
         true},
        {"someone removed",
         [](CBrevantoWindow* w) {
             w->mImported.RemoveAt({1});
             // After removing the second of three people, two ticks remain; both are set.
             w->mImportSendFlags = std::vector<bool>{true, true};
         },
         true},
        {"a name edited", [](CBrevantoWindow* w) { w->mImported.SetField(0, ImportedRecipients::EField::firstName, "Anne"); },
         true},
        {"one tick cleared", [](CBrevantoWindow* w) { (*w->mImportSendFlags)[1] = false; }, true},
        {"the file gone", [&](CBrevantoWindow*) { ASSERT_TRUE(QFile::remove(people)); }, true},
        {"the file changed", [&](CBrevantoWindow*) { WriteFile(people, csv + "Dee,Dunn,dee@example.org\n"); }, true},
    };
    for (const auto& [name, change, kept] : cases) {
        SCOPED_TRACE(name);
        // Written afresh for each case, since the last two cases delete or change it.
        WriteFile(people, csv);
        const QString path = FolderPath("Import.bvto");
        auto* window = new CBrevantoWindow();
        window->StartFileImport(people, false, true);
        ASSERT_TRUE(waitForImports());
        mPresenter->QueueSaveFile(path, false);
        ASSERT_TRUE(window->SaveAs());
        change(window);
        EXPECT_EQ(window->IsModified(), kept) << "closing must ask before what only the document keeps is lost";
        // Saved again after the change, so the file reflects whether the list can be left out.
        ASSERT_TRUE(window->SaveToFile());
        CFPropertyList document;
        QString reason;
        ASSERT_TRUE(ReadDocumentDictionary(path, &document, &reason));
        EXPECT_EQ(document.ToDictionary().contains("ImportedRecipients"), kept);
        const QByteArray savedRecipients = window->RecipientsToData();
        const auto savedTicks = window->mImportSendFlags;
        window->Cleanup();
        DeleteQueued();

        CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(path);
        ASSERT_NE(reopened, nullptr);
        // A document without the list reimports the file on opening, so the comparison waits for
        // that import to end.
        ASSERT_TRUE(waitForImports());
        EXPECT_EQ(reopened->RecipientsToData(), savedRecipients);
        EXPECT_EQ(reopened->mImportSendFlags, savedTicks);
        EXPECT_FALSE(reopened->IsModified());
        reopened->Cleanup();
        DeleteQueued();
    }
}

// A received mailing carrying its recipients and naming no import file: saving it with the
// defaults keeps every one of them.
TEST_F(MailingDocumentTest, ARecipientListNoFileCanGiveAgainIsSavedWithTheDefaults)
{
    // Fifty 768-byte records. The ticks are false where i % 7 == 3, that is for i = 3, 10, 17, 24,
    // 31, 38 and 45, seven in all.
    WritePythonDocument(FolderPath("received.bvto"),
                        "{'Version': '1', 'ImportedRecipients': b''.join("
                        "f'First{i}'.encode().ljust(256, b'\\0') + b'Last'.ljust(256, b'\\0') + "
                        "f'p{i}@example.org'.encode().ljust(256, b'\\0') for i in range(50)), "
                        "'ImportRecipientsSendArray': [i % 7 != 3 for i in range(50)]}");
    CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(FolderPath("received.bvto"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->mImported.Count(), 50);
    const QByteArray recipients = window->RecipientsToData();
    const auto ticks = window->mImportSendFlags;
    // Saved with "Save Imported" off. No import file is named to give the list back, so it is
    // written.
    ASSERT_TRUE(window->SaveToFile());
    window->Cleanup();
    DeleteQueued();

    CBrevantoWindow* reopened = CBrevantoWindow::OpenDocumentFile(FolderPath("received.bvto"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->RecipientsToData(), recipients);
    EXPECT_EQ(reopened->mImportSendFlags, ticks);
    // Seven cleared ticks out of fifty, as derived where the document is written.
    EXPECT_EQ(std::count(ticks->begin(), ticks->end(), false), 7);
}

TEST_F(MailingDocumentTest, FilesThatAreNoMailingOpenNoWindowAndSayWhy)
{
    // Cases of an XML list cut at 90 bytes, a root that is an array rather than a dictionary, a
    // binary property list, and bytes that are no property list.
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated XML", CFPropertyListWriter::Write(CFPropertyList(CFPropertyList::Dictionary{{"Subject", "x"}}))
                              .left(90)},
        {"root array", CFPropertyListWriter::Write(CFPropertyList(CFPropertyList::Array{CFPropertyList(1)}))},
        {"binary property list", QByteArray("bplist00\xd0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00"
                                            "\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                            "\x00\x09", 42)},
        {"random bytes", QByteArray::fromHex("8f02c1ffee00417a9b")},
    };
    int index = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = FolderPath(QStringLiteral("bad%1.bvto").arg(++index));
        WriteFile(path, bytes);
        // One OK answer is queued for each alert, since every file raises one.
        mPresenter->QueueAlert(kAlertStdAlertOKButton);
        EXPECT_EQ(CBrevantoWindow::OpenDocumentFile(path), nullptr);
        // A failed open leaves no window in the list.
        EXPECT_EQ(gWindowList.Count(), 0);
        ASSERT_FALSE(mPresenter->Requests().empty());
        // The alert names the file, and its explanation gives a reason.
        EXPECT_TRUE(mPresenter->Requests().back().message.contains(QFileInfo(path).fileName()));
        EXPECT_FALSE(mPresenter->Requests().back().explanation.isEmpty());
        EXPECT_FALSE(IsMailingDocumentFile(path));
    }

    // A mailing of this program says so with a "Version" text; the reader does without one.
    WritePythonDocument(FolderPath("versioned.bvto"), "{'Version': '0.1', 'Subject': 'x'}");
    // The version must be text: a number does not mark a mailing.
    WritePythonDocument(FolderPath("numbered.bvto"), "{'Version': 2}");
    WritePythonDocument(FolderPath("plain.bvto"), "{'Subject': 'x'}");
    EXPECT_TRUE(IsMailingDocumentFile(FolderPath("versioned.bvto")));
    EXPECT_FALSE(IsMailingDocumentFile(FolderPath("numbered.bvto")));
    EXPECT_FALSE(IsMailingDocumentFile(FolderPath("plain.bvto")));
    EXPECT_FALSE(IsMailingDocumentFile(FolderPath("missing.bvto")));
    // A plistlib dictionary with no "Version" is still opened, although IsMailingDocumentFile did
    // not recognise it.
    EXPECT_NE(CBrevantoWindow::OpenDocumentFile(FolderPath("plain.bvto")), nullptr);
}
