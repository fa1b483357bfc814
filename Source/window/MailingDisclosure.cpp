#include "MailingDisclosure.h"

#include "CText.h"
#include "DatesAndTimes.h"
#include "HeaderForms.h"
#include "LocalAddresses.h"
#include "MacDates.h"
#include "PopBeforeSMTP.h"
#include "VisibleText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Where one address leads (PlaceOfAddressLiteral): 2 this computer, 1 a private network, 0 the
// Internet (and anything that is no address).
int PlaceOfAddress(const std::string& inAddress)
{
    switch (PlaceOfAddressLiteral(inAddress).value_or(AddressPlace::internet)) {
    case AddressPlace::thisComputer: return 2;
    case AddressPlace::localNetwork: return 1;
    case AddressPlace::internet: break;
    }
    return 0;
}

// The nearest place any of the addresses leads (PlaceOfAddress).
int NearestPlace(const std::vector<std::string>& inAddresses)
{
    int nearest = 0;
    for (const std::string& address : inAddresses)
        nearest = std::max(nearest, PlaceOfAddress(address));
    return nearest;
}

// Where a host leads when its text says it, asking nobody: an address in any spelling
// ("127.1", "0x7f000001", "[::1]", "fe80::1%lo") or a localhost name; nothing for a name a
// look-up must answer.
std::optional<int> PlaceSaid(const QString& inHost)
{
    if (PlaceOfAddressLiteral(inHost.toStdString()))
        return PlaceOfAddress(inHost.toStdString());
    if (const std::optional<HostLookup> known = HostKnownWithoutLookUp(inHost.toStdString()))
        return NearestPlace(known->addresses);
    return std::nullopt;
}

// Where a host leads by its name alone: where its text says, and for any other name the
// Internet (an answer that leads to this computer or a private network is refused when it
// comes, after the OK).
int PlaceNamed(const QString& inHost)
{
    return PlaceSaid(inHost).value_or(0);
}

// A place in the sheet's words.
QString PlaceWords(int inPlace)
{
    switch (inPlace) {
    case 2: return QStringLiteral("on this computer");
    case 1: return QStringLiteral("on a private network (this computer's or your local network)");
    default: return QStringLiteral("on the Internet");
    }
}

// "203.0.113.7, 2001:db8::7".
QString AddressesText(const std::vector<std::string>& inAddresses)
{
    QStringList each;
    for (const std::string& address : inAddresses)
        each << QString::fromStdString(address);
    return each.join(QStringLiteral(", "));
}

// A text from the document or the file system as a line of the log or a refusal shows it, in
// quotes (see VisibleText).
QString Quoted(const QString& inText)
{
    // A quote inside is written out too: it would end the quoted text, and what follows would
    // read as the sheet's own words.
    return QLatin1Char('"') + VisibleText(inText).replace(QLatin1Char('"'), QLatin1String("<U+0022>")) +
           QLatin1Char('"');
}

// The lines of a typed Cc or Bcc list as the send reads it: each address, its name below it.
void AddTypedList(FormSheet& ioForm, const QString& inLabel, const QString& inTyped)
{
    CText typed;
    typed.AppendCFString(inTyped);
    QStringList values;
    QStringList notes;
    QList<FormRow::Deciding> deciding; // an address by its domain, a name by its start
    for (const TypedListAddress& piece : ReadTypedAddressList(typed)) {
        values << VisibleText(piece.address);
        deciding << FormRow::Deciding::end;
        if (!piece.valid) {
            notes << QStringLiteral("refused (the send stops at it):");
            continue;
        }
        notes << QString();
        if (!piece.name.isEmpty()) {
            values << VisibleText(piece.name);
            notes << QStringLiteral("    with the name:");
            deciding << FormRow::Deciding::start;
        }
    }
    if (values.isEmpty())
        ioForm.AddSentence(inLabel + QStringLiteral(" none."));
    else
        ioForm.AddList(inLabel, values, notes, deciding);
}

// Texts listed the same way: "A" and "B".
QString QuotedList(const QStringList& inTexts)
{
    QStringList quoted;
    for (const QString& text : inTexts)
        quoted << Quoted(text);
    return quoted.join(QStringLiteral(" and "));
}

