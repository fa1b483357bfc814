/*
 * Turns merge tags in a mailing's text into values for the window's current recipient. Each field
 * is a small Tag function, made by MERGE_TAG or PERSON_TAG, that reads the window and writes
 * through Put. kMergeFieldBindings pairs each function with its name, and InstallMergeFieldValues
 * hands that table to the registry. ResolveMergeTag reads a tag name in this order: a script file,
 * then a registered field, then a Key=label form. ExpandPlainMergeTags applies it to brace tags,
 * and ExpandMergeTags then adds the tracking image.
 */
#include "MergeFieldValues.h"

#include "CBrevantoWindow.h"
#include "CEnvironment.h"
#include "Clock.h"
#include "ControlValues.h"
#include "DatesAndTimes.h"
#include "HFSPaths.h"
#include "MergePersonValues.h"
#include "MergeTagExpansion.h"
#include "MessageMonitor.h"
#include "TextEncodings.h"
#include "TextHelpers.h"

#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <iterator>

namespace {

// Flag 0 wraps the value in double quotes (a script literal); otherwise it stands as it is.
void Put(UInt8 inFlag, const QString& inValue, CText& out)
{
    // Assign replaces whatever out held. For Anna, flag 0 gives "Anna" with the quotes and flag 1
    // gives Anna; brace tags use 1 and script variables use 0.
    out.Assign(inFlag == 0 ? "\"" : "");
    out.AppendCFString(inValue);
    if (inFlag == 0)
        out.Append("\"");
}

// Recipients tab 1 is the Address Book source, and any other value counts as imported;
// ResolveMergeTag repeats this test inline.
bool ImportedSource(const CBrevantoWindow* inWindow) { return inWindow->mRecipientsTab != 1; }

// Address-card values: the user's own card for index -1, else the recipient's card of the
// Address Book source; for imported recipients only the unique ID (the index) has one.
void PutPerson(UInt8 inFlag, CBrevantoWindow* inWindow, const PersonValueRequest& inRequest, CText& out)
{
    // The recipient's index picks the card, so the same request gives the user's own values while
    // the index is -1.
    Put(inFlag, CopyPersonValue(*inWindow, inWindow->mMergeRecipient.index, inRequest), out);
}

QString FirstAttachmentPath(const CBrevantoWindow* inWindow)
{
    // QStringList::value gives an empty string when the list is empty, so both attachment path
    // tags then expand to nothing.
    return inWindow->mAttachmentPaths.value(0);
}

QString GroupText(const CBrevantoWindow* inWindow)
{
    // For an imported list the group tag shows the import path instead of a popup item.
    if (ImportedSource(inWindow))
        return inWindow->mImportPath;
    ControlRef popup = inWindow->Control(ControlRole::GroupPopup);
    const QString name = GetPopupItemText(popup, GetControl32BitValue(popup));
    // The popup's current item names the group, and an empty name becomes All.
    return name.isEmpty() ? QStringLiteral("All") : name;
}

QString SenderWord(const CBrevantoWindow* inWindow, bool inSecond)
{
    CText first;
    CText second;
    // FromNameFirst takes the first part of the split sender name and FromNameLast the second; a
    // null buffer becomes an empty string.
    SplitWords(CText(inWindow->SenderName().text), first, second);
    const CText& word = inSecond ? second : first;
    return QString::fromUtf8(word.buffer ? word.buffer : "", word.length);
}

// Each tag reads the clock when it is expanded, not once per mailing.
QDate Today() { return Clock::NowDateTime().date(); }
QString TimeNow() { return TimeTextWithSeconds(Clock::NowDateTime().time()); }

} // namespace

// The value expression is pasted into a body where inWindow is in scope. Each use defines one
// TagName function whose signature BIND's table entries need.
#define MERGE_TAG(name, value) \
    void Tag##name(UInt8 inFlag, CBrevantoWindow* inWindow, CText& out) { Put(inFlag, value, out); }
// Builds the card request from a kind, a label such as home or work, and, for addresses only, the
// part such as Street or ZIP.
#define PERSON_TAG(name, kind, label, part)                                   \
    void Tag##name(UInt8 inFlag, CBrevantoWindow* inWindow, CText& out)       \
    {                                                                          \
        PutPerson(inFlag, inWindow, {EPersonValue::kind, label, part}, out);   \
    }

