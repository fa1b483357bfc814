/*
 * Keeps a most-recent-first list of files as alias records, stored in the application's
 * preferences under a key. The constructor loads at most capacity records, the destructor writes
 * the list back, and AddItem puts a new item first and drops the oldest one beyond capacity.
 * Lookups resolve records on demand, so an entry whose item has gone stays in the list but fails
 * to resolve.
 */
#include "CFileItems.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "FileManager.h"
#include "MemoryBlocks.h"
#include "TextHelpers.h"

#include <cstring>
#include <string>

namespace {

// The lower-cased name of the item a record resolves to; false when it resolves to nothing.
bool ResolvedName(const QByteArray& record, std::string& name)
{
    if (record.isEmpty())
        return false;
    FSRef ref;
    if (ResolveAliasRecordData(record, &ref) != noErr)
        return false;
    if (FSGetName(ref, &name) != noErr)
        return false;
    for (char& c : name)
        c = LowerAscii(c);
    return true;
}

}  // namespace

CFileItems::CFileItems(const QString& key, SInt32 capacity)
    : mCapacity(capacity)
    , mKey(key)
{
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue(key);
    if (!stored.IsArray())
        return;
    for (const CFPropertyList& element : stored.ToArray()) {
        // Stored entries beyond capacity are dropped on load, and so they are also missing from
        // the next save.
        if (mItems.size() >= mCapacity)
            break;
        mItems.append(element.ToData());
    }
}

CFileItems::~CFileItems()
{
    CFPropertyList::Array array;
    for (const QByteArray& item : mItems)
        array.append(CFPropertyList(item));
    CFPreferenceDomain::Application().SetValue(mKey, CFPropertyList(array));
}

void CFileItems::AddItem(const FSRef& ref)
{
    // An item that is already present, compared by resolved reference, is not moved to the front.
    if (Contains(ref))
        return;
    const QByteArray record = NewAliasRecordData(ref);
    if (record.isEmpty() || mCapacity < 1)
        return;
    // With capacity 5 and 5 items, the list is cut to 4 before the new record goes first.
    if (mItems.size() >= mCapacity)
        mItems.resize(mCapacity - 1);
    mItems.prepend(record);
}

bool CFileItems::Contains(const FSRef& ref) const
{
    for (const QByteArray& record : mItems) {
        FSRef resolved;
        // Records that no longer resolve are skipped, not removed.
        if (record.isEmpty() || ResolveAliasRecordData(record, &resolved) != noErr)
            continue;
        if (FSCompareFSRefs(resolved, ref) == noErr)
            return true;
    }
    return false;
}

AliasHandle CFileItems::GetItemAlias(SInt32 index) const
{
    if (index < 0 || index >= Count() || mItems[index].isEmpty())
        return nullptr;
    const QByteArray& record = mItems[index];
    // The caller owns the returned handle, which holds a copy of the record's bytes.
    AliasHandle alias = NewHandle(Size(record.size()));
    if (alias == nullptr)
        return nullptr;
    std::memcpy(*alias, record.constData(), size_t(record.size()));
    return alias;
}

OSErr CFileItems::GetItemRef(SInt32 index, FSRef& out) const
{
    if (index < 0 || index >= Count())
        return paramErr;
    // An empty record reads as a missing file rather than a bad index.
    if (mItems[index].isEmpty())
        return fnfErr;
    return ResolveAliasRecordData(mItems[index], &out);
}

OSErr CFileItems::GetItemPath(SInt32 index, CString256& out) const
{
    FSRef ref;
    if (OSErr error = GetItemRef(index, ref))
        return error;
    std::string path;
    if (OSErr error = FSRefMakePath(ref, &path))
        return error;
    out.Assign(path.c_str());
    return noErr;
}

int CFileItems::CompareByName(const QByteArray& a, const QByteArray& b)
{
    std::string nameA, nameB;
    const bool hasA = ResolvedName(a, nameA);
    const bool hasB = ResolvedName(b, nameB);
    // If a is unresolvable and b resolvable, the result is 1 - 0 = 1, so a sorts after b; if both
    // are unresolvable, the result is 0.
    if (!hasA || !hasB)
        return int(hasB) - int(hasA);  // unresolvable entries last
    const int order = std::strcmp(nameA.c_str(), nameB.c_str());
    // Reduces strcmp's sign to -1, 0 or 1.
    return (order > 0) - (order < 0);
}

OSErr ResolveAliasData(AliasHandle alias, FSRef& out)
{
    if (alias == nullptr)
        return paramErr;
    return FSResolveAlias(alias, &out);
}
