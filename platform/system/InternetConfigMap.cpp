/*
 * Reads a mime.types-style table into records that pair a file extension with a media type, and
 * turns readable records into ICMapEntry values. The table path is one process-wide value guarded
 * by a mutex, and an empty stored path means the system's table. ReadTable reads the whole file at
 * once and passes each line to AddLine, which splits the line into fields and makes the records.
 */
#include "InternetConfigMap.h"

#include <QByteArrayView>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <string_view>

namespace {

QMutex gPathLock;
QString gTablePath;

bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // Besides letters and digits, only these punctuation marks count, so a space, slash or quote
    // makes the token test fail.
    return c != 0 && std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!IsTokenChar(c))
            return false;
    }
    return true;
}

// "type/subtype", both RFC 2045 tokens.
bool IsMediaType(std::string_view text)
{
    // Splits at the first slash, so "a/b/c" fails: its subtype "b/c" holds a slash, which is no
    // token character.
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    return IsToken(text.substr(0, slash)) && IsToken(text.substr(slash + 1));
}

std::vector<std::string> Fields(QByteArrayView line)
{
    std::vector<std::string> fields;
    std::string current;
    for (char c : line) {
        // Spaces, tabs and carriage returns separate fields, and a run of them counts as one, so
        // CRLF tables read like LF ones.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!current.empty())
                fields.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!current.empty())
        fields.push_back(current);
    return fields;
}

void AddLine(QByteArrayView line, std::vector<InternetConfigMap::Record>& records)
{
    // Everything from the first '#' is a comment, so "text/html html htm # web" keeps three
    // fields.
    const qsizetype hash = line.indexOf('#');
    if (hash >= 0)
        line.truncate(hash);
    const std::vector<std::string> fields = Fields(line);
    if (fields.empty())
        return;
    // A line whose first field is not type/subtype still gives one record, with no extension and
    // marked unreadable, so ReadEntry skips it.
    if (!IsMediaType(fields[0])) {
        records.push_back({std::string(), fields[0], false});
        return;
    }
    // Each extension gets a leading dot. The line above yields {".html", "text/html"} and {".htm",
    // "text/html"}, each readable when the extension is a token shorter than 255 characters.
    for (size_t i = 1; i < fields.size(); ++i)
        records.push_back({"." + fields[i], fields[0], IsToken(fields[i]) && fields[i].size() < 255});
}

}  // namespace

QString InternetConfigMap::DefaultTablePath()
{
    return QStringLiteral("/etc/mime.types");
}

QString InternetConfigMap::TablePath()
{
    QMutexLocker lock(&gPathLock);
    // An empty stored path, including one set with SetTablePath(""), falls back to the default.
    return gTablePath.isEmpty() ? DefaultTablePath() : gTablePath;
}

void InternetConfigMap::SetTablePath(const QString& path)
{
    QMutexLocker lock(&gPathLock);
    gTablePath = path;
}

std::vector<InternetConfigMap::Record> InternetConfigMap::ReadTable()
{
    return ReadTable(TablePath());
}

std::vector<InternetConfigMap::Record> InternetConfigMap::ReadTable(const QString& path)
{
    std::vector<Record> records;
    QFile file(path);
    // A table that cannot be opened gives no records rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return records;
    // One read of the whole table: a bounded readLine per line costs a buffer of the bound each
    // time, which made reading the system's table a third of the program's start-up.
    const QByteArray table = file.readAll();
    qsizetype start = 0;
    while (start < table.size()) {
        qsizetype end = table.indexOf('\n', start);
        // A last line with no newline runs to the end of the table. After a trailing newline,
        // start equals the size and the loop ends.
        if (end < 0)
            end = table.size();
        AddLine(QByteArrayView(table).sliced(start, end - start), records);
        start = end + 1;
    }
    return records;
}

bool InternetConfigMap::ReadEntry(const Record& record, ICMapEntry& entry)
{
    if (!record.readable)
        return false;
    // The entry is reset first, so no field of an earlier lookup remains; on false it is left as
    // it was.
    entry = ICMapEntry();
    entry.extension = record.extension;
    entry.MIMEType = record.MIMEType;
    entry.entryName = record.MIMEType;
    return true;
}