// Which file a real path is (its device and inode): a file put in the place of the one shown
// has the same path but is another; empty when nothing is there.
QString FileIdentity(const QString& inReal)
{
    struct stat found {};
    if (inReal.isEmpty() || ::stat(QFile::encodeName(inReal).constData(), &found) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(qulonglong(found.st_dev)).arg(qulonglong(found.st_ino));
}

// A repeat unit's name as the schedule sheet gives it (1 seconds ... 5 weeks).
QString RepeatUnitName(SInt16 inUnit)
{
    static const char* const kNames[] = {"second(s)", "minute(s)", "hour(s)", "day(s)", "week(s)"};
    return inUnit >= 1 && inUnit <= 5 ? QString::fromLatin1(kNames[inUnit - 1]) : QString();
}

// Seconds per repeat unit, as the schedule counts them; 0 for no unit.
SInt64 SecondsPerUnit(SInt16 inUnit)
{
    constexpr SInt64 kSeconds[] = {1, 60, 3600, 86400, 604800};
    return inUnit >= 1 && inUnit <= 5 ? kSeconds[inUnit - 1] : 0;
}

// A schedule time in the words of the window's captions (local wall-clock seconds since 1904).
QString ScheduleTimeText(SInt64 inAt)
{
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(MacToUnixSeconds(inAt), Qt::UTC);
    return AbbreviatedDateText(wall.date()) + QStringLiteral(", ") + TimeTextWithSeconds(wall.time());
}

} // namespace

bool MailingDisclosure::IsSystemFile(const QString& inPath, const QString& inReal)
{
    static const QString kSystemFolders[] = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    const QString clean = QDir::cleanPath(inPath);
    for (const QString& folder : kSystemFolders) {
        for (const QString& path : {clean, inReal}) {
            if (path == folder || path.startsWith(folder + QLatin1Char('/')))
                return true;
        }
    }
    return false;
}

void MailingDisclosure::AddRecipientAddress(const QString& inAddress)
{
    mRecipientAddresses << inAddress;
    mRecipientSet.insert(inAddress);
}

QString MailingDisclosure::RealFile(const QString& inPath)
{
    if (!inPath.startsWith(QLatin1Char('/')))
        return {};
    const QFileInfo file(inPath);
    if (!file.exists() || !file.isReadable())
        return {};
    return file.canonicalFilePath();
}

void MailingDisclosure::SetWebSource(const QString& inURL)
{
    // Nothing is looked up here: the sheet is made before the user answers, and a look-up
    // would tell the document's author (whose name server is asked) that it was opened.
    const QUrl url(inURL);
    mWebSource = inURL;
    mWebHost = url.host();
    mWebAnswer.reset();
    const int port = url.port(AllowedEndpoints::DefaultPort(url.scheme().toStdString()));
    mWebPort = !mWebHost.isEmpty() && port > 0 && port <= 65535 ? UInt16(port) : 0;
    mWebPlace = PlaceNamed(mWebHost);
}

void MailingDisclosure::SetSchedule(SInt64 inAt, SInt32 inRepeatCount, SInt16 inRepeatUnit)
{
    mScheduledAt = inAt;
    const bool repeats = inAt != 0 && inRepeatCount > 0 && SecondsPerUnit(inRepeatUnit) > 0;
    mRepeatCount = repeats ? inRepeatCount : 0;
    mRepeatUnit = repeats ? inRepeatUnit : 0;
}

SInt64 MailingDisclosure::RepeatSeconds() const
{
    return SInt64(mRepeatCount) * SecondsPerUnit(mRepeatUnit);
}

void MailingDisclosure::AddFile(const QString& inPath, const QString& inNamedBy, SInt32 inRecipient)
{
    QString real;
    if (const auto known = mRealOfPath.constFind(inPath); known != mRealOfPath.constEnd()) {
        real = *known;
    } else {
        real = RealFile(inPath);
        mRealOfPath.insert(inPath, real);
        if (!real.isEmpty() && !mIdentityOfReal.contains(real))
            mIdentityOfReal.insert(real, FileIdentity(real));
    }
    const QString key = real.isEmpty() ? inPath : real;
    auto found = mFileOfReal.constFind(key);
    if (found == mFileOfReal.constEnd()) {
        File file;
        file.real = key;
        file.readable = !real.isEmpty();
        file.folder = file.readable && QFileInfo(real).isDir();
        file.system = IsSystemFile(inPath, real);
        mFiles.push_back(file);
        found = mFileOfReal.insert(key, mFiles.size() - 1);
    }
    File& file = mFiles[*found];
    if (file.readable && inPath != real && QFileInfo(inPath).isSymLink() && !file.links.contains(inPath))
        file.links << inPath;
    if (inNamedBy.contains(QLatin1Char('{')) && !file.namedBy.contains(inNamedBy))
        file.namedBy << inNamedBy;
    if (inRecipient == kEveryRecipient)
        file.everyone = true;
    else
        file.recipients.insert(inRecipient);
}