MERGE_TAG(CurrentIndex, QString::number(inWindow->mMergeRecipient.index))
MERGE_TAG(ToNameFirst, inWindow->mMergeRecipient.firstName)
MERGE_TAG(ToNameLast, inWindow->mMergeRecipient.lastName)
MERGE_TAG(ToName, inWindow->mMergeRecipient.displayName)
MERGE_TAG(ToGroup, GroupText(inWindow))
MERGE_TAG(ToAddress, inWindow->mMergeRecipient.address)
MERGE_TAG(FromNameFirst, SenderWord(inWindow, false))
MERGE_TAG(FromNameLast, SenderWord(inWindow, true))
MERGE_TAG(FromName, QString::fromUtf8(inWindow->SenderName().text))
MERGE_TAG(FromAddress, inWindow->GetMyEmail())
MERGE_TAG(DateTime, LongDateText(Today()) + "," + TimeNow())
MERGE_TAG(LongDate, LongDateText(Today()))
MERGE_TAG(ShortDate, QLocale::system().toString(Today(), QLocale::ShortFormat))
MERGE_TAG(AbbrevDate, AbbreviatedDateText(Today()))
MERGE_TAG(Time, TimeNow())
MERGE_TAG(Subject, GetControlText(inWindow->Control(ControlRole::SubjectField)))
MERGE_TAG(DocumentURL, inWindow->mWebPageURL.isEmpty()
                           ? QString()
                           : QString::fromUtf8(QUrl::fromLocalFile(inWindow->mWebPageURL).toEncoded()))
MERGE_TAG(DocumentPath, inWindow->mWebPageURL)
MERGE_TAG(DocumentDisplayName, QFileInfo(inWindow->mWebPageURL).fileName())
MERGE_TAG(DocumentFilename, QFileInfo(inWindow->mWebPageURL).fileName())
MERGE_TAG(AttachmentPosixPath, FirstAttachmentPath(inWindow))

void TagAttachmentHFSPath(UInt8 inFlag, CBrevantoWindow* inWindow, CText& out)
{
    // The conversion runs only on a non-empty path, so with no attachment hfs stays empty.
    std::string hfs;
    const QString posix = FirstAttachmentPath(inWindow);
    if (!posix.isEmpty())
        POSIXPathToHFSPath(posix.toStdString(), &hfs);
    Put(inFlag, QString::fromStdString(hfs), out);
}

MERGE_TAG(Content, QString::fromUtf8(inWindow->mMessageText.buffer ? inWindow->mMessageText.buffer : "",
                                      inWindow->mMessageText.length))

PERSON_TAG(HomeAddressStreet, address, "home", "Street")
PERSON_TAG(HomeAddressCity, address, "home", "City")
PERSON_TAG(HomeAddressState, address, "home", "State")
PERSON_TAG(HomeAddressZip, address, "home", "ZIP")
PERSON_TAG(HomeAddressCountry, address, "home", "Country")
PERSON_TAG(HomeAddressCountryCode, address, "home", "CountryCode")
PERSON_TAG(WorkAddressStreet, address, "work", "Street")
PERSON_TAG(WorkAddressCity, address, "work", "City")
PERSON_TAG(WorkAddressState, address, "work", "State")
PERSON_TAG(WorkAddressZip, address, "work", "ZIP")
PERSON_TAG(WorkAddressCountry, address, "work", "Country")
PERSON_TAG(WorkAddressCountryCode, address, "work", "CountryCode")
PERSON_TAG(EmailWork, email, "work", "")
PERSON_TAG(EmailHome, email, "home", "")
PERSON_TAG(PhoneWork, phone, "work", "")
PERSON_TAG(PhoneHome, phone, "home", "")
PERSON_TAG(PhoneMobile, phone, "mobile", "")
PERSON_TAG(PhoneMain, phone, "main", "")
PERSON_TAG(PhoneHomeFax, phone, "home fax", "")
PERSON_TAG(PhoneWorkFax, phone, "work fax", "")
PERSON_TAG(PhonePager, phone, "pager", "")
PERSON_TAG(UID, uid, "", "")
PERSON_TAG(DateBirthday, birthday, "", "")
PERSON_TAG(DateAnniversary, date, "anniversary", "")
PERSON_TAG(RelatedNamesFather, relatedName, "father", "")
PERSON_TAG(RelatedNamesMother, relatedName, "mother", "")
PERSON_TAG(RelatedNamesParent, relatedName, "parent", "")
PERSON_TAG(RelatedNamesBrother, relatedName, "brother", "")
PERSON_TAG(RelatedNamesSister, relatedName, "sister", "")
PERSON_TAG(RelatedNamesChild, relatedName, "child", "")
PERSON_TAG(RelatedNamesFriend, relatedName, "friend", "")
PERSON_TAG(RelatedNamesSpouse, relatedName, "spouse", "")
PERSON_TAG(RelatedNamesPartner, relatedName, "partner", "")
PERSON_TAG(RelatedNamesAssistant, relatedName, "assistant", "")
PERSON_TAG(RelatedNamesManager, relatedName, "manager", "")
PERSON_TAG(OtherNote, property, "Note", "")
PERSON_TAG(OtherMiddleName, property, "MiddleName", "")
PERSON_TAG(OtherPrefix, property, "Title", "")
PERSON_TAG(OtherSuffix, property, "Suffix", "")
PERSON_TAG(OtherNickname, property, "Nickname", "")
PERSON_TAG(OtherMaidenName, property, "MaidenName", "")
PERSON_TAG(OtherOrganization, property, "Organization", "")
PERSON_TAG(OtherJobTitle, property, "JobTitle", "")
PERSON_TAG(OtherHomePage, property, "HomePage", "")

