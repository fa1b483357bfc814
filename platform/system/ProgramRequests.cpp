/*
 * Turns command-line arguments into the events the application dispatches, screens events that
 * come from another process, and carries lists of events between processes as compact JSON.
 * FromArguments gathers every document path into one open-documents event ahead of the URL and
 * import events in argument order, falling back to open-application; ForRunningInstance turns that
 * into reopen. Accept rebuilds each known event from bounded, cleaned texts. Encode and Decode are
 * a pair built on CodeText and CodeFromText, and only codes whose four bytes are printable ASCII
 * survive a round trip.
 */
#include "ProgramRequests.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Most significant byte first, one Latin-1 character per byte: 0x41424344 gives "ABCD".
QString CodeText(OSType inCode)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar::fromLatin1(char((inCode >> shift) & 0xFF));
    return text;
}

// The reverse of CodeText, refusing anything but four characters from space to tilde: "ABCD"
// shifts in to 0x41424344.
std::optional<OSType> CodeFromText(const QString& inText)
{
    if (inText.size() != 4)
        return std::nullopt;
    OSType code = 0;
    for (QChar c : inText) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
        code = (code << 8) | c.unicode();
    }
    return code;
}

// Control characters are those below space and DEL; characters above 0x7F pass.
bool HasControlCharacter(const QString& inText)
{
    for (QChar c : inText) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Absolute by its leading slash; ".." parts are not refused here, and Accept cleans the path
// afterwards.
bool IsAcceptablePath(const QString& inPath)
{
    return inPath.startsWith(u'/') && inPath.size() <= ProgramRequests::kMaxTextLength &&
           !inPath.contains(QChar(u'\0'));
}

// A URL the program opens in a window: a scheme of its own (not "file") before the colon.
bool LooksLikeURL(const QString& inArgument)
{
    // At least two characters before the colon: "mailto:x" matches, "c:x" does not; "file:"
    // matches too and the caller splits it off.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(inArgument).hasMatch();
}

QString AbsolutePath(const QString& inPath, const QString& inWorkingFolder)
{
    // An absolute inPath keeps its own root; "../a.txt" in "/home/u/docs" becomes "/home/u/a.txt".
    return QDir::cleanPath(QDir(inWorkingFolder).absoluteFilePath(inPath));
}

} // namespace

ProgramRequests::Invocation ProgramRequests::FromArguments(const QStringList& inArguments,
                                                           const QString& inWorkingFolder)
{
    Invocation result;
    QStringList documents;
    std::vector<AppleEvent> others;
    for (qsizetype i = 0; i < inArguments.size(); ++i) {
        const QString& argument = inArguments[i];
        // Checked before the empty-word skip and consuming the next word, so "--import --help"
        // imports a file named --help; the path is made absolute but not checked for existence.
        if (argument == QLatin1String("--import")) {
            if (i + 1 >= inArguments.size() || inArguments[i + 1].isEmpty()) {
                result.error = QStringLiteral("--import needs the path of the file to import");
                return result;
            }
            others.push_back(AppleEvent::Make(kImportEventClass, kImportEventID,
                                              {AbsolutePath(inArguments[++i], inWorkingFolder)}));
            continue;
        }
        if (argument.isEmpty())
            continue;
        // Existence is tested before the help and version words, yet those words answer even when
        // a file of that name exists.
        const bool existing = QFileInfo::exists(AbsolutePath(argument, inWorkingFolder));
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
            argument == QLatin1String("--version")) {
            result.answer = argument == QLatin1String("--version") ? Answer::Version : Answer::Help;
            return result;
        }
        // A file whose name starts with "-" is still a document; any other such word is a mistake
        // that must not be taken for a document to create.
        if (argument.startsWith(u'-') && !existing) {
            result.error = QStringLiteral("unknown option %1").arg(argument);
            return result;
        }
        // Only a word naming no existing file is tried as a URL, so an existing file "x:y" stays a
        // document.
        if (!existing && LooksLikeURL(argument)) {
            const QUrl url(argument);
            if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
                // A file URL that yields no local path is dropped without an error.
                if (!url.toLocalFile().isEmpty())
                    documents << QDir::cleanPath(url.toLocalFile());
                continue;
            }
            others.push_back(AppleEvent::Make(kInternetEventClass, kAEGetURL, {argument}));
            continue;
        }
        // Names that do not exist yet are kept too, as documents to create.
        documents << AbsolutePath(argument, inWorkingFolder);
    }
    if (!documents.isEmpty())
        result.events.push_back(AppleEvent::Make(kCoreEventClass, kAEOpenDocuments, documents));
    result.events.insert(result.events.end(), others.begin(), others.end());
    if (result.events.empty())
        result.events.push_back(AppleEvent::Make(kCoreEventClass, kAEOpenApplication));
    return result;
}