QString MailingDisclosure::FileLine(const File& inFile) const
{
    QString line = Quoted(inFile.real);
    if (inFile.system)
        line += QStringLiteral(": refused, a system file (under /proc, /sys or /dev)");
    else if (!inFile.readable)
        line += QStringLiteral(": no readable file is there");
    if (inFile.folder)
        line += QStringLiteral(" (a folder: sent zipped, with everything in it)");
    const qsizetype count = inFile.recipients.size();
    line += inFile.everyone || count >= recipients ? QStringLiteral(", to every recipient")
                                                    : QStringLiteral(", to %1 recipient(s)").arg(count);
    if (!inFile.links.isEmpty())
        line += QStringLiteral(", named as ") + QuotedList(inFile.links) +
                QStringLiteral(" (a symbolic link to it)");
    if (!inFile.namedBy.isEmpty())
        line += QStringLiteral(", from the attachment text ") + QuotedList(inFile.namedBy);
    return line;
}

QStringList MailingDisclosure::FileLines() const
{
    QStringList lines;
    for (const File& file : mFiles)
        lines << FileLine(file);
    return lines;
}

// The words before a file's path in the list: where it goes and what it is.
QString MailingDisclosure::FileNote(const File& inFile) const
{
    if (inFile.system)
        return QStringLiteral("refused, a system file (under /proc, /sys or /dev), never sent:");
    const qsizetype count = inFile.recipients.size();
    QString note = inFile.everyone || count >= recipients ? QStringLiteral("to every recipient")
                                                          : QStringLiteral("to %1 recipient(s)").arg(count);
    if (!inFile.readable)
        note = QStringLiteral("no readable file is there (the message fails), ") + note;
    else if (inFile.folder)
        note = QStringLiteral("a folder, sent zipped with everything in it, ") + note;
    return note + QLatin1Char(':');
}

FormSheet MailingDisclosure::Form(FormPurpose inPurpose) const
{
    const bool adopting = inPurpose == FormPurpose::adopting;
    FormSheet form;
    form.kind = AlertKind::caution;
    form.buttons = AlertButtons::okCancelDefaultCancel;
    form.message = adopting ? QStringLiteral("Make this document you received your own?")
                            : QStringLiteral("Send this mailing from a document you received?");
    form.AddSentence(adopting ? QStringLiteral("Brevanto did not save this document for you: it may come from someone "
                                               "else. It was saved as a received document, which asks before it "
                                               "sends. Made yours, it does what this sheet shows without asking.")
                              : QStringLiteral("Brevanto did not save this document for you: it may come from someone "
                                               "else. Sending it does what this sheet shows."));
    form.AddField(QStringLiteral("Server:"), VisibleText(server), {}, FormRow::Deciding::end);
    form.AddField(QStringLiteral("Port:"), QString::number(port));
    form.AddField(QStringLiteral("User name:"), VisibleText(user));
    AddConnectionRows(form);
    AddRecipientRows(form);
    AddReplyRows(form);
    AddWebRows(form);
    AddFileRows(form);
    AddScheduleRow(form);
    // What being the user's own means, said on every sheet whose OK can lead to it.
    const QString own = QStringLiteral("it sends when opened (when it is set to), at its schedule and when you click "
                                       "Send, with your stored password for this server, port and user, without "
                                       "asking.");
    form.AddSentence(adopting
                         ? QStringLiteral("Click OK to make it yours: from then on ") + own +
                               QStringLiteral(" Cancel keeps it received.")
                         : QStringLiteral("Your stored password for this server, port and user is used only if you "
                                          "click OK. After an OK, saving the document yourself makes it yours: from "
                                          "then on ") + own);
    return form;
}

SInt16 MailingDisclosure::PopType(SInt16 inAuthentication)
{
    return PopLogin::IsWanted(inAuthentication) ? inAuthentication : 0;
}

