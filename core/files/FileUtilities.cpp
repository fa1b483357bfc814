/*
 * Gives the program create-or-find, name, type and creator, date, comment and whole-file helpers
 * on top of the file layer. Names come in as C strings or QStrings and are turned into UTF-8 bytes
 * before the lookup. Every create function passes through FindOrCreate, which answers an existing
 * item instead of making a new one, and the typed variants then stamp type and creator. Path-based
 * helpers first turn the path into an FSRef and then reuse the reference-based ones; reading opens
 * the file directly with POSIX calls.
 */
#include "FileUtilities.h"

#include "AppleEventHelpers.h"
#include "DescriptorIO.h"
#include "FileManager.h"
#include "FileRefUtilities.h"
#include "FileMetadata.h"
#include "MemoryBlocks.h"
#include "WholeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// QString::toStdString gives UTF-8, matching how names are stored.
std::string NameOf(const QString& name) { return name.toStdString(); }

OSErr LookUp(const FSRef& folder, std::string_view name, FSRef& item)
{
    return FSMakeFSRefUnicode(folder, name, &item);
}

// The shared shape of the create functions: an existing item answers 0 with its reference, a
// failed lookup other than "not found" answers its error, else `create` makes the item.
template <class Create>
OSErr FindOrCreate(const FSRef& folder, std::string_view name, FSRef& created, Create create)
{
    FSRef found;
    const OSErr lookup = LookUp(folder, name, found);
    if (lookup == noErr) {
        // Any existing item answers, whatever its kind: asking for a folder where a file of that
        // name exists returns the file with 0.
        created = found;
        return noErr;
    }
    if (lookup != fnfErr)
        return lookup;
    return create(folder, name, &created);
}

void StampTypeCreator(const FSRef& item, OSType creator, OSType type)
{
    SetFileType(item, type);
    // Both setter results are dropped; the caller already holds the item.
    SetFileCreator(item, creator);
}

} // namespace

bool FolderItemExists(const FSRef& folder, const char* name, FSRef& item)
{
    FSRef found;
    // A null name is looked up as an empty one.
    const OSErr err = LookUp(folder, name ? name : "", found);
    if (err == noErr)
        item = found;
    // True unless the item is reported missing: a lookup that fails in another way counts as
    // present but leaves `item` as it was.
    return err != fnfErr;
}

bool ItemExistsNamed(const FSRef& folder, const QString& name, FSRef& item)
{
    return FolderItemExists(folder, NameOf(name).c_str(), item);
}

OSErr CreateFolderNamed(const FSRef& folder, const char* name, FSRef& created)
{
    return FindOrCreate(folder, name ? name : "", created, [](const FSRef& parent, std::string_view n, FSRef* out) {
        return FSCreateDirectoryUnicode(parent, n, out);
    });
}

OSErr CreateFolderCF(const FSRef& folder, const QString& name, FSRef& created)
{
    return CreateFolderNamed(folder, NameOf(name).c_str(), created);
}

OSErr CreateFileNamed(const FSRef& folder, const char* name, FSRef& created)
{
    return FindOrCreate(folder, name ? name : "", created, [](const FSRef& parent, std::string_view n, FSRef* out) {
        const OSErr err = FSCreateFileUnicode(parent, n, out);
        // The reference is refreshed only after a successful create; an item that was found
        // already is returned as looked up.
        if (err == noErr)
            MoreFEUpdateItemFSRef(out);
        return err;
    });
}

OSErr CreateFileCF(const FSRef& folder, const QString& name, FSRef& created)
{
    const std::string bytes = NameOf(name);
    return FindOrCreate(folder, bytes, created, [](const FSRef& parent, std::string_view n, FSRef* out) {
        return FSCreateFileUnicode(parent, n, out);
    });
}

OSErr CreateFileWithTypeCreator(const FSRef& folder, const QString& name, OSType creator,
                                OSType type, FSRef& created)
{
    // An existing file also answers 0 here, so its type and creator are overwritten too.
    const OSErr err = CreateFileCF(folder, name, created);
    if (err == noErr)
        StampTypeCreator(created, creator, type);
    return err;
}

OSErr CreateFileNamedWithTypeCreator(const FSRef& folder, const char* name, OSType creator,
                                     OSType type, FSRef& created)
{
    const OSErr err = CreateFileNamed(folder, name, created);
    if (err == noErr)
        StampTypeCreator(created, creator, type);
    return err;
}

