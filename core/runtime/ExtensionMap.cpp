/*
 * Builds one extension-keyed table of mapping entries and serves every lookup from it. The first
 * call to any lookup fills the table: it reads the Internet Config entries, lowering their
 * extensions, and then adds the built-in entries from kOwnMappings. Each entry is stored by value
 * in a vector, and a map keyed by extension holds its index. Lookups return pointers into that
 * vector, which stay valid because the table is never changed after it is filled.
 */
#include "ExtensionMap.h"

#include "CInternetConfig.h"
#include "TextHelpers.h"

#include <cstring>

namespace {

constexpr OSType kProgramSignature = 'KWRD';

struct OwnMapping {
    const char* extension;
    const char* MIMEType;
};

// Put after the system entries, so a system entry for the same extension has its value replaced
// here.
constexpr OwnMapping kOwnMappings[] = {
    {".eml", "message/rfc822"},
    {".dmg", "application/octet-stream"},
    {".vcf", "text/directory"},
};

std::string LowerAsciiCopy(std::string text)
{
    for (char& c : text)
        c = LowerAscii(c);
    return text;
}

} // namespace

void ExtensionMap::Table::Put(const std::string& extension, const ICMapEntry& entry)
{
    // A new key takes the index entries.size(), which is where push_back puts it. For example,
    // with 5 entries a new ".eml" gets index 5. A later ".eml" overwrites entries[5] in place, so
    // the order and the count stay the same.
    const auto [found, added] = byExtension.emplace(extension, entries.size());
    if (added)
        entries.push_back(entry);
    else
        entries[found->second] = entry;
}

const ExtensionMap::Table& ExtensionMap::Read() const
{
    // call_once makes concurrent first callers wait until the table is filled, and runs the fill
    // only once.
    std::call_once(mRead, [this] {
        CInternetConfig config(kProgramSignature);
        if (config.Start() == noErr && config.BeginMapIteration() == noErr) {
            ICMapEntry entry;
            while (config.NextMapEntry(entry))
                mTable.Put(LowerAsciiCopy(entry.extension), entry);
            config.EndMapIteration();
        }
        // Stop runs even when Start or the iteration failed; in that case the table keeps only the
        // built-in entries.
        config.Stop();
        for (const OwnMapping& own : kOwnMappings) {
            ICMapEntry entry;
            entry.extension = own.extension;
            entry.MIMEType = own.MIMEType;
            mTable.Put(own.extension, entry);
        }
    });
    return mTable;
}

const ICMapEntry* ExtensionMap::Find(std::string_view dottedLowerExtension) const
{
    const Table& table = Read();
    // The transparent std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    const auto found = table.byExtension.find(dottedLowerExtension);
    return found != table.byExtension.end() ? &table.entries[found->second] : nullptr;
}

int ExtensionMap::Count() const
{
    return int(Read().entries.size());
}

bool ExtensionMap::MIMETypeForExtension(const char* extension, CString256& mimeType) const
{
    // The extension is looked up as given, with no lowering; a null pointer looks up the empty
    // key.
    const ICMapEntry* entry = Find(extension != nullptr ? extension : "");
    if (entry == nullptr)
        return false;
    mimeType.Assign(entry->MIMEType.c_str());
    return true;
}

std::vector<FileTypeMapping> ExtensionMap::Mappings() const
{
    std::vector<FileTypeMapping> mappings;
    // One mapping per entry, in table order; the extension itself is not carried over.
    for (const ICMapEntry& entry : Read().entries) {
        FileTypeMapping& mapping = mappings.emplace_back();
        mapping.type = entry.fileType;
        mapping.creator = entry.fileCreator;
        mapping.mimeType.Assign(entry.MIMEType.c_str());
    }
    return mappings;
}

bool ExtensionMap::MapFilename(const char* fileName, OSType& creator, OSType& type) const
{
    // Only the text from the last dot onward counts, so "a.tar.gz" looks up ".gz", and a name with
    // no dot fails.
    const char* dot = fileName != nullptr ? std::strrchr(fileName, '.') : nullptr;
    const ICMapEntry* entry = dot != nullptr ? Find(LowerAsciiCopy(dot)) : nullptr;
    if (entry == nullptr)
        return false;
    creator = entry->fileCreator;
    type = entry->fileType;
    return true;
}
