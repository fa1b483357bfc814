#include "DocumentTrustMark.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "DescriptorIO.h"
#include "MailingDocumentFile.h"
#include "PrivateFolder.h"
#include "SharedLibrary.h"
#include "WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <gnutls/crypto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString kMarkKey = QStringLiteral("OwnerMark");
const QString kKeyFileName = QStringLiteral("DocumentMarkKey");
constexpr int kKeyBytes = 32;
// A setting beside the key, kept when the key file goes: this user had a key, so a missing one
// was lost (and their documents look received), not yet made.
const QString kKeyKeptSetting = QStringLiteral("Document Mark Key Kept");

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

QString KeyFilePath()
{
    return QFileInfo(CFPreferenceDomain::Application().FilePath()).absolutePath() + QLatin1Char('/') + kKeyFileName;
}

// What is wrong with the key file at inPath, with what to do; empty when it is sound or missing.
QString KeyFileTrouble(const QString& inPath)
{
    // Nothing here asks for a document to be saved or marked: the sheet may show one received.
    const QString remake = QStringLiteral(" Brevanto then makes a new key when you next save; the documents marked "
                                          "with the old one open as received, and ask before they send.");
    const QString key = QStringLiteral("The key that marks the documents you save as yours, %1, ").arg(inPath);
    struct stat info {};
    if (::lstat(QFile::encodeName(inPath).constData(), &info) != 0)
        return errno == ENOENT ? QString()
                               : key + QStringLiteral("cannot be examined (%1).").arg(QString::fromLocal8Bit(strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return key + QStringLiteral("is a symbolic link: it must be a file of its own, readable only by you. "
                                    "Remove the link.") + remake;
    if (!S_ISREG(info.st_mode))
        return key + QStringLiteral("is not a file. Move it aside.") + remake;
    if (info.st_uid != ::geteuid())
        return key + QStringLiteral("belongs to another user, who could mark documents as yours. Move it aside "
                                    "(as its owner or the administrator).") + remake;
    if ((info.st_mode & 0077) != 0)
        return key + QStringLiteral("can be read by other users (mode %1), who could mark documents as yours. If no "
                                    "one else can have read it, make it yours alone: chmod 600 \"%2\". Otherwise "
                                    "remove it.")
                         .arg(QString::number(info.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0')), inPath) + remake;
    if (info.st_size != kKeyBytes)
        return key + QStringLiteral("is damaged: it holds %1 bytes instead of %2. Remove it.").arg(info.st_size).arg(kKeyBytes)
            + remake;
    if (::access(QFile::encodeName(inPath).constData(), R_OK) != 0)
        return key + QStringLiteral("cannot be read (%1). Make it readable by you alone: chmod 600 \"%2\".")
                         .arg(QString::fromLocal8Bit(strerror(errno)), inPath);
    return {};
}

// Remembers, once, that this configuration has held a key (made now, or by an earlier version).
void RememberKeyKept()
{
    const CFPreferenceDomain settings = CFPreferenceDomain::Application();
    if (!settings.CopyValue(kKeyKeptSetting).ToBool())
        settings.SetValue(kKeyKeptSetting, CFPropertyList(true));
}

bool KeyWasKept() { return CFPreferenceDomain::Application().CopyValue(kKeyKeptSetting).ToBool(); }

// This user's key; made now when there is none and inMake says so.
QByteArray UserKey(bool inMake = true)
{
    static QMutex lock;
    static std::map<QString, QByteArray> keys; // by key file: tests move the configuration
    const QString path = KeyFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    QMutexLocker locked(&lock);
    QByteArray& key = keys[path];
    if (key.isEmpty()) {
        key = ReadPrivateKey(path);
        if (inMake && key.isEmpty() &&
            MakePrivateFolders(QFile::encodeName(QFileInfo(folder).absolutePath()).toStdString(),
                               QFile::encodeName(folder).toStdString()) &&
            !QFileInfo::exists(path))
            key = MakeKey(path);
        if (!key.isEmpty())
            RememberKeyKept();
    }
    return key;
}

// Where the mark's value stands in a document's bytes: after the key as the writer puts it in the
// top-level dictionary (one tab in; deeper keys have more, and text never holds a bare '<').
struct MarkSpan {
    qsizetype start = -1;
    qsizetype end = -1;
    bool Found() const { return start >= 0; }
};

// Where the last of the texts stands in the bytes; null when none does. Looked for from the end,
// a window at a time, each window reaching into the one after it by a text's length less one.
const char* FindLast(QByteArrayView inBytes, QByteArrayView inText)
{
    constexpr qsizetype kWindow = 64 << 10;
    for (qsizetype end = inBytes.size(); end >= inText.size();) {
        const qsizetype start = std::max<qsizetype>(0, end - kWindow);
        const char* last = nullptr;
        // glibc's search runs through a large document several times faster than Qt's.
        for (const char* from = inBytes.data() + start;;) {
            const void* found = memmem(from, size_t(inBytes.data() + end - from), inText.data(), size_t(inText.size()));
            if (!found)
                break;
            last = static_cast<const char*>(found);
            from = last + 1;
        }
        if (last || start == 0)
            return last;
        end = start + inText.size() - 1;
    }
    return nullptr;
}

// The mark's entry is a key of the top-level dictionary, where the writer leaves it once. It is
// looked for from the end: its key sorts after the recipients', the bulk of a large mailing, which
// the digest is then taken of at once instead of after a search through them all; and of two
// entries hand-made in a file, the later one is the one the parser keeps.
MarkSpan FindMark(QByteArrayView inBytes)
{
    static constexpr QByteArrayView kEntry = "\n\t<key>OwnerMark</key>\n\t<string>";
    static constexpr QByteArrayView kEnd = "</string>";
    constexpr qsizetype kLongestValue = 128;
    const char* entry = FindLast(inBytes, kEntry);
    if (!entry)
        return {};
    const qsizetype start = entry - inBytes.data() + kEntry.size();
    const qsizetype end = inBytes.sliced(start, std::min(kLongestValue, inBytes.size() - start)).indexOf(kEnd);
    return end < 0 ? MarkSpan() : MarkSpan{start, start + end};
}

// A mark of this version: its form's prefix and the digest of every byte but the mark's value.
constexpr QByteArrayView kMarkPrefix = "v2:";
constexpr qsizetype kDigestBytes = 32;
constexpr qsizetype kMarkSize = kMarkPrefix.size() + 2 * kDigestBytes;

// Hashed a few megabytes at a time, telling inReadTo (when given) how far it has read.
constexpr qsizetype kHashStep = 4 << 20;

// The TLS library's keyed hashing, loaded at the first mark taken rather than with the program
// (it brings Nettle, GMP, p11-kit and five more libraries with it).
struct HmacCalls {
    decltype(&gnutls_hmac_init) init;
    decltype(&gnutls_hmac) add;
    decltype(&gnutls_hmac_deinit) deinit;
};

// The calls, or null (said once on the standard error) when the library cannot be used.
const HmacCalls* Hmac()
{
    static const LibraryCalls<HmacCalls> hmac(BREVANTO_GNUTLS_SONAME, "The TLS library", "Document mark:",
                                              [](SharedLibrary& l, HmacCalls& c) {
                                                  l.Bind(c.init, "gnutls_hmac_init").Bind(c.add, "gnutls_hmac");
                                                  l.Bind(c.deinit, "gnutls_hmac_deinit");
                                              });
    return hmac.Get();
}

// The keyed digest of bytes given in pieces, and the mark made of it.
class MarkDigest {
public:
    explicit MarkDigest(const QByteArray& inKey)
        : mCalls(Hmac())
    {
        if (mCalls && mCalls->init(&mDigest, GNUTLS_MAC_SHA256, inKey.constData(), size_t(inKey.size())) < 0)
            mDigest = nullptr;
    }
    MarkDigest(const MarkDigest&) = delete;
    MarkDigest& operator=(const MarkDigest&) = delete;
    ~MarkDigest()
    {
        if (mDigest)
            mCalls->deinit(mDigest, nullptr);
    }

    void Add(QByteArrayView inBytes)
    {
        if (mDigest && !inBytes.isEmpty() && mCalls->add(mDigest, inBytes.data(), size_t(inBytes.size())) < 0)
            mFailed = true;
    }
    // The mark of every byte added; empty when the digest could not be taken.
    QByteArray Mark()
    {
        if (!mDigest)
            return {};
        QByteArray result(kDigestBytes, '\0');
        mCalls->deinit(mDigest, result.data());
        mDigest = nullptr;
        return mFailed ? QByteArray() : kMarkPrefix.toByteArray() + result.toHex();
    }

private:
    const HmacCalls* mCalls;
    gnutls_hmac_hd_t mDigest = nullptr;
    bool mFailed = false;
};

QByteArray FileMark(QByteArrayView inBytes, const MarkSpan& inSpan, const QByteArray& inKey,
                    const std::function<void(qsizetype)>& inReadTo = {})
{
    MarkDigest digest(inKey);
    const auto hash = [&](qsizetype inFrom, qsizetype inTo) {
        for (qsizetype at = inFrom; at < inTo; at += kHashStep) {
            const qsizetype step = std::min(kHashStep, inTo - at);
            digest.Add(inBytes.sliced(at, step));
            if (inReadTo)
                inReadTo(at + step);
        }
    };
    hash(0, inSpan.start);
    hash(inSpan.end, inBytes.size());
    return digest.Mark();
}

// Compares in a time that does not depend on where the texts differ.
bool SameMark(QByteArrayView inOne, QByteArrayView inOther)
{
    if (inOne.size() != inOther.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype at = 0; at < inOne.size(); ++at)
        difference |= static_cast<unsigned char>(inOne[at] ^ inOther[at]);
    return difference == 0;
}

// The writer's bytes of the document with a placeholder mark, then the digest in its place.
QByteArray WriteMarked(const CFPropertyList& inDocument, const QByteArray& inKey, QString* outError)
{
    CFPropertyList::Dictionary entries = inDocument.ToDictionary();
    entries.insert(kMarkKey, CFPropertyList(QString(kMarkSize, QLatin1Char('0'))));
    QByteArray bytes = CFPropertyListWriter::Write(CFPropertyList(entries), outError);
    const MarkSpan span = FindMark(bytes);
    const QByteArray mark = span.Found() ? FileMark(bytes, span, inKey) : QByteArray();
    if (mark.isEmpty() || mark.size() != span.end - span.start)
        return bytes.isEmpty() ? bytes : CFPropertyListWriter::Write(inDocument, outError);
    std::memcpy(bytes.data() + span.start, mark.constData(), size_t(mark.size()));
    return bytes;
}

// Earlier marks covered the document without its mark as the writer puts it after one reading.
// Checking one writes the document twice and reads it once; saving replaces it with a mark of
// this version.
QByteArray EarlierCoveredBytes(const CFPropertyList& inDocument)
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

bool HoldsEarlierMark(const CFPropertyList& inDocument)
{
    const CFPropertyList mark = inDocument.Value(kMarkKey);
    const QByteArray key = UserKey();
    if (!mark.IsString() || key.isEmpty())
        return false;
    const QByteArray covered = EarlierCoveredBytes(inDocument);
    return !covered.isEmpty() &&
           SameMark(QMessageAuthenticationCode::hash(covered, key, QCryptographicHash::Sha256).toHex(),
                    mark.ToString().toLatin1());
}

// A document written straight into a file descriptor as the writer makes it. With a key, the
// mark's entry holds a placeholder while the digest of every byte around it is taken beside the
// writing; PutMark then writes the mark over the placeholder.
class DocumentFileSink : public CFPropertyListSink {
public:
    DocumentFileSink(int inFd, const QByteArray& inKey) : mFd(inFd), mWriteBehind(inFd)
    {
        if (!inKey.isEmpty())
            mDigest.emplace(inKey);
    }

    bool Take(QByteArrayView inPiece) override
    {
        if (mDigest) {
            const qsizetype from = mOffset;
            const qsizetype to = mOffset + inPiece.size();
            const qsizetype spanStart = mSpan.Found() ? mSpan.start : to;
            const qsizetype spanEnd = mSpan.Found() ? mSpan.end : to;
            if (from < spanStart)
                mDigest->Add(inPiece.first(std::min(to, spanStart) - from));
            if (to > spanEnd)
                mDigest->Add(inPiece.sliced(std::max(from, spanEnd) - from));
        }
        mOffset += inPiece.size();
        mError = WriteFully(mFd, inPiece.data(), size_t(inPiece.size()));
        if (mError == 0)
            mWriteBehind.WrittenTo(mOffset);
        return mError == 0;
    }
    QString LocatedKey() const override { return mDigest ? kMarkKey : QString(); }
    void Located(qsizetype inStart, qsizetype inEnd) override { mSpan = {inStart, inEnd}; }

    // The digest in the place kept for it: 0, or the errno of the failed write; kNoMark when no
    // mark could be made for that place.
    static constexpr int kNoMark = -1;
    int PutMark()
    {
        const QByteArray mark = mDigest ? mDigest->Mark() : QByteArray();
        if (mark.isEmpty() || mark.size() != mSpan.end - mSpan.start)
            return kNoMark;
        if (::pwrite(mFd, mark.constData(), size_t(mark.size()), off_t(mSpan.start)) != mark.size())
            return errno ? errno : EIO;
        return 0;
    }
    int Error() const { return mError; }

private:
    const int mFd;
    WriteBehind mWriteBehind;
    std::optional<MarkDigest> mDigest;
    MarkSpan mSpan;
    qsizetype mOffset = 0;
    int mError = 0;
};

// Writes the document into a new file's descriptor: 0, or the errno of the failure (EINVAL for a
// document that cannot be written, its reason in outError), or DocumentFileSink::kNoMark.
int FillDocumentFile(int inFd, const CFPropertyList& inDocument, const QByteArray& inKey,
                     const CFPropertyListStreamedData& inStreamed, QString* outError)
{
    CFPropertyList::Dictionary entries;
    if (!inKey.isEmpty()) {
        entries = inDocument.ToDictionary();
        entries.insert(kMarkKey, CFPropertyList(QString(kMarkSize, QLatin1Char('0'))));
    }
    DocumentFileSink sink(inFd, inKey);
    QString error;
    if (!CFPropertyListWriter::Write(inKey.isEmpty() ? inDocument : CFPropertyList(entries), sink, &error,
                                     inStreamed)) {
        if (outError)
            *outError = error;
        return sink.Error() ? sink.Error() : EINVAL;
    }
    return inKey.isEmpty() ? 0 : sink.PutMark();
}

} // namespace

QByteArray DocumentTrustMark::Write(const CFPropertyList& inDocument, QString* outError)
{
    const QByteArray key = inDocument.IsDictionary() ? UserKey() : QByteArray();
    return key.isEmpty() ? CFPropertyListWriter::Write(inDocument, outError) : WriteMarked(inDocument, key, outError);
}

// The key is only looked for: without one no document can carry this user's mark.
DocumentTrustMark::Check::Check()
    : mKey(UserKey(false))
{
}

void DocumentTrustMark::Check::Read(QByteArrayView inFileBytes, const std::function<void(qsizetype)>& inReadTo)
{
    const auto readAll = qScopeGuard([&] {
        if (inReadTo)
            inReadTo(inFileBytes.size());
    });
    const MarkSpan span = FindMark(inFileBytes);
    if (!span.Found())
        return;
    mCarriesMark = true;
    // Kept aside: once the hashing has told the last of its progress, the bytes may be given back.
    const QByteArray mark = inFileBytes.sliced(span.start, span.end - span.start).toByteArray();
    if (!mark.startsWith(kMarkPrefix)) {
        mFound = mark.size() == 2 * kDigestBytes ? Found::earlierMark : Found::nothing;
        return;
    }
    if (!mKey.isEmpty() && SameMark(FileMark(inFileBytes, span, mKey, inReadTo), mark))
        mFound = Found::matchingMark;
}

bool DocumentTrustMark::Check::Holds(const CFPropertyList& inParsed) const
{
    return mFound == Found::matchingMark || (mFound == Found::earlierMark && HoldsEarlierMark(inParsed));
}

OSErr DocumentTrustMark::WriteFile(const CFPropertyList& inDocument, const QString& inPath, WholeFileMode inMode,
                                    bool inMark, QString* outError, const CFPropertyListStreamedData& inStreamed)
{
    const QByteArray key = inMark && inDocument.IsDictionary() ? UserKey() : QByteArray();
    QString error;
    const OSErr result = WriteWholeFileAtomically(
        inPath.toStdString(),
        [&](int inFd) {
            const int failure = FillDocumentFile(inFd, inDocument, key, inStreamed, &error);
            if (failure != DocumentFileSink::kNoMark)
                return failure;
            // No mark could be made: the document goes out unmarked, as without a key.
            if (::ftruncate(inFd, 0) != 0 || ::lseek(inFd, 0, SEEK_SET) != 0)
                return errno;
            return FillDocumentFile(inFd, inDocument, QByteArray(), inStreamed, &error);
        },
        inMode);
    if (outError)
        *outError = error;
    return result;
}

QString DocumentTrustMark::KeyTrouble(bool inMarkedDocument)
{
    const QString path = KeyFilePath();
    if (const QString trouble = KeyFileTrouble(path); !trouble.isEmpty())
        return trouble;
    // A key never made is no trouble: that user has no documents of their own yet.
    if (!inMarkedDocument || QFileInfo::exists(path) || !KeyWasKept())
        return {};
    return QStringLiteral("The key that marks the documents you save as yours, %1, is missing, so the documents you "
                          "saved with it open as if they came from someone else: each shows what it would send and "
                          "asks before it sends. A new key is made when you next save.")
        .arg(path);
}

QString DocumentTrustMark::KeyTroubleToTell(bool inMarkedDocument)
{
    static QMutex lock;
    static QSet<QString> told;
    const QString trouble = KeyTrouble(inMarkedDocument);
    QMutexLocker locked(&lock);
    if (trouble.isEmpty() || told.contains(trouble))
        return {};
    told.insert(trouble);
    return trouble;
}

bool DocumentTrustMark::MarkFile(const QString& inPath, QString* outReason)
{
    CFPropertyList document;
    if (!ReadDocumentDictionary(inPath, &document, outReason))
        return false;
    const QByteArray key = UserKey();
    if (key.isEmpty()) {
        const QString trouble = KeyTrouble(false);
        *outReason = !trouble.isEmpty() ? trouble
                                        : QStringLiteral("No key for marking documents could be kept in %1: the "
                                                         "folder cannot be made or is not yours alone.")
                                              .arg(QFileInfo(KeyFilePath()).absolutePath());
        return false;
    }
    QString error;
    const OSErr written = WriteFile(document, inPath, WholeFileMode::ExistingOnly, true, &error);
    if (written != noErr) {
        *outReason = error.isEmpty() ? QStringLiteral("It could not be written (error %1).").arg(written) : error;
        return false;
    }
    return true;
}
