/*
 * Decides whether a people-import request is refused, and reads a file's people when the file is
 * written as a property list. Refusal checks in a fixed order: first a missing file, then a file
 * that begins as a property list (judged only by its people), and then, only when the whole file
 * is to be read, a vCard's or a text file's own refusal. PeopleList looks at the first bytes
 * before reading anything, so a text or vCard file is never handed to the property-list parser.
 */
#include "ImportRequest.h"

#include "CBrevantoApp.h"
#include "CFPropertyListReader.h"
#include "CFileImporterThread.h"
#include "TextFiles.h"
#include "VCardRecipients.h"
#include "WholeFileWrite.h"

#include <QFile>

namespace {

// An XML property list's opening (a byte-order mark and blank space before it), or a binary one's.
bool BeginsAsPropertyList(const QString& inPath)
{
    QFile file(inPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 512 bytes leave room for a byte-order mark, an XML declaration and blank space before the
    // DOCTYPE or plist tag. A shorter file is judged on what it holds.
    QByteArray start = file.read(512);
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    start = start.trimmed();
    return start.startsWith("bplist") || start.startsWith("<plist") || start.startsWith("<!DOCTYPE plist") ||
           (start.startsWith("<?xml") && (start.contains("<!DOCTYPE plist") || start.contains("<plist")));
}

std::optional<ImportMessage> PeopleListRefusal(const CFPropertyList& inPeople)
{
    if (!inPeople.IsArray())
        return ImportMessage{QStringLiteral("The import file is not a list of people."),
                             QStringLiteral("It is a property list, but not an array of people (dictionaries "
                                            "with \u201CFirst Name\u201D, \u201CLast Name\u201D and \u201CEmail "
                                            "Address\u201D).")};
    for (qsizetype index = 0; index < inPeople.Count(); ++index) {
        if (!DayliteImportLine(inPeople.At(index)).isEmpty())
            return std::nullopt;
    }
    // An empty array also ends here: with a Count of 0 the words read "None of its 0 people has an
    // Email Address".
    return ImportMessage::NobodyWithAddress(
        QStringLiteral("None of its %1 people has an \u201CEmail Address\u201D.").arg(inPeople.Count()));
}

} // namespace

std::optional<CFPropertyList> ImportRequest::PeopleList(const QString& inPath)
{
    if (!BeginsAsPropertyList(inPath))
        return std::nullopt;
    QByteArray bytes;
    // A file that begins as a property list but cannot be read, or is larger than
    // kLargestListFile, gives a null list rather than none. Refusal then turns it down as not a
    // list of people instead of trying it as text.
    if (ReadWholeFileBytes(inPath.toStdString(), &bytes, kLargestListFile) != noErr)
        return CFPropertyList();
    return CFPropertyListReader::ReadSpending(bytes);
}

std::optional<ImportMessage> ImportRequest::Refusal(const QString& inPath, EReading inReading)
{
    if (std::optional<ImportMessage> missing = ImportMessage::ForMissingFile(inPath))
        return missing;
    if (const std::optional<CFPropertyList> people = PeopleList(inPath))
        return PeopleListRefusal(*people);
    // Past this point the file is read whole, which only EReading::whole asks for.
    if (inReading == EReading::atOnce)
        return std::nullopt;
    if (IsVCardFile(inPath))
        return VCardRecipients::FromFile(inPath).Refusal();
    return CFileImporterThread::TextFileRefusal(inPath);
}
