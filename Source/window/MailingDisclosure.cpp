#include "MailingDisclosure.h"

#include "DatesAndTimes.h"
#include "LocalAddresses.h"
#include "MacDates.h"
#include "VisibleText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Where one numeric address leads: 2 this computer, 1 a private network, 0 the Internet.
int PlaceOfAddress(const std::string& inAddress)
{
    unsigned char bytes[16] = {};
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, inAddress.c_str(), bytes) == 1)
            return IsLoopbackAddressBytes(family, bytes) ? 2 : IsLocalAddressBytes(family, bytes) ? 1 : 0;
    }
    return 0;
}

// "203.0.113.7 port 80, [2001:db8::7] port 80".
QString EndpointsText(const AllowedEndpoints& inEndpoints)
{
    QStringList each;
    for (const AllowedEndpoint& endpoint : inEndpoints.List())
        each << QString::fromStdString(AllowedEndpoints::Describe(endpoint.address, endpoint.port));
    return each.join(QStringLiteral(", "));
}

// Where a host leads, in the sheet's words.
QString PlaceOfHost(const HostLookup& found)
{
    if (found.reach == HostReach::unknown || found.addresses.empty())
        return QStringLiteral("which could not be looked up");
    int nearest = 0;
    for (const std::string& address : found.addresses)
        nearest = std::max(nearest, PlaceOfAddress(address));
    switch (nearest) {
    case 2: return QStringLiteral("which is on this computer");
    case 1: return QStringLiteral("which is on a private network (this computer's or your local network)");
    default: return QStringLiteral("which is on the Internet");
    }
}

// A text from the document or the file system as the sheet shows it, in quotes: plain, on the
// sheet's line (see VisibleText).
QString Quoted(const QString& inText)
{
    // A quote inside is written out too: it would end the quoted text, and what follows would
    // read as the sheet's own words.
    return QLatin1Char('"') + VisibleText(inText).replace(QLatin1Char('"'), QLatin1String("<U+0022>")) +
           QLatin1Char('"');
}

// The same, or "(none)" for an empty one.
QString QuotedOrNone(const QString& inText)
{
    return inText.isEmpty() ? QStringLiteral("(none)") : Quoted(inText);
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
    const QUrl url(inURL);
    mWebSource = inURL;
    mWebHost = url.host();
    mWebEndpoints = {};
    if (mWebHost.isEmpty()) {
        mWebPlace = QStringLiteral("which names no host");
        return;
    }
    const HostLookup found = LookUpHost(mWebHost.toStdString());
    mWebPlace = PlaceOfHost(found);
    const int port = url.port(AllowedEndpoints::DefaultPort(url.scheme().toStdString()));
    if (port > 0 && port <= 65535)
        mWebEndpoints.Add(mWebHost.toStdString(), found.addresses, UInt16(port));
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
    QString line = inFile.readable ? Quoted(inFile.real) : Quoted(inFile.real) + QStringLiteral(": no readable file is there");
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

QString MailingDisclosure::WebSourceLine() const
{
    return QStringLiteral("Its message is the web page %1, fetched from %2, %3.\n\n")
        .arg(Quoted(mWebSource), Quoted(mWebHost), mWebPlace);
}

QString MailingDisclosure::Explanation() const
{
    // Every text from the document is quoted and made visible: none can end the sentence it is
    // in, start a line of its own or turn the lines after it around.
    QString text = QStringLiteral("Brevanto did not save this document for you: it may come from someone else. "
                                  "Sending it mails as user %1 through the server %2 on port %3 to %4 "
                                  "recipient(s).\n\nCc: %5\nBcc: %6\n\n")
                       // One call: a later .arg() would fill a "%1" the document put in a field.
                       .arg(QuotedOrNone(user), QuotedOrNone(server), QString::number(port),
                            QString::number(recipients), QuotedOrNone(cc), QuotedOrNone(bcc));
    if (!mWebSource.isEmpty())
        text += WebSourceLine();
    if (mFiles.empty()) {
        text += QStringLiteral("It sends no file from this computer.");
    } else {
        // All of them: the sheet scrolls.
        const QStringList lines = FileLines();
        text += QStringLiteral("Files from this computer it sends (%1):\n").arg(lines.size()) + lines.join(QLatin1Char('\n'));
    }
    text += WebAddressLine() + ScheduleLine() + PreviewLine();
    text += QStringLiteral("\n\nYour stored password for this server, port and user is used only if you click OK. "
                           "Saving the document makes it yours.");
    return text;
}

// Each on a paragraph of its own after the files, so that the sheet reads in the order a send
// runs: where the page comes from, when it goes, where a preview goes.
QString MailingDisclosure::WebAddressLine() const
{
    if (mWebSource.isEmpty() || mWebEndpoints.IsEmpty())
        return {};
    return QStringLiteral("\n\nThe page is fetched only from %1 (where %2 leads now), and everything it loads "
                          "from there alone: if the name leads elsewhere when sending, or the page leads to another "
                          "address or port, nothing is sent.")
        .arg(VisibleText(EndpointsText(mWebEndpoints)), VisibleText(mWebHost));
}

QString MailingDisclosure::ScheduleLine() const
{
    if (mScheduledAt == 0)
        return {};
    QString line = QStringLiteral("\n\nIt is scheduled to send at %1").arg(ScheduleTimeText(mScheduledAt));
    if (RepeatSeconds() > 0)
        line += QStringLiteral(" and again every %1 %2 after each mailing ends, with no end date, until you "
                               "unschedule it.")
                    .arg(mRepeatCount)
                    .arg(RepeatUnitName(mRepeatUnit));
    else
        line += QStringLiteral(", once.");
    return line;
}

QString MailingDisclosure::PreviewLine() const
{
    return QStringLiteral("\n\nA preview and the server test's message go to the sender's address %1.")
        .arg(previewTo.isEmpty() ? QStringLiteral("(none)") : Quoted(previewTo));
}

bool MailingDisclosure::Covers(const MailingDisclosure& inNow) const
{
    if (server != inNow.server || port != inNow.port || user != inNow.user || cc != inNow.cc || bcc != inNow.bcc ||
        previewTo != inNow.previewTo || mWebSource != inNow.mWebSource)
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
    const QString host = QUrl(inURL).host();
    if (inURL != mWebSource || mWebEndpoints.IsEmpty()) {
        *outWhy = QStringLiteral("The web page \"%1\" is not the one shown, with where it leads, when sending was "
                                 "confirmed; it was not fetched and nothing was sent.")
                      .arg(VisibleText(inURL));
        return false;
    }
    const HostLookup now = LookUpHost(host.toStdString());
    const uint16_t port = mWebEndpoints.List().front().port;
    QStringList elsewhere;
    for (const std::string& address : now.addresses)
        if (!mWebEndpoints.Allows(address, port))
            elsewhere << QString::fromStdString(address);
    if (now.addresses.empty() || !elsewhere.isEmpty()) {
        *outWhy = QStringLiteral("%1 now leads to %2, %3, not to %4 as shown when sending was confirmed; the page "
                                 "was not fetched and nothing was sent.")
                      .arg(VisibleText(host),
                           now.addresses.empty() ? QStringLiteral("no address") : VisibleText(elsewhere.join(QStringLiteral(", "))),
                           now.addresses.empty() ? QStringLiteral("as it could not be looked up") : PlaceOfHost(now),
                           VisibleText(EndpointsText(mWebEndpoints)));
        return false;
    }
    *outEndpoints = mWebEndpoints;
    return true;
}