#undef MERGE_TAG
#undef PERSON_TAG

#define BIND(name) {#name, &Tag##name}
const MergeFieldBinding kMergeFieldBindings[] = {
    BIND(CurrentIndex), BIND(ToNameFirst), BIND(ToNameLast), BIND(ToName), BIND(ToGroup), BIND(ToAddress),
    BIND(FromNameFirst), BIND(FromNameLast), BIND(FromName), BIND(FromAddress), BIND(DateTime), BIND(LongDate),
    BIND(ShortDate), BIND(AbbrevDate), BIND(Time), BIND(Subject), BIND(DocumentURL), BIND(DocumentPath),
    BIND(DocumentDisplayName), BIND(DocumentFilename), BIND(AttachmentPosixPath), BIND(AttachmentHFSPath),
    BIND(Content), BIND(HomeAddressStreet), BIND(HomeAddressCity), BIND(HomeAddressState), BIND(HomeAddressZip),
    BIND(HomeAddressCountry), BIND(HomeAddressCountryCode), BIND(WorkAddressStreet), BIND(WorkAddressCity),
    BIND(WorkAddressState), BIND(WorkAddressZip), BIND(WorkAddressCountry), BIND(WorkAddressCountryCode),
    BIND(EmailWork), BIND(EmailHome), BIND(PhoneWork), BIND(PhoneHome), BIND(PhoneMobile), BIND(PhoneMain),
    BIND(PhoneHomeFax), BIND(PhoneWorkFax), BIND(PhonePager), BIND(UID), BIND(DateBirthday),
    BIND(DateAnniversary), BIND(RelatedNamesFather), BIND(RelatedNamesMother), BIND(RelatedNamesParent),
    BIND(RelatedNamesBrother), BIND(RelatedNamesSister), BIND(RelatedNamesChild), BIND(RelatedNamesFriend),
    BIND(RelatedNamesSpouse), BIND(RelatedNamesPartner), BIND(RelatedNamesAssistant), BIND(RelatedNamesManager),
    BIND(OtherNote), BIND(OtherMiddleName), BIND(OtherPrefix), BIND(OtherSuffix), BIND(OtherNickname),
    BIND(OtherMaidenName), BIND(OtherOrganization), BIND(OtherJobTitle), BIND(OtherHomePage),
};
#undef BIND
// BIND stringizes the suffix, so a tag is looked up by exactly that name: {ToName} calls
// TagToName. The static_assert fails the build when the table and kMergeFieldCount disagree, so a
// new field needs a Tag function, a BIND entry and a new count.
const size_t kMergeFieldBindingCount = std::size(kMergeFieldBindings);
static_assert(std::size(kMergeFieldBindings) == kMergeFieldCount);

void InstallMergeFieldValues() { InstallMergeFieldProcs(kMergeFieldBindings, kMergeFieldBindingCount); }

