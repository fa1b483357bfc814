/*
 * Supplies the value of every merge tag and expands the tags in plain and markup text. Each tag
 * listed in kMergeFieldBindings has a Tag function, made by MERGE_TAG or PERSON_TAG, that reads
 * the MergeFieldContext and writes through Put. InstallMergeFieldValues registers that table, and
 * ResolveMergeTag looks a name up there after first checking whether it names a script file;
 * failing both, it reads "key=label" forms from the recipient source. ExpandPlainMergeTags and
 * ExpandMergeTags resolve each {name} and then convert the value into the part's charset with
 * EncodeMergedValue. The markup path also fits each value to its place in the markup and ends by
 * inserting the tracking image.
 */
#include "MergeFieldValues.h"

#include "CharsetConversion.h"
#include "Clock.h"
#include "DatesAndTimes.h"
#include "HFSPaths.h"
#include "MailingRecipientSource.h"
#include "MarkupPlace.h"
#include "MergeTagExpansion.h"
#include "TextHelpers.h"

#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// Flag 0 wraps the value in double quotes (a script literal); otherwise it stands as it is.
void Put(UInt8 inFlag, const QString& inValue, CText& out)
{
    // Assign replaces whatever out held before. For example, flag 0 with Anna gives "Anna" with
    // its quotes, and flag 1 gives Anna.
    out.Assign(inFlag == 0 ? "\"" : "");
    out.AppendCFString(inValue);
    if (inFlag == 0)
        out.Append("\"");
}

// Address-card values: the user's own card for index -1, else the recipient's card of the
// Address Book source; for imported recipients only the unique ID (the index) has one.
QString PersonValue(const MergeFieldContext& inContext, const PersonValueRequest& inRequest)
{
    // A context whose people is null gives an empty value for every card tag.
    return inContext.people ? inContext.people->PersonValue(inContext.recipient.index, inRequest) : QString();
}

QString SenderWord(const MergeFieldContext& inContext, bool inSecond)
{
    // SplitWords gives two pieces of the sender name: FromNameFirst takes the first and
    // FromNameLast the second. A piece without a buffer reads as empty text.
    CText first;
    CText second;
    SplitWords(CText(inContext.mailing.senderName.toUtf8().constData()), first, second);
    const CText& word = inSecond ? second : first;
    return QString::fromUtf8(word.buffer ? word.buffer : "", word.length);
}

// The message's instant; a context made without one reads the clock.
QDateTime Now(const MergeFieldContext& inContext)
{
    return inContext.now.isValid() ? inContext.now : Clock::NowDateTime();
}
QDate Today(const MergeFieldContext& inContext) { return Now(inContext).date(); }
QString TimeNow(const MergeFieldContext& inContext) { return TimeTextWithSeconds(Now(inContext).time()); }

} // namespace

// Each MERGE_TAG line defines TagName(flag, context, out), which evaluates its value expression
// against the context and passes the result through Put. A tag is reachable only through its BIND
// entry below.
#define MERGE_TAG(name, value) \
    void Tag##name(UInt8 inFlag, const MergeFieldContext& inContext, CText& out) { Put(inFlag, value, out); }
// PERSON_TAG asks the source for one card value by kind, label and part. For example,
// HomeAddressCity asks for the "City" part of the "home" address.
#define PERSON_TAG(name, kind, label, part)                                          \
    void Tag##name(UInt8 inFlag, const MergeFieldContext& inContext, CText& out)     \
    {                                                                                 \
        Put(inFlag, PersonValue(inContext, {EPersonValue::kind, label, part}), out);  \
    }

MERGE_TAG(CurrentIndex, QString::number(inContext.recipient.index))
MERGE_TAG(ToNameFirst, inContext.recipient.firstName)
MERGE_TAG(ToNameLast, inContext.recipient.lastName)
MERGE_TAG(ToName, inContext.recipient.displayName)
MERGE_TAG(ToGroup, inContext.mailing.group)
MERGE_TAG(ToAddress, inContext.recipient.address)
MERGE_TAG(FromNameFirst, SenderWord(inContext, false))
MERGE_TAG(FromNameLast, SenderWord(inContext, true))
MERGE_TAG(FromName, inContext.mailing.senderName)
MERGE_TAG(FromAddress, inContext.mailing.senderAddress)
MERGE_TAG(DateTime, LongDateText(Today(inContext)) + "," + TimeNow(inContext))
MERGE_TAG(LongDate, LongDateText(Today(inContext)))
MERGE_TAG(ShortDate, QLocale::system().toString(Today(inContext), QLocale::ShortFormat))
MERGE_TAG(AbbrevDate, AbbreviatedDateText(Today(inContext)))
MERGE_TAG(Time, TimeNow(inContext))
MERGE_TAG(Subject, inContext.mailing.subject)
MERGE_TAG(DocumentURL, inContext.mailing.documentPath.isEmpty()
                           ? QString()
                           : QString::fromUtf8(QUrl::fromLocalFile(inContext.mailing.documentPath).toEncoded()))
