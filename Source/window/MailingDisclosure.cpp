#include "MailingDisclosure.h"

#include "LocalAddresses.h"
#include "VisibleText.h"

#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>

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

// Where a host leads, in the sheet's words.
QString PlaceOfHost(const QString& inHost)
{
    const HostLookup found = LookUpHost(inHost.toStdString());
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
    return QLatin1Char('"') + VisibleText(inText) + QLatin1Char('"');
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
    mWebPlace = mWebHost.isEmpty() ? QStringLiteral("which names no host") : PlaceOfHost(mWebHost);
}

void MailingDisclosure::AddFile(const QString& inPath, const QString& inNamedBy, SInt32 inRecipient)
{
    QString real;
    if (const auto known = mRealOfPath.constFind(inPath); known != mRealOfPath.constEnd()) {
        real = *known;
    } else {
        real = RealFile(inPath);
        mRealOfPath.insert(inPath, real);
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
                       .arg(QuotedOrNone(user), QuotedOrNone(server))
                       .arg(port)
                       .arg(recipients)
                       .arg(QuotedOrNone(cc), QuotedOrNone(bcc));
    if (!mWebSource.isEmpty())
        text += WebSourceLine();
    if (mFiles.empty()) {
        text += QStringLiteral("It sends no file from this computer.");
    } else {
        // All of them: the sheet scrolls.
        const QStringList lines = FileLines();
        text += QStringLiteral("Files from this computer it sends (%1):\n").arg(lines.size()) + lines.join(QLatin1Char('\n'));
    }
    text += QStringLiteral("\n\nYour stored password for this server, port and user is used only if you click OK. "
                           "Saving the document makes it yours.");
    return text;
}

bool MailingDisclosure::Covers(const MailingDisclosure& inNow) const
{
    if (server != inNow.server || port != inNow.port || user != inNow.user || cc != inNow.cc || bcc != inNow.bcc ||
        mWebSource != inNow.mWebSource)
        return false;
    for (auto path = inNow.mRealOfPath.constBegin(); path != inNow.mRealOfPath.constEnd(); ++path) {
        const auto shown = mRealOfPath.constFind(path.key());
        if (shown == mRealOfPath.constEnd() || *shown != path.value())
            return false;
    }
    return true;
}

bool MailingDisclosure::Permits(const QString& inPath, QString* outReadPath, QString* outWhy) const
{
    const auto shown = mRealOfPath.constFind(inPath);
    if (shown == mRealOfPath.constEnd()) {
        *outWhy = QStringLiteral("The attachment %1 was not among the files shown when sending was confirmed; "
                                 "it was not sent.")
                      .arg(Quoted(inPath));
        return false;
    }
    const QString real = RealFile(inPath);
    if (real != *shown) {
        *outWhy = QStringLiteral("The attachment %1 now leads to %2, not to what was shown when sending was "
                                 "confirmed; it was not sent.")
                      .arg(Quoted(inPath), real.isEmpty() ? QStringLiteral("no readable file") : Quoted(real));
        return false;
    }
    *outReadPath = real.isEmpty() ? inPath : real;
    return true;
}
