#include "MailingDocumentFile.h"

#include "CFPropertyListReader.h"
#include "FileErrors.h"
#include "WholeFileWrite.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace {

// The reader beside the parser, on a thread of its own. The one place documents are read with a
// second OS thread: a pure computation over the file's bytes (the owner's mark is a digest of a
// hundred megabytes for a large mailing, as long as parsing them), which the parser neither
// changes nor gives back before the reader has passed them; joined before the bytes go.
class ReaderBeside {
public:
    ReaderBeside(const DocumentBytesReader& inReader, QByteArrayView inBytes)
        : mThread([this, &inReader, inBytes] {
            try {
                inReader(inBytes, [this](qsizetype inReadTo) { Tell(inReadTo); });
            } catch (...) {
                mFailure = std::current_exception();
            }
            Tell(inBytes.size());
        })
    {
    }
    ~ReaderBeside()
    {
        if (mThread.joinable())
            mThread.join();
    }

    // How far the reader has read, once it has read the bytes before inNeeded.
    qsizetype ReadTo(qsizetype inNeeded)
    {
        qsizetype read = mReadTo.load(std::memory_order_acquire);
        while (read < inNeeded) {
            mReadTo.wait(read, std::memory_order_acquire);
            read = mReadTo.load(std::memory_order_acquire);
        }
        return read;
    }
    // Waits for the reader; what it threw is thrown here.
    void Join()
    {
        if (mThread.joinable())
            mThread.join();
        if (std::exception_ptr failure = std::exchange(mFailure, nullptr))
            std::rethrow_exception(failure);
    }

private:
    void Tell(qsizetype inReadTo)
    {
        mReadTo.store(inReadTo, std::memory_order_release);
        mReadTo.notify_all();
    }

    std::atomic<qsizetype> mReadTo{0};
    std::exception_ptr mFailure;
    std::thread mThread; // last: it starts once the rest is made
};

} // namespace

bool ReadDocumentDictionary(const QString& inPath, CFPropertyList* outDictionary, QString* outReason,
                            const DocumentBytesReader& inBeside)
{
    QByteArray bytes;
    if (const OSErr error = ReadWholeFileBytes(inPath.toStdString(), &bytes); error != noErr) {
        *outReason = QStringLiteral("It could not be read: %1.").arg(QString::fromStdString(FileErrorWords(error)));
        return false;
    }
    QString error;
    CFPropertyList value;
    if (inBeside) {
        ReaderBeside beside(inBeside, bytes);
        value = CFPropertyListReader::ReadSpending(bytes, &error,
                                                  [&beside](qsizetype inNeeded) { return beside.ReadTo(inNeeded); });
        beside.Join();
    } else {
        value = CFPropertyListReader::ReadSpending(bytes, &error);
    }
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
