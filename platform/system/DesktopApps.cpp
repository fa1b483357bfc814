/*
 * Finds the user's desktop entries and default applications by reading the XDG key files afresh at
 * each call, and turns an entry's Exec value into an argument vector for a detached launch. Folder
 * lists come from environment variables with fallbacks; ReadGroup reads one group of a key file,
 * ReadEntry builds an entry from it, and VisitIds walks the application folders so that each id is
 * met once, from the first folder holding it. A MIME-type lookup tries the mimeapps.list groups,
 * then the mimeinfo.cache files, and passes every candidate id through FindById, so a hidden entry
 * in an earlier folder removes that id.
 */
#include "DesktopApps.h"

#include "ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QTextStream>

#include <functional>

namespace {

// An unset variable and one set to the empty string both give the fallback, since
// qEnvironmentVariable returns an empty string in both cases.
QString Environment(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString Home()
{
    // There is no fallback: with HOME unset this is empty, and the defaults built on it become
    // "/.config" and "/.local/share".
    return qEnvironmentVariable("HOME");
}

// Keeps only absolute folders. Empty pieces (from "a::b" or a trailing colon) and relative ones
// are dropped: "/usr/share:rel:/opt" gives "/usr/share" and "/opt".
QStringList SplitFolders(const QString& list)
{
    QStringList folders;
    for (const QString& folder : list.split(':', Qt::SkipEmptyParts)) {
        if (folder.startsWith('/'))
            folders += folder;
    }
    return folders;
}

QStringList MimeAppsFiles()
{
    // The order sets precedence: the user's file, then each XDG_CONFIG_DIRS folder, then each
    // application folder. LookUpType stops at the first file that names a usable entry.
    QStringList files {Environment("XDG_CONFIG_HOME", Home() + "/.config") + "/mimeapps.list"};
    for (const QString& folder : SplitFolders(Environment("XDG_CONFIG_DIRS", "/etc/xdg")))
        files += folder + "/mimeapps.list";
    for (const QString& folder : DesktopApps::ApplicationFolders())
        files += folder + "/mimeapps.list";
    return files;
}

// The values of a key-file group: key → raw value, in file order (first occurrence kept).
using KeyValues = QList<std::pair<QString, QString>>;

// A file that cannot be opened gives an empty list. Keys are not merged here, and ValueOf takes
// the first. A localized key such as "Name[de]" stays a key of its own, because the key is the
// whole text before '='.
KeyValues ReadGroup(const QString& path, const QString& group)
{
    KeyValues values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // The trimmed header line is compared whole. Any other header leaves the group, and a
            // repeat of the same header enters it again.
            inGroup = line == "[" + group + "]";
            continue;
        }
        const int equals = line.indexOf('=');
        // An index of -1 means there is no '=', and 0 means the key is empty; both lines are
        // skipped.
        if (!inGroup || equals <= 0)
            continue;
        values.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return values;
}

// Matches the key exactly, case included. An empty value cannot be told apart from a missing key.
QString ValueOf(const KeyValues& values, const QString& key)
{
    for (const auto& [name, value] : values) {
        if (name == key)
            return value;
    }
    return {};
}

// A desktop-entry string value with its escapes (\s \n \t \r \\) resolved; any other
// backslash pair stays for the quoting rules of Exec.
QString Unescape(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // The index moves past the escaped character, so the four characters a\\s give "a\s"
        // rather than "a" plus a space.
        const QChar next = value[++i];
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
            out += QString("\\") + next; // left for the quoting rules of Exec
    }
    return out;
}

// Returns nullopt only when the file is absent; an unreadable or empty file still gives an entry
// with empty fields. Exec is kept raw because SplitExec unescapes it itself, and Hidden counts
// only when it is exactly "true".
std::optional<DesktopEntry> ReadEntry(const QString& folder, const QString& id)
{
    const QString path = folder + "/" + id;
    if (!QFile::exists(path))
        return std::nullopt;
    const KeyValues values = ReadGroup(path, "Desktop Entry");
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    entry.name = Unescape(ValueOf(values, "Name"));
    entry.icon = Unescape(ValueOf(values, "Icon"));
    entry.exec = ValueOf(values, "Exec");
    entry.hidden = ValueOf(values, "Hidden") == "true";
    return entry;
}

