// MailingDisclosure: what a mailing would do when sent, as the received-document sheet tells it
// and as the send is then held to: the server and port and the user it sends as, every address
// that gets a message (the recipients', where they come from, Cc, Bcc, the copy the user's
// Include BCC Header setting gives the sender's address), where its message comes from when that
// is a web address (the host and port as the address names them, and whether that is on this
// computer, a private network or the Internet), and every file of this computer its messages would carry. A file is shown by its
// real place (symbolic links followed, the link named), once however many messages carry it,
// with how many recipients get it and the attachment text (merge tags and all) that named it; a
// path that names no readable file is shown as such, and one under /proc, /sys or /dev (links
// followed) is refused: it reads this computer's state, never a document.
//
// It also tells where a preview or a server test goes (the sender's address), the Reply-To,
// Return-Path and read-receipt addresses every message names, and when the mailing is scheduled
// and how it repeats.
//
// Where the mailing connects is decided here, once (Connections): the mail server at its port
// (the mail, the server test, the check of its log-in methods), the POP log-in some servers want
// first (the server's host at the POP port, the user, the password in clear text or as a digest),
// and the host and port its web page is fetched from. The sheet lists every one with what goes
// there, as the document names it: making the sheet looks nothing up, so nothing leaves the
// computer before the user answers. The send, preview and server test connect nowhere else (the
// page imager of a received page is held to the page's host at the addresses it was found at
// after the OK, a local page's to none).
//
// The sheet is a form (Form): the program's words are fixed; each value from the document, the
// disk or the network stands in a field or a list line of its own, written by VisibleText, so
// that no value adds a line to the sheet, moves its words or passes for them.
//
// What the user confirmed is what may leave: a send to an address that was not shown asks again
// (Covers), the Include BCC copy goes only where it was shown (CopyShown); at send time a path
// that was not shown, or that now leads to another file than it did (a link made since, a tag
// that names something else, another file put in its place), is refused (Permits), and the file
// read is the real one that was shown. A web message source's host is looked up once, at its
// first fetch after the OK, and fetched only from that answer's addresses at the port shown; an
// answer that leads to another place than the sheet said (this computer or a private network
// where it said the Internet) fetches nothing (HoldsWebSource). A confirmed schedule covers
// its own repeats, nothing it did not show.
// A value; GUI thread (building one looks at the file system; only HoldsWebSource looks a host up).
#pragma once

#include "AllowedEndpoints.h"
#include "FormSheet.h"
#include "MacTypes.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// One connection a mailing may open: the host as the send names it (a name the system looks up,
// or an address) and its port, and what goes there.
struct MailingConnection {
    enum class Carries { mail, login, fetch };
    QString host;
    UInt16 port = 0;
    Carries carries = Carries::mail;
    bool operator==(const MailingConnection&) const = default;
};

class MailingDisclosure {
public:
    static constexpr SInt32 kEveryRecipient = -1;

    QString server;
    UInt16 port = 0;
    QString user;
    long recipients = 0;
    QString cc;
    QString bcc;
    QString previewTo; // the sender's address: a preview and a server test's message go there
    QString copyTo;    // the sender's address when Include BCC Header copies every message to it; "" when not
    QString recipientGroup; // the address book group the recipients come from; "" for the document's own list
    bool fromAddressBook = false;
    SInt16 authentication = 0; // the authentication popup: 4 (POP) or 5 (APOP) log in by POP before sending
    UInt16 popPort = 0;        // where that log-in goes, on the server's host
    QString returnPath;        // the document's Return-Path, Reply-To, as typed
    QString replyTo;
    bool readReceipt = false;  // the user's Include MDN Header: a read receipt is asked for at the Reply-To addresses

    // A recipient's address as a message is sent to it (in the order sent).
    void AddRecipientAddress(const QString& inAddress);
    // The mailing's schedule (seconds since 1904; 0 for none) and its repeat: every inCount
    // units (1 seconds, 2 minutes, 3 hours, 4 days, 5 weeks), none when either is 0.
    void SetSchedule(SInt64 inAt, SInt32 inRepeatCount, SInt16 inRepeatUnit);
    // The message source when it is a web address (http or https): told with its host and port
    // and the place its name says (a localhost name or an address says it; any other name the
    // Internet). Nothing is looked up.
    void SetWebSource(const QString& inURL);
    // A file the messages would carry: inPath as the send resolves it (tags expanded) from the
    // mailing's text inNamedBy, for one recipient (an index) or every one.
    void AddFile(const QString& inPath, const QString& inNamedBy, SInt32 inRecipient = kEveryRecipient);