std::vector<MailingConnection> MailingDisclosure::Connections() const
{
    std::vector<MailingConnection> connections;
    // As the send reads them (ReadServerRecord, PopLogin::Read): the server's name trimmed.
    const QString host = server.trimmed();
    if (!host.isEmpty())
        connections.push_back({host, port, MailingConnection::Carries::mail});
    if (!host.isEmpty() && PopType(authentication) != 0)
        connections.push_back({host, popPort, MailingConnection::Carries::login});
    if (mWebPort != 0)
        connections.push_back({mWebHost, mWebPort, MailingConnection::Carries::fetch});
    return connections;
}

// Each place the mailing connects to, with what goes there; nothing else is reached.
void MailingDisclosure::AddConnectionRows(FormSheet& ioForm) const
{
    const std::vector<MailingConnection> connections = Connections();
    if (connections.empty()) {
        ioForm.AddSentence(QStringLiteral("It connects nowhere: it names no mail server."));
        return;
    }
    ioForm.AddSentence(QStringLiteral("It connects to these places only (a name is looked up by your system), and to "
                                      "nothing else:"));
    for (const MailingConnection& each : connections) {
        const QString at = QStringLiteral("port %1").arg(each.port);
        switch (each.carries) {
        case MailingConnection::Carries::mail:
            ioForm.AddWholeField(QStringLiteral("The mail, the server test and the check of its log-in methods go to:"),
                                 VisibleText(each.host),
                                 // After a POP log-in the relay is asked for none (ReadSendServerRecord).
                                 user.isEmpty() || PopType(authentication) != 0
                                     ? at
                                     : at + QStringLiteral(", with a log-in as the user name above"));
            break;
        case MailingConnection::Carries::login:
            ioForm.AddWholeField(QStringLiteral("Before the mail, a POP log-in goes to:"), VisibleText(each.host), at);
            ioForm.AddWholeField(QStringLiteral("    as the POP user:"), VisibleText(user));
            ioForm.AddSentence(authentication == kAPopAuthentication
                                   ? QStringLiteral("    with a digest of your stored password (APOP), not the "
                                                    "password itself.")
                                   : QStringLiteral("    with your stored password in clear text (USER/PASS): anyone "
                                                    "on the way can read it."));
            break;
        case MailingConnection::Carries::fetch:
            break; // listed together below
        }
    }
    const QStringList fetches = WebEndpointLines();
    if (!fetches.isEmpty())
        ioForm.AddList(QStringLiteral("The web page, with all it loads, is fetched only from:"), fetches, {},
                       {FormRow::Deciding::end});
}

// The addresses every message names for replies, returns and read receipts: a reply goes there.
void MailingDisclosure::AddReplyRows(FormSheet& ioForm) const
{
    if (!replyTo.trimmed().isEmpty())
        AddTypedList(ioForm, QStringLiteral("Reply-To (replies go there), on every message:"), replyTo);
    if (!returnPath.trimmed().isEmpty())
        AddTypedList(ioForm, QStringLiteral("Return-Path (its first address), on every message:"), returnPath);
    if (AsksReadReceipt())
        AddTypedList(ioForm,
                     QStringLiteral("A read receipt (Disposition-Notification-To, your Include MDN Header setting) is "
                                    "asked for at, on every message:"),
                     replyTo);
}

// Every address a message goes to: the recipients' own, Cc, Bcc, the Include BCC copy, and the
// sender's address that previews and the server test use.
void MailingDisclosure::AddRecipientRows(FormSheet& ioForm) const
{
    if (fromAddressBook)
        ioForm.AddField(QStringLiteral("Recipients from your address book group:"),
                        recipientGroup.isEmpty() ? QString() : VisibleText(recipientGroup),
                        recipientGroup.isEmpty() ? QStringLiteral("(all your contacts)") : QString());
    QStringList addresses;
    for (const QString& address : mRecipientAddresses)
        addresses << VisibleText(address);
    const QString from = fromAddressBook ? QStringLiteral("in that group") : QStringLiteral("in this document's list");
    ioForm.AddList(QStringLiteral("Recipients (%1, %2); each gets a message at each of these addresses (%3):")
                       .arg(recipients)
                       .arg(from)
                       .arg(mRecipientAddresses.size()),
                   addresses, {}, {FormRow::Deciding::end});
    AddTypedList(ioForm, QStringLiteral("Cc, on every message:"), cc);
    AddTypedList(ioForm, QStringLiteral("Bcc, on every message:"), bcc);
    if (!copyTo.isEmpty())
        ioForm.AddWholeField(QStringLiteral("A copy of every message (your Include BCC Header setting) goes to:"),
                             VisibleText(copyTo), QStringLiteral("(the sender's address)"), FormRow::Deciding::end);
    if (previewTo.isEmpty())
        ioForm.AddSentence(QStringLiteral("A preview, the server test's message and messages the servers return as undeliverable go to no address: the sender has none."));
    else
        ioForm.AddWholeField(QStringLiteral("A preview, the server test's message and messages the servers return as undeliverable go to:"), VisibleText(previewTo),
                             QStringLiteral("(the sender's address)"), FormRow::Deciding::end);
}