// The first usable entry among the ';'-separated ids of `list`.
std::optional<DesktopEntry> FirstUsable(const QString& list)
{
    // Each id is trimmed and checked by FindById, so an id containing '/', or one that is hidden,
    // is passed over in favour of the next one.
    for (const QString& id : list.split(';', Qt::SkipEmptyParts)) {
        if (const auto entry = DesktopApps::FindById(id.trimmed()))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> LookUpType(const QString& mimeType)
{
    // Every file's [Default Applications] is tried before any [Added Associations]. A default set
    // in /etc/xdg therefore beats an added association in the user's own file.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const QString& file : MimeAppsFiles()) {
            if (const auto entry = FirstUsable(ValueOf(ReadGroup(file, group), mimeType)))
                return entry;
        }
    }
    // The cache files are the last resort, taken in the order of the application folders.
    for (const QString& folder : DesktopApps::ApplicationFolders()) {
        if (const auto entry = FirstUsable(ValueOf(ReadGroup(folder + "/mimeinfo.cache", "MIME Cache"), mimeType)))
            return entry;
    }
    return std::nullopt;
}

// These are the letters that SplitExec drops after a '%'.
bool IsFieldCode(QChar c)
{
    return QString("fFuUdDnNickvm").contains(c);
}

// Each id of the application folders once, with the first folder that holds it, in the folders'
// order and by name within a folder, until the visitor has had enough (true). Only the folders
// are listed: an entry's file is read when the visitor reads it.
void VisitIds(const std::function<bool(const QString& folder, const QString& id)>& visit)
{
    QSet<QString> seen;
    for (const QString& folder : DesktopApps::ApplicationFolders()) {
        // A folder that is missing lists nothing. An unreadable file is not listed, so the same id
        // can then be visited from a later folder.
        const QStringList ids = QDir(folder).entryList({"*.desktop"}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& id : ids) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (visit(folder, id))
                return;
        }
    }
}

// The first entry, in VisitIds' order, that is shown (not hidden) and that `wanted` takes.
// `idFits` passes over an id before its file is read.
std::optional<DesktopEntry> FirstShown(const std::function<bool(const QString& id)>& idFits,
                                       const std::function<bool(const DesktopEntry&)>& wanted)
{
    std::optional<DesktopEntry> found;
    // Returning whether something was found stops the visit at the first match. A hidden entry is
    // skipped, and its id is never read again from a later folder because VisitIds has already
    // seen it.
    VisitIds([&](const QString& folder, const QString& id) {
        if (!idFits(id))
            return false;
        if (auto entry = ReadEntry(folder, id); entry && !entry->hidden && wanted(*entry))
            found = std::move(entry);
        return found.has_value();
    });
    return found;
}

} // namespace

