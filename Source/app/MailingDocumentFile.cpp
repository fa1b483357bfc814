#include "MailingDocumentFile.h"

#include "CFPropertyListReader.h"
#include "FileErrors.h"
#include "WholeFileWrite.h"

#include <string>

bool ReadDocumentDictionary(const QString& inPath, CFPropertyList* outDictionary, QString* outReason,
                            const std::function<void(QByteArrayView)>& inSeeBytes)
{
    std::string bytes;
    if (const OSErr error = ReadWholeFileBytes(inPath.toStdString(), &bytes); error != noErr) {
        *outReason = QStringLiteral("It could not be read: %1.").arg(QString::fromStdString(FileErrorWords(error)));
        return false;
    }
    if (inSeeBytes)
        inSeeBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    QString error;
    CFPropertyList value = CFPropertyListReader::ReadSpending(bytes, &error);
    if (!error.isEmpty()) {
        *outReason = error;
        return false;
    }
    if (!value.IsDictionary()) {
        *outReason = QStringLiteral("Its property list holds no dictionary.");
        return false;
    }
    *outDictionary = value;
    return true;
}

bool IsMailingDocumentFile(const QString& inPath)
{
    CFPropertyList dictionary;
    QString reason;
    if (!ReadDocumentDictionary(inPath, &dictionary, &reason))
        return false;
    const CFPropertyList::Dictionary entries = dictionary.ToDictionary();
    const auto version = entries.constFind(QStringLiteral("Version"));
    return version != entries.constEnd() && version->IsString();
}
