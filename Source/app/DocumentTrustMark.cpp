#include "DocumentTrustMark.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "MailingDocumentFile.h"
#include "PrivateFolder.h"
#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

const QString kMarkKey = QStringLiteral("OwnerMark");
const QString kKeyFileName = QStringLiteral("DocumentMarkKey");
constexpr int kKeyBytes = 32;

// The key's file, only when it is this user's and no one else's to read.
QByteArray ReadPrivateKey(const QString& inPath)
{
    const int fd = ::open(QFile::encodeName(inPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    QByteArray key(kKeyBytes, '\0');
    const bool mine = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      (info.st_mode & 0077) == 0;
    const bool whole = mine && ::read(fd, key.data(), kKeyBytes) == kKeyBytes;
    ::close(fd);
    return whole ? key : QByteArray();
}

// A new key goes in under its final name only whole and never over another: of two programs
// making one at once, both end up using the one that landed first.
QByteArray MakeKey(const QString& inPath)
{
    QByteArray key(kKeyBytes, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + kKeyBytes));
    WriteWholeFileAtomically(inPath.toStdString(), key.constData(), size_t(key.size()), WholeFileMode::CreateNew,
                             WholeFileLink::Replace, WholeFileAccess::OwnerOnly);
    return ReadPrivateKey(inPath);
}

QByteArray UserKey()
{
    static QMutex lock;
    static std::map<QString, QByteArray> keys; // by key file: tests move the configuration
    const QString folder = QFileInfo(CFPreferenceDomain::Application().FilePath()).absolutePath();
    const QString path = folder + QLatin1Char('/') + kKeyFileName;
    QMutexLocker locked(&lock);
    QByteArray& key = keys[path];
    if (key.isEmpty()) {
        key = ReadPrivateKey(path);
        if (key.isEmpty() && QDir().mkpath(QFileInfo(folder).absolutePath()) &&
            MakePrivateFolder(folder.toStdString()) && !QFileInfo::exists(path))
            key = MakeKey(path);
    }
    return key;
}

// The bytes the mark covers: the document without its mark, as the writer puts it after one
// reading. The writer keeps a few values the reader tidies (a CR in a text becomes LF, a date
// loses its fraction); going through the reader once makes the bytes those of the saved file.
QByteArray CoveredBytes(const CFPropertyList& inDocument)
{
    CFPropertyList::Dictionary entries = inDocument.ToDictionary();
    entries.remove(kMarkKey);
    const QByteArray written = CFPropertyListWriter::Write(CFPropertyList(entries));
    if (written.isEmpty())
        return {};
    QString error;
    const CFPropertyList reread = CFPropertyListReader::Read(written, &error);
    return error.isEmpty() ? CFPropertyListWriter::Write(reread) : QByteArray();
}

QByteArray MarkOf(const CFPropertyList& inDocument, const QByteArray& inKey)
{
    const QByteArray covered = CoveredBytes(inDocument);
    if (covered.isEmpty())
        return {};
    return QMessageAuthenticationCode::hash(covered, inKey, QCryptographicHash::Sha256).toHex();
}

} // namespace

CFPropertyList DocumentTrustMark::Marked(const CFPropertyList& inDocument)
{
    const QByteArray key = UserKey();
    if (!inDocument.IsDictionary() || key.isEmpty())
        return inDocument;
    const QByteArray mark = MarkOf(inDocument, key);
    if (mark.isEmpty())
        return inDocument;
    CFPropertyList::Dictionary entries = inDocument.ToDictionary();
    entries.insert(kMarkKey, CFPropertyList(QString::fromLatin1(mark)));
    return CFPropertyList(entries);
}

bool DocumentTrustMark::IsMarked(const CFPropertyList& inDocument)
{
    if (!inDocument.IsDictionary())
        return false;
    const CFPropertyList::Dictionary entries = inDocument.ToDictionary();
    const auto found = entries.constFind(kMarkKey);
    if (found == entries.constEnd() || !found->IsString())
        return false;
    const QByteArray key = UserKey();
    if (key.isEmpty())
        return false;
    const QByteArray mark = MarkOf(inDocument, key);
    return !mark.isEmpty() &&
           QMessageAuthenticationCode::hash(mark, key, QCryptographicHash::Sha256) ==
               QMessageAuthenticationCode::hash(found->ToString().toLatin1(), key, QCryptographicHash::Sha256);
}

bool DocumentTrustMark::MarkFile(const QString& inPath, QString* outReason)
{
    CFPropertyList document;
    if (!ReadDocumentDictionary(inPath, &document, outReason))
        return false;
    const CFPropertyList marked = Marked(document);
    if (!IsMarked(marked)) {
        *outReason = QStringLiteral("No key for marking documents could be kept in %1.")
                         .arg(QFileInfo(CFPreferenceDomain::Application().FilePath()).absolutePath());
        return false;
    }
    QString error;
    const QByteArray bytes = CFPropertyListWriter::Write(marked, &error);
    const OSErr written = bytes.isEmpty() ? OSErr(paramErr)
                                          : WriteWholeFileAtomically(inPath.toStdString(), bytes.constData(),
                                                                     size_t(bytes.size()), WholeFileMode::ExistingOnly);
    if (written != noErr) {
        *outReason = error.isEmpty() ? QStringLiteral("It could not be written (error %1).").arg(written) : error;
        return false;
    }
    return true;
}