OSErr CreateFileForPath(const char* path, FSRef& created)
{
    if (!path || !*path)
        return paramErr;
    FSRef existing;
    const OSErr lookup = FSPathMakeRef(path, &existing);
    // An existing item at the path answers 0 with its reference; any failure other than not-found
    // is returned as is.
    if (lookup == noErr)
        created = existing;
    if (lookup != fnfErr)
        return lookup;
    // The path is split at its last slash after normalizing: "/tmp/notes.txt" gives folder "/tmp"
    // and name "notes.txt", while "/notes.txt" gives slash 0 and folder "/".
    const std::string full = NormalizePOSIXPath(path);
    const size_t slash = full.rfind('/');
    const std::string name = full.substr(slash + 1);
    const std::string folderPath = slash == 0 ? std::string("/") : full.substr(0, slash);
    if (name.size() > kMaxFileNameBytes)
        return bdNamErr;
    FSRef folder;
    // The folder must exist already; no intermediate folders are made.
    if (OSErr err = FSPathMakeRef(folderPath, &folder))
        return err;
    const OSErr err = FSCreateFileUnicode(folder, name, &created);
    if (err == noErr)
        MoreFEUpdateItemFSRef(&created);
    return err;
}

OSErr CreateFileForPathWithTypeCreator(const char* path, OSType creator, OSType type, FSRef& created)
{
    const OSErr err = CreateFileForPath(path, created);
    if (err == noErr)
        StampTypeCreator(created, creator, type);
    return err;
}

OSErr FSRefToPath(const FSRef& item, Str255 path)
{
    // 255 bytes hold at most 254 path bytes plus the NUL, so the length fits the Pascal length
    // byte; a longer path fails in FSRefMakePath.
    char buffer[255];
    if (OSErr err = FSRefMakePath(item, buffer, sizeof buffer))
        return err;
    const size_t length = std::strlen(buffer);
    path[0] = static_cast<unsigned char>(length);
    std::memcpy(path + 1, buffer, length);
    return noErr;
}

OSErr GetFileName(const FSRef& item, CString256& name)
{
    std::string text;
    if (OSErr err = FSGetName(item, &text))
        return err;
    name.Assign(text.c_str());
    return noErr;
}

OSErr CopyFileNameCFString(const FSRef& item, QString& name)
{
    // Cleared first, so on failure the caller gets a null QString rather than a stale name.
    name = QString();
    std::string text;
    if (OSErr err = FSGetName(item, &text))
        return err;
    name = QString::fromStdString(text);
    return noErr;
}

OSErr ConvertUnicodeName(char*& converted, const UniChar* name, UInt32 count)
{
    if (!name && count > 0)
        return paramErr;
    // count is in UTF-16 units, not bytes; a null name with count 0 gives an empty string.
    const QByteArray bytes = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), count).toUtf8();
    // One byte more for the NUL. The caller owns the block, and `converted` is set only once it is
    // filled.
    Ptr block = NewPtr(Size(bytes.size()) + 1);
    if (!block)
        return memFullErr;
    std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    block[bytes.size()] = '\0';
    converted = block;
    return noErr;
}

bool IsFile(const FSRef& item)
{
    FSItemInfo info;
    // False also when the item cannot be read.
    return FSGetItemInfo(item, &info) == noErr && !info.isDirectory;
}

bool IsFolderAliasFile(const FSRef& item)
{
    FSItemInfo info;
    // Both flags together: a symbolic link whose target is a folder.
    return FSGetItemInfo(item, &info) == noErr && info.isSymbolicLink && info.isDirectory;
}

OSErr GetFileType(const FSRef& item, OSType& type)
{
    // Passing null for the other output asks for the type alone.
    return FSGetTypeCreator(item, &type, nullptr);
}

OSErr GetFileCreator(const FSRef& item, OSType& creator)
{
    return FSGetTypeCreator(item, nullptr, &creator);
}

OSErr SetFileType(const FSRef& item, OSType type) { return FSSetTypeCreator(item, &type, nullptr); }

OSErr SetFileCreator(const FSRef& item, OSType creator)
{
    return FSSetTypeCreator(item, nullptr, &creator);
}

OSErr GetTotalLogicalSize(const FSRef& item, UInt64& size)
{
    // Zeroed first, so a failure reports size 0.
    size = 0;
    FSItemInfo info;
    if (OSErr err = FSGetItemInfo(item, &info))
        return err;
    size = info.dataLogicalSize + info.rsrcLogicalSize;
    return noErr;
}