namespace {

bool EndsWithScriptSuffix(const QByteArray& inName)
{
    // The name is percent-decoded and lowercased first, so My%20Tag.AS counts as a script.
    const QByteArray lower = QByteArray::fromPercentEncoding(inName).toLower();
    return lower.endsWith(".as") || lower.endsWith(".script") || lower.endsWith(".applescript");
}

} // namespace

// One tag's value: a script file, a registered field, or a label form (Email=, Phone=,
// RelatedNames=, Date= for address cards; ImportFileTag= for imported recipients).
bool CBrevantoWindow::ResolveMergeTag(UInt8 inFlag, const QByteArray& inName, CText& out)
{
    // Cleared first, so a tag that resolves to nothing leaves empty text.
    out.Assign("");
    // A script file wins over every other reading. The decoded name is loaded as a path and its
    // variables are filled in quoted. The script's result becomes the value, unquoted whatever
    // inFlag is.
    if (EndsWithScriptSuffix(inName)) {
        CText script;
        script.LoadPath(QByteArray::fromPercentEncoding(inName).constData());
        SubstituteMergeVariables(script);
        RunScriptForValue(script, out);
        return true;
    }
    // Only this branch and the script branch return true.
    if (MergeFieldProc proc = InstalledMergeFieldProc(inName.constData())) {
        proc(inFlag, this, out);
        return true;
    }
    // Rejects a name with no '=', with '=' first or with '=' last. For Email=work, equals is 5 and
    // size 10, giving key email and label work. For Email=, equals is 5 == size - 1, so it is
    // refused.
    const qsizetype equals = inName.indexOf('=');
    if (equals <= 0 || equals == inName.size() - 1)
        return false;
    // The key is lowercased so that EMAIL=work matches; the label keeps its case.
    const QString key = QString::fromUtf8(inName.left(equals)).toLower();
    const QString label = QString::fromUtf8(inName.mid(equals + 1));
    const SInt32 index = mMergeRecipient.index;
    // The column value is written only for imported recipients, and this branch returns false
    // either way.
    if (key == "importfiletag") {
        if (const auto value = CopyImportColumnValue(*this, index, label); value && mRecipientsTab != 1)
            Put(inFlag, *value, out);
        return false;
    }
    static const QMap<QString, EPersonValue> kCardForms = {{"email", EPersonValue::email},
                                                           {"phone", EPersonValue::phone},
                                                           {"relatednames", EPersonValue::relatedName},
                                                           {"date", EPersonValue::date}};
    // Card forms apply to the user's own card (index -1) on any tab, but to recipients only on tab
    // 1; an imported recipient gets empty text.
    if (!kCardForms.contains(key) || (index != -1 && mRecipientsTab != 1))
        return false;
    const QString value = CopyPersonValue(*this, index, {kCardForms.value(key), label, QString()});
    // An empty card value writes nothing, so even flag 0 gives empty text rather than a pair of
    // quotes.
    if (!value.isEmpty())
        Put(inFlag, value, out);
    return false;
}

void CBrevantoWindow::SubstituteMergeVariables(CText& ioScript)
{
    // Each script variable is looked up as a registered field and filled with flag 0, a quoted
    // literal; a name that is not registered writes nothing.
    SubstituteScriptVariables(ioScript, [this](const char* inName, CText& out) {
        if (MergeFieldProc proc = InstalledMergeFieldProc(inName))
            proc(0, this, out);
    });
}

void CBrevantoWindow::ExpandPlainMergeTags(CText& ioText)
{
    // Brace tags come first, with values unquoted; script blocks follow, with their variables
    // filled by SubstituteMergeVariables.
    ExpandTags(ioText, "{", "}",
               [this](const QByteArray& inName, CText& out) { return ResolveMergeTag(1, inName, out); });
    ExpandAppleScriptBlocks(ioText, [this](CText& ioScript) { SubstituteMergeVariables(ioScript); });
}

void CBrevantoWindow::ExpandMergeTags(CText& ioText)
{
    ExpandPlainMergeTags(ioText);
    // The tracking image is added only when an environment exists with the monitor on.
    if (!gEnvironment || !gEnvironment->monitorOn)
        return;
    const MergeRecipient& recipient = mMergeRecipient;
    const QString to = recipient.displayName.isEmpty() ? recipient.address
                                                       : recipient.displayName + " <" + recipient.address + ">";
    InsertTrackingImage(ioText, {CopyMessageMonitorHostAndPort(), to,
                                 GetControlText(Control(ControlRole::SubjectField)), mUniqueName});
}