MERGE_TAG(DocumentPath, inContext.mailing.documentPath)
MERGE_TAG(DocumentDisplayName, QFileInfo(inContext.mailing.documentPath).fileName())
MERGE_TAG(DocumentFilename, QFileInfo(inContext.mailing.documentPath).fileName())
MERGE_TAG(AttachmentPosixPath, inContext.mailing.firstAttachment)

void TagAttachmentHFSPath(UInt8 inFlag, const MergeFieldContext& inContext, CText& out)
{
    // With no attachment the HFS text stays empty, so the tag gives "" (a pair of quotes under
    // flag 0).
    std::string hfs;
    const QString& posix = inContext.mailing.firstAttachment;
    if (!posix.isEmpty())
        POSIXPathToHFSPath(posix.toStdString(), &hfs);
    Put(inFlag, QString::fromStdString(hfs), out);
}

MERGE_TAG(Content, inContext.mailing.content)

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
// The static_assert keeps this table's length equal to kMergeFieldCount. A new tag needs both its
// BIND entry and a matching count, or the build stops.
const size_t kMergeFieldBindingCount = std::size(kMergeFieldBindings);
static_assert(std::size(kMergeFieldBindings) == kMergeFieldCount);

// Lookups go through InstalledMergeFieldProc, so this must run before any text is expanded or no
// named field resolves.
void InstallMergeFieldValues() { InstallMergeFieldProcs(kMergeFieldBindings, kMergeFieldBindingCount); }

namespace {

bool EndsWithScriptSuffix(const QByteArray& inName)
{
    // Percent escapes are decoded and the name lowercased before the check. For example,
    // "Run%2EAS" becomes "run.as" and counts as a script.
    const QByteArray lower = QByteArray::fromPercentEncoding(inName).toLower();
    return lower.endsWith(".as") || lower.endsWith(".script") || lower.endsWith(".applescript");
}

// Every "__" + field name in a script becomes the field's value as a string literal.
void SubstituteMergeVariables(const MergeFieldContext& inContext, CText& ioScript)
{
    // Script variables are resolved with flag 0, so each value enters the script as a quoted
    // literal. This callback writes nothing for a name with no installed field.
    SubstituteScriptVariables(ioScript, [&inContext](const char* inName, CText& out) {
        if (MergeFieldProc proc = InstalledMergeFieldProc(inName))
            proc(0, inContext, out);
    });
}

} // namespace

bool ResolveMergeTag(UInt8 inFlag, const MergeFieldContext& inContext, const QByteArray& inName, CText& out)
{
    // Out is emptied first, so a tag that resolves to nothing leaves an empty value.
    out.Assign("");
    // The script's path is the tag name percent-decoded. Its text is loaded, its "__" variables
    // are filled, and the script's answer becomes the value.
    if (EndsWithScriptSuffix(inName)) {
        CText script;
        script.LoadPath(QByteArray::fromPercentEncoding(inName).constData());
        SubstituteMergeVariables(inContext, script);
        RunScriptForValue(script, out);
        return true;
    }
    if (MergeFieldProc proc = InstalledMergeFieldProc(inName.constData())) {
        proc(inFlag, inContext, out);
        return true;
    }
    // Beyond named fields, a "key=label" tag reads the source. "phone=mobile" gives key "phone"
    // (lowercased) and label "mobile" (case kept). "=x", "phone=", or a context without people
    // resolves to nothing.
    const qsizetype equals = inName.indexOf('=');
    if (equals <= 0 || equals == inName.size() - 1 || !inContext.people)
        return false;
    const QString key = QString::fromUtf8(inName.left(equals)).toLower();
    const QString label = QString::fromUtf8(inName.mid(equals + 1));
    const SInt32 index = inContext.recipient.index;
    const bool imported = inContext.mailing.importedSource;
    // An imported column is put only when the mailing's source is the imported list. This path and
    // the card forms below return false whether or not out received a value.
    if (key == "importfiletag") {
        if (const auto value = inContext.people->ImportColumnValue(index, label); value && imported)
            Put(inFlag, *value, out);
        return false;
    }
    static const QMap<QString, EPersonValue> kCardForms = {{"email", EPersonValue::email},
                                                           {"phone", EPersonValue::phone},
                                                           {"relatednames", EPersonValue::relatedName},
                                                           {"date", EPersonValue::date}};
    // Card forms read the user's own card (index -1) or any card when the source is the
    // address-book group. An imported recipient is never looked up here.
    if (!kCardForms.contains(key) || (index != -1 && imported))
        return false;
    const QString value = inContext.people->PersonValue(index, {kCardForms.value(key), label, QString()});
    // An empty card value leaves out empty, rather than a pair of quotes under flag 0.
    if (!value.isEmpty())
        Put(inFlag, value, out);
    return false;
}