OSErr GetContentModSeconds(const FSRef& item, UInt32& seconds)
{
    FSItemInfo info;
    if (OSErr err = FSGetItemInfo(item, &info))
        return err;
    // Only the low 32 bits of the stored date are returned.
    seconds = UInt32(info.contentModDate);
    return noErr;
}

OSErr SetFileDates(const FSRef& item, UInt32 modificationSeconds, UInt32 creationSeconds)
{
    FSItemInfo info;
    if (FSGetItemInfo(item, &info) != noErr)
        return noErr;
    // Keeps the stored date's upper 32 bits and replaces the lower ones: an old value of
    // 0x100000005 with 7 becomes 0x100000007.
    const auto withLow32 = [](int64_t old, UInt32 low) { return (old & ~int64_t(0xFFFFFFFF)) | int64_t(low); };
    FSSetCreationDate(item, withLow32(info.creationDate, creationSeconds));
    FSSetContentModDate(item, withLow32(info.contentModDate, modificationSeconds));
    return noErr;
}

OSErr RenameItem(FSRef& item, const char* name)
{
    // The same reference is passed as input and output, so on success `item` names the renamed
    // item.
    return FSRenameUnicode(item, name ? name : "", &item);
}

bool FSRefGetParent(const FSRef& item, FSRef& parent)
{
    FSRef found;
    // An empty parent reference answers false and leaves `parent` alone.
    if (FSGetParentRef(item, &found) != noErr || found.IsEmpty())
        return false;
    parent = found;
    return true;
}

OSErr GetFSSpecOfRef2(const FSRef& item, FSSpec& spec) { return GetFSSpecOfRef(&item, &spec); }

OSErr SetFinderComment(const FSRef& item, const char* text)
{
    if (!text)
        return paramErr;
    // The text is taken as UTF-8.
    return MoreFESetCommentCFString(&item, QString::fromUtf8(text), nullptr);
}

OSErr GetFinderComment(const FSRef& item, CString256& comment)
{
    Str255 answer = {0};
    const OSErr err = MoreFEGetComment(&item, answer, nullptr);
    // An empty comment or a failure leaves `comment` as it was; the error is still returned.
    if (err == noErr && answer[0] > 0)
        comment.Assign(std::string(reinterpret_cast<const char*>(answer + 1), answer[0]).c_str());
    return err;
}

OSErr WriteWholeFile(const FSRef& item, const void* bytes, size_t count)
{
    // An empty reference names nothing, so it is refused before writing.
    if (item.IsEmpty())
        return paramErr;
    return WriteWholeFileAtomically(item, bytes, count);
}

OSErr WriteWholeFileAtPath(const char* path, const void* bytes, size_t count)
{
    FSRef item;
    // A missing file is created first, in a folder that must exist.
    if (OSErr err = CreateFileForPath(path, item))
        return err;
    return WriteWholeFile(item, bytes, count);
}

std::unique_ptr<char[]> ReadWholeFile(const FSRef& item, size_t& size)
{
    size = 0;
    if (item.IsEmpty())
        return nullptr;
    const int fd = open(item.CPath(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    std::unique_ptr<char[]> bytes;
    size_t got = 0;
    // Only regular files are read. The size comes from fstat when the file is opened, so bytes
    // appended later are not read.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const size_t wanted = size_t(info.st_size);
        // At least one byte is allocated, so an empty file yields a non-null buffer with size 0,
        // which a null failure result can be told apart from.
        bytes.reset(new (std::nothrow) char[wanted ? wanted : 1]);
        if (bytes)
            ReadFully(fd, bytes.get(), wanted, &got); // short on failure: refused below
        // A short read, from an error or from a file that shrank, discards the buffer.
        if (got != wanted)
            bytes.reset();
    }
    close(fd);
    // `size` stays 0 unless the whole file was read.
    if (bytes)
        size = got;
    return bytes;
}

std::unique_ptr<char[]> ReadWholeFileAtPath(const char* path, size_t& size)
{
    size = 0;
    FSRef item;
    if (!path || FSPathMakeRef(path, &item) != noErr)
        return nullptr;
    return ReadWholeFile(item, size);
}

std::unique_ptr<char[]> ReadWholeFileFromSpec(SInt16 volume, SInt32 directoryID, ConstStr255Param name,
                                              size_t& size)
{
    // Zeroed first, so every failure path reports size 0.
    size = 0;
    FSRef item;
    if (MakeFSRefFromSpecParts(volume, directoryID, name, &item) != noErr)
        return nullptr;
    return ReadWholeFile(item, size);
}