std::vector<AppleEvent> ProgramRequests::ForRunningInstance(std::vector<AppleEvent> inEvents)
{
    for (AppleEvent& event : inEvents) {
        if (event.Is(kCoreEventClass, kAEOpenApplication))
            event.eventID = kAEReopenApplication;
    }
    return inEvents;
}

std::optional<AppleEvent> ProgramRequests::Accept(const AppleEvent& inEvent)
{
    // Open-application and reopen from outside both become a bare reopen, dropping any direct
    // object.
    if (inEvent.Is(kCoreEventClass, kAEOpenApplication) || inEvent.Is(kCoreEventClass, kAEReopenApplication))
        return AppleEvent::Make(kCoreEventClass, kAEReopenApplication);
    if (inEvent.Is(kCoreEventClass, kAEQuitApplication))
        return AppleEvent::Make(kCoreEventClass, kAEQuitApplication);
    if (inEvent.Is(kCoreEventClass, kAEOpenDocuments)) {
        QStringList paths;
        for (const QString& path : inEvent.directObject) {
            // Bad paths are skipped one by one and paths past kMaxPathsPerEvent dropped;
            // "/a/./b/../c" is kept as "/a/c".
            if (IsAcceptablePath(path) && paths.size() < kMaxPathsPerEvent)
                paths << QDir::cleanPath(path);
        }
        if (paths.isEmpty())
            return std::nullopt;
        return AppleEvent::Make(kCoreEventClass, kAEOpenDocuments, paths);
    }
    if (inEvent.directObject.size() != 1)
        return std::nullopt;
    const QString text = inEvent.directObject.front();
    if (inEvent.Is(kInternetEventClass, kAEGetURL)) {
        // A URL is passed on unchanged once it is non-empty, at most kMaxTextLength characters and
        // free of control characters.
        if (text.isEmpty() || text.size() > kMaxTextLength || HasControlCharacter(text))
            return std::nullopt;
        return inEvent;
    }
    if (inEvent.Is(kImportEventClass, kImportEventID)) {
        if (!IsAcceptablePath(text))
            return std::nullopt;
        return AppleEvent::Make(kImportEventClass, kImportEventID, {QDir::cleanPath(text)});
    }
    return std::nullopt;
}

QByteArray ProgramRequests::Encode(const std::vector<AppleEvent>& inEvents)
{
    QJsonArray events;
    for (const AppleEvent& event : inEvents) {
        QJsonObject object;
        object.insert(QStringLiteral("class"), CodeText(event.eventClass));
        object.insert(QStringLiteral("id"), CodeText(event.eventID));
        // Each event becomes {"class": four characters, "id": four characters, "direct":
        // [strings]} inside {"events": [...]}.
        object.insert(QStringLiteral("direct"), QJsonArray::fromStringList(event.directObject));
        events.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("events"), events);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<AppleEvent>> ProgramRequests::Decode(const QByteArray& inBytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(inBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("events"));
    // A list longer than kMaxEvents is refused before any element is read.
    if (!list.isArray() || list.toArray().size() > kMaxEvents)
        return std::nullopt;
    std::vector<AppleEvent> events;
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject object = value.toObject();
        const auto eventClass = CodeFromText(object.value(QStringLiteral("class")).toString());
        const auto eventID = CodeFromText(object.value(QStringLiteral("id")).toString());
        const QJsonValue direct = object.value(QStringLiteral("direct"));
        // One bad event refuses the whole list; nothing is partly decoded.
        if (!eventClass || !eventID || !direct.isArray())
            return std::nullopt;
        AppleEvent event = AppleEvent::Make(*eventClass, *eventID);
        for (const QJsonValue& item : direct.toArray()) {
            if (!item.isString())
                return std::nullopt;
            event.directObject << item.toString();
        }
        events.push_back(std::move(event));
    }
    return events;
}