bool IsScriptFileTag(const QByteArray& inName)
{
    return EndsWithScriptSuffix(inName);
}

void EncodeMergedValue(const MergeFieldContext& inContext, CText& ioValue)
{
    // A Unicode part, or an empty value, keeps its bytes as UTF-8.
    if (IsUnicodeCharset(inContext.partCharset) || ioValue.length == 0)
        return;
    const std::string_view bytes(ioValue.buffer, size_t(ioValue.length));
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return; // every set the pop-up offers holds ASCII as ASCII
    const QString value = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    // When the charset holds every character, the converted bytes replace the UTF-8 ones.
    if (const std::optional<QByteArray> encoded = EncodeInCharset(value, inContext.partCharset)) {
        ioValue.Clear();
        ioValue.AppendBytes(encoded->constData(), long(encoded->size()));
        return;
    }
    // Otherwise the value stays in UTF-8. Each character the charset lacks is added to the unheld
    // list once, no matter how many values hold it.
    if (!inContext.unheld)
        return;
    for (const QString& character : UnheldCharacters(value, inContext.partCharset)) {
        if (!inContext.unheld->contains(character))
            inContext.unheld->append(character);
    }
}

void ExpandPlainMergeTags(const MergeFieldContext& inContext, CText& ioText)
{
    // Plain text uses flag 1, so values stand without quotes. Each value is converted to the
    // part's charset right after it is resolved.
    ExpandTags(ioText, "{", "}", [&inContext](const QByteArray& inName, CText& out) {
        const bool known = ResolveMergeTag(1, inContext, inName, out);
        EncodeMergedValue(inContext, out);
        return known;
    });
    // AppleScript blocks run next with their "__" variables filled, and each answer is converted
    // the same way.
    ExpandAppleScriptBlocks(
        ioText, [&inContext](CText& ioScript) { SubstituteMergeVariables(inContext, ioScript); },
        [&inContext](CText& ioAnswer) { EncodeMergedValue(inContext, ioAnswer); });
}

bool IsMarkupTag(const QByteArray& inName)
{
    // Content and script-file values are markup themselves, so ExpandMergeTags does not fit them.
    return inName == "Content" || IsScriptFileTag(inName);
}

void ExpandMergeTags(const MergeFieldContext& inContext, CText& ioText)
{
    // One scanner serves every tag of this text. It lives outside the callback so its place
    // carries over from one tag to the next.
    MarkupScanner scanner;
    ExpandTagsAt(ioText, "{", "}", [&](const QByteArray& inName, SInt32 inAt, CText& out) {
        const bool known = ResolveMergeTag(1, inContext, inName, out);
        // A value that is not markup is fitted to the markup at the tag's position, and only then
        // converted into the part's charset.
        if (out.length > 0 && !IsMarkupTag(inName)) {
            scanner.Advance(std::string_view(ioText.buffer, size_t(ioText.length)), size_t(inAt));
            const std::string fitted =
                FitTextToMarkup(scanner.Point(), std::string_view(out.buffer, size_t(out.length)));
            out.Clear();
            out.AppendBytes(fitted.data(), long(fitted.size()));
        }
        EncodeMergedValue(inContext, out);
        return known;
    });
    // A script's answer is the user's own markup: it goes in as it came.
    ExpandAppleScriptBlocks(
        ioText, [&inContext](CText& ioScript) { SubstituteMergeVariables(inContext, ioScript); },
        [&inContext](CText& ioAnswer) { EncodeMergedValue(inContext, ioAnswer); });
    // The tracking image names the recipient as "Name <address>", or the bare address when there
    // is no display name. It carries the mailing's subject with its merge tags unexpanded, the
    // mailer ID and the monitor's host.
    const MergeRecipient& recipient = inContext.recipient;
    const QString to = recipient.displayName.isEmpty() ? recipient.address
                                                       : recipient.displayName + " <" + recipient.address + ">";
    InsertTrackingImage(ioText, {inContext.trackingHost, to, inContext.mailing.subject, inContext.mailing.mailerID});
}