    // Every connection a send, preview or server test of this mailing may open, in the order
    // they come: the mail server, the POP log-in, the web page's addresses.
    std::vector<MailingConnection> Connections() const;
    // Whether a POP log-in of type inType (0 for none) is the one this showed.
    bool PopLoginShown(SInt16 inType) const { return PopType(inType) == PopType(authentication); }

    // What a sheet asks: to send the mailing, or (after a save that kept it received) to make
    // the document the user's own.
    enum class FormPurpose { sending, adopting };
    // The sheet: the program's words, each value in a field of its own.
    FormSheet Form(FormPurpose inPurpose = FormPurpose::sending) const;
    // Every file it shows, one line each (what the log keeps of a confirmed sheet).
    QStringList FileLines() const;
    // Whether this, confirmed, showed the Include BCC copy going to inAddress.
    bool CopyShown(const QString& inAddress) const { return !copyTo.isEmpty() && copyTo == inAddress; }
    // Whether the user, having confirmed this, has seen everything inNow would do.
    bool Covers(const MailingDisclosure& inNow) const;
    // Whether the send may read inPath (as resolved for a message): it must have been shown and
    // still lead to the file it led to. outReadPath: the real file to read; outWhy: the refusal's
    // text, which names the file as inWhat ("The attachment", "The message source", ...).
    bool Permits(const QString& inPath, QString* outReadPath, QString* outWhy,
                 const QString& inWhat = QStringLiteral("The attachment")) const;
    // Whether inURL, the web message source that was shown, leads to the place shown: its host
    // is looked up at the first call (after the OK) and that answer kept for every later one;
    // outEndpoints gets its addresses at the port shown (all that its fetches, the page
    // imager's included, may connect to); outWhy the refusal's text.
    bool HoldsWebSource(const QString& inURL, AllowedEndpoints* outEndpoints, QString* outWhy) const;

    // Where a path leads: the real file (links followed), or empty when none is readable.
    static QString RealFile(const QString& inPath);
    // Whether a path, or the real file it leads to, is under /proc, /sys or /dev.
    static bool IsSystemFile(const QString& inPath, const QString& inReal);

private:
    struct File {
        QString real;           // the real file, or the path itself when nothing readable is there
        bool readable = false;
        bool folder = false;    // sent zipped, with everything in it
        bool system = false;    // under /proc, /sys or /dev: refused
        QStringList links;      // paths that reached it through a symbolic link
        QStringList namedBy;    // attachment texts with merge tags that gave it
        QSet<SInt32> recipients;
        bool everyone = false;
    };

    QString FileLine(const File& inFile) const;
    QString FileNote(const File& inFile) const;
    static SInt16 PopType(SInt16 inAuthentication);
    bool AsksReadReceipt() const { return readReceipt && !replyTo.trimmed().isEmpty(); }
    void AddConnectionRows(FormSheet& ioForm) const;
    void AddReplyRows(FormSheet& ioForm) const;
    void AddRecipientRows(FormSheet& ioForm) const;
    void AddWebRows(FormSheet& ioForm) const;
    QStringList WebEndpointLines() const;
    void AddFileRows(FormSheet& ioForm) const;
    void AddScheduleRow(FormSheet& ioForm) const;
    bool CoversSchedule(const MailingDisclosure& inNow) const;
    bool CoversFiles(const MailingDisclosure& inNow) const;
    SInt64 RepeatSeconds() const;

    QStringList mRecipientAddresses;
    QSet<QString> mRecipientSet;
    std::vector<File> mFiles;
    QHash<QString, size_t> mFileOfReal;
    QHash<QString, QString> mRealOfPath; // every path shown -> its real file ("" when none)
    QHash<QString, QString> mIdentityOfReal; // every real file shown -> which file it was (FileIdentity)
    QString mWebSource;
    QString mWebHost;
    UInt16 mWebPort = 0;                 // 0: the address names no host or port, nothing is fetched
    int mWebPlace = 0;                   // where the sheet said the host is (PlaceNamed)
    // The host's addresses, looked up at the first fetch after the OK; every later one uses them.
    mutable std::optional<std::vector<std::string>> mWebAnswer;
    SInt64 mScheduledAt = 0;
    SInt32 mRepeatCount = 0;
    SInt16 mRepeatUnit = 0;
};