// Where the page comes from, and the only addresses it is fetched from.
void MailingDisclosure::AddWebRows(FormSheet& ioForm) const
{
    if (mWebSource.isEmpty())
        return;
    ioForm.AddField(QStringLiteral("Its message is the web page:"), VisibleText(mWebSource));
    if (mWebPort == 0) {
        ioForm.AddField(QStringLiteral("fetched from the host:"), VisibleText(mWebHost),
                        QStringLiteral("which names no host or port: nothing is fetched."), FormRow::Deciding::end);
        return;
    }
    ioForm.AddField(QStringLiteral("fetched from the host:"), VisibleText(mWebHost),
                    QStringLiteral("port %1, %2.").arg(mWebPort).arg(PlaceWords(mWebPlace)), FormRow::Deciding::end);
    // A name stands for the Internet (PlaceNamed): what the look-up then answers is held to it.
    if (!PlaceSaid(mWebHost))
        ioForm.AddSentence(QStringLiteral("Its name is looked up once, after you click OK, and only that answer is "
                                          "used. Should it lead to this computer or a private network, nothing is "
                                          "fetched or sent."));
}

// Each host and port the web page may be fetched from, one a line, as the document names it.
QStringList MailingDisclosure::WebEndpointLines() const
{
    if (mWebPort == 0)
        return {};
    return {VisibleText(QString::fromStdString(AllowedEndpoints::Describe(mWebHost.toStdString(), mWebPort)))};
}

// Every file, with the links and attachment texts that named it on lines of their own.
void MailingDisclosure::AddFileRows(FormSheet& ioForm) const
{
    if (mFiles.empty()) {
        ioForm.AddSentence(QStringLiteral("It sends no file from this computer."));
        return;
    }
    QStringList values;
    QStringList notes;
    for (const File& file : mFiles) {
        values << VisibleText(file.real);
        notes << FileNote(file);
        for (const QString& link : file.links) {
            values << VisibleText(link);
            notes << QStringLiteral("    named as (a symbolic link to it):");
        }
        for (const QString& text : file.namedBy) {
            values << VisibleText(text);
            notes << QStringLiteral("    from the attachment text:");
        }
    }
    ioForm.AddList(QStringLiteral("Files from this computer it sends (%1):").arg(mFiles.size()), values, notes);
}

void MailingDisclosure::AddScheduleRow(FormSheet& ioForm) const
{
    if (mScheduledAt == 0)
        return;
    const QString repeat =
        RepeatSeconds() > 0
            ? QStringLiteral("and again every %1 %2 after each mailing ends, with no end date, until you unschedule it")
                  .arg(mRepeatCount)
                  .arg(RepeatUnitName(mRepeatUnit))
            : QStringLiteral("once");
    ioForm.AddField(QStringLiteral("It is scheduled to send at:"), VisibleText(ScheduleTimeText(mScheduledAt)), repeat);
}

bool MailingDisclosure::Covers(const MailingDisclosure& inNow) const
{
    if (server != inNow.server || port != inNow.port || user != inNow.user || cc != inNow.cc || bcc != inNow.bcc ||
        previewTo != inNow.previewTo || mWebSource != inNow.mWebSource ||
        replyTo != inNow.replyTo || returnPath != inNow.returnPath || (inNow.AsksReadReceipt() && !AsksReadReceipt()) ||
        (PopType(inNow.authentication) != 0 && (!PopLoginShown(inNow.authentication) || inNow.popPort != popPort)) ||
        (!inNow.copyTo.isEmpty() && !CopyShown(inNow.copyTo)))
        return false;
    for (const QString& address : inNow.mRecipientAddresses)
        if (!mRecipientSet.contains(address))
            return false;
    return CoversSchedule(inNow) && CoversFiles(inNow);
}