QStringList DesktopApps::ApplicationFolders()
{
    // With only XDG_DATA_DIRS="/opt/share" set, the result is "$HOME/.local/share/applications"
    // followed by "/opt/share/applications".
    QStringList folders {Environment("XDG_DATA_HOME", Home() + "/.local/share") + "/applications"};
    for (const QString& folder : SplitFolders(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
        folders += folder + "/applications";
    return folders;
}

std::optional<DesktopEntry> DesktopApps::FindById(const QString& id)
{
    // Refusing '/' keeps the id a plain file name inside each folder.
    if (id.isEmpty() || id.contains('/'))
        return std::nullopt;
    for (const QString& folder : ApplicationFolders()) {
        // ReadEntry fails only when the file is absent, so the first folder that holds the file
        // decides the result.
        const auto entry = ReadEntry(folder, id);
        if (!entry)
            continue;
        if (entry->hidden)
            return std::nullopt; // a hidden entry removes the id from the folders below it too
        return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopApps::FindByIdIgnoringCase(const QString& id)
{
    // An exact id wins over one that differs only in case.
    if (const auto exact = FindById(id))
        return exact;
    return FirstShown([&id](const QString& each) { return each.compare(id, Qt::CaseInsensitive) == 0; },
                      [](const DesktopEntry&) { return true; });
}

QList<DesktopEntry> DesktopApps::AllEntries()
{
    QList<DesktopEntry> entries;
    // The visitor always returns false, so every id is visited; hidden entries are left out.
    VisitIds([&entries](const QString& folder, const QString& id) {
        if (const auto entry = ReadEntry(folder, id); entry && !entry->hidden)
            entries += *entry;
        return false;
    });
    return entries;
}

std::optional<DesktopEntry> DesktopApps::ReadFile(const QString& path)
{
    const QFileInfo info(path);
    // A directory or a missing path gives nullopt. The entry's id is the file name and its folder
    // is the absolute parent, so a relative path is resolved against the current directory.
    if (!info.isFile())
        return std::nullopt;
    return ReadEntry(info.absolutePath(), info.fileName());
}

std::optional<DesktopEntry> DesktopApps::FindByName(const QString& name)
{
    // An empty name would match every entry that has no Name, because ValueOf gives an empty
    // string for those.
    if (name.isEmpty())
        return std::nullopt;
    return FirstShown([](const QString&) { return true; },
                      [&name](const DesktopEntry& entry) { return entry.name.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<DesktopEntry> DesktopApps::DefaultForMimeType(const QString& mimeType)
{
    if (const auto entry = LookUpType(mimeType))
        return entry;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    // An unknown type name has no ancestors. A type with no handler of its own falls back to each
    // ancestor in turn, for example text/plain.
    for (const QString& ancestor : type.isValid() ? type.allAncestors() : QStringList()) {
        if (const auto entry = LookUpType(ancestor))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopApps::DefaultForScheme(const QString& scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    // The scheme is lowercased, so "HTTPS" looks up "x-scheme-handler/https".
    return LookUpType("x-scheme-handler/" + scheme.toLower());
}

QStringList DesktopApps::SplitExec(const QString& exec)
{
    // Unescape resolves the string escapes first, and this pass applies the quoting. For example,
    // app --title "My \"X\"" %U gives the arguments app, --title and My "X"; %U adds nothing.
    const QString text = Unescape(exec);
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Keeps "no argument" apart from an empty one: "" gives one empty argument, while a field code
    // standing alone gives none.
    bool hasArgument = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == '"') {
                inQuotes = false;
            } else if (c == '\\' && i + 1 < text.size() && QString("\"`$\\").contains(text[i + 1])) {
                current += text[++i];
            } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
                current += text[++i]; // a literal percent sign is doubled, quoted or not
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            hasArgument = true;
        } else if (c == ' ' || c == '\t') {
            if (hasArgument)
                arguments += current;
            current.clear();
            hasArgument = false;
        } else if (c == '%' && i + 1 < text.size()) {
            const QChar code = text[++i];
            if (code == '%') {
                current += '%';
                hasArgument = true;
            } else if (!IsFieldCode(code)) {
                current += '%';
                current += code;
                hasArgument = true;
            }
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // An unbalanced quote gives an empty list, which Launch treats as failure.
    if (inQuotes)
        return {};
    if (hasArgument)
        arguments += current;
    return arguments;
}

bool DesktopApps::Launch(const DesktopEntry& entry)
{
    QStringList arguments = SplitExec(entry.exec);
    if (arguments.isEmpty())
        return false;
    // The first word is the program and is started without a shell, so all quoting and field codes
    // must already be resolved here.
    const QString program = arguments.takeFirst();
    return ProcessRunner::StartDetached(program, arguments);
}