// A send now, with no schedule left, is one the sheet showed; a schedule must be the one shown,
// and a repeat that was shown covers each of its own later times.
bool MailingDisclosure::CoversSchedule(const MailingDisclosure& inNow) const
{
    if (inNow.mScheduledAt == 0)
        return true;
    if (mScheduledAt == 0 || inNow.RepeatSeconds() != RepeatSeconds())
        return false;
    return RepeatSeconds() > 0 || inNow.mScheduledAt == mScheduledAt;
}

bool MailingDisclosure::CoversFiles(const MailingDisclosure& inNow) const
{
    for (auto path = inNow.mRealOfPath.constBegin(); path != inNow.mRealOfPath.constEnd(); ++path) {
        const auto shown = mRealOfPath.constFind(path.key());
        if (shown == mRealOfPath.constEnd() || *shown != path.value() ||
            mIdentityOfReal.value(*shown) != inNow.mIdentityOfReal.value(path.value()))
            return false;
    }
    return true;
}

bool MailingDisclosure::Permits(const QString& inPath, QString* outReadPath, QString* outWhy,
                                const QString& inWhat) const
{
    const auto shown = mRealOfPath.constFind(inPath);
    if (shown == mRealOfPath.constEnd()) {
        *outWhy = QStringLiteral("%1 %2 was not among the files shown when sending was confirmed; "
                                 "it was not sent.")
                      .arg(inWhat, Quoted(inPath));
        return false;
    }
    const QString real = RealFile(inPath);
    if (IsSystemFile(inPath, real)) {
        *outWhy = QStringLiteral("%1 %2 is a system file (under /proc, /sys or /dev): it tells this computer's "
                                 "state, such as its programs' settings and secrets, and a received document may not "
                                 "send it; it was not sent.")
                      .arg(inWhat, Quoted(real.isEmpty() ? inPath : real));
        return false;
    }
    if (real != *shown) {
        *outWhy = QStringLiteral("%1 %2 now leads to %3, not to what was shown when sending was "
                                 "confirmed; it was not sent.")
                      .arg(inWhat, Quoted(inPath), real.isEmpty() ? QStringLiteral("no readable file") : Quoted(real));
        return false;
    }
    if (!real.isEmpty() && FileIdentity(real) != mIdentityOfReal.value(real)) {
        *outWhy = QStringLiteral("%1 %2 is now another file than the one shown when sending was "
                                 "confirmed (one was put in its place); it was not sent.")
                      .arg(inWhat, Quoted(inPath));
        return false;
    }
    *outReadPath = real.isEmpty() ? inPath : real;
    return true;
}

bool MailingDisclosure::HoldsWebSource(const QString& inURL, AllowedEndpoints* outEndpoints, QString* outWhy) const
{
    if (inURL != mWebSource || mWebPort == 0) {
        *outWhy = QStringLiteral("The web page \"%1\" is not the one shown, with where it leads, when sending was "
                                 "confirmed; it was not fetched and nothing was sent.")
                      .arg(VisibleText(inURL));
        return false;
    }
    // Looked up once, after the OK: every later fetch of this confirmed page uses that answer.
    if (!mWebAnswer) {
        const HostLookup now = LookUpHost(mWebHost.toStdString());
        if (now.addresses.empty()) {
            *outWhy = QStringLiteral("%1 could not be looked up; the page was not fetched and nothing was sent.")
                          .arg(VisibleText(mWebHost));
            return false; // not kept: a later send may look it up
        }
        mWebAnswer = now.addresses;
    }
    std::vector<std::string> elsewhere;
    for (const std::string& address : *mWebAnswer)
        if (PlaceOfAddress(address) != mWebPlace)
            elsewhere.push_back(address);
    if (!elsewhere.empty()) {
        *outWhy = QStringLiteral("%1 leads to %2, %3, not %4 as shown when sending was confirmed; the page was not "
                                 "fetched and nothing was sent.")
                      .arg(VisibleText(mWebHost), VisibleText(AddressesText(elsewhere)),
                           PlaceWords(NearestPlace(elsewhere)), PlaceWords(mWebPlace));
        return false;
    }
    // Held from the start: an answer of no address the list can hold lets nothing through.
    AllowedEndpoints endpoints = AllowedEndpoints::Nowhere();
    endpoints.Add(mWebHost.toStdString(), *mWebAnswer, mWebPort);
    *outEndpoints = endpoints;
    return true;
}
