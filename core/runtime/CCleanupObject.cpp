/*
 * Defers deletion. Cleanup flags an object and appends it once to gCleanupList. DeleteAll takes a
 * snapshot of the list, empties it, then deletes the snapshot in order. A destructor that runs
 * while a batch is being deleted nulls its own slot in the batch, so an object deleted by another
 * object's destructor is not deleted a second time. sDeleting keeps the batch in progress, and a
 * nested DeleteAll saves and restores the outer batch.
 */
#include "CCleanupObject.h"

#include <algorithm>
#include <vector>

CList<CCleanupObject*> gCleanupList;

namespace {
// The batch DeleteAll is working through; an object its destructors delete is nulled here.
std::vector<CCleanupObject*>* sDeleting = nullptr;
} // namespace

CCleanupObject::CCleanupObject() = default;

CCleanupObject::~CCleanupObject()
{
    // An object that never called Cleanup is not on any list, so there is nothing to remove.
    if (!mCleanupRequested)
        return;
    gCleanupList.Remove(this);
    if (sDeleting)
        std::replace(sDeleting->begin(), sDeleting->end(), this, static_cast<CCleanupObject*>(nullptr));
}

void CCleanupObject::Cleanup()
{
    if (mCleanupRequested)
        return;
    mCleanupRequested = true;
    gCleanupList.Append(this);
}

void CCleanupObject::DeleteAll()
{
    if (gCleanupList.Count() < 1)
        return;
    std::vector<CCleanupObject*> batch;
    gCleanupList.Rewind();
    while (CCleanupObject** object = gCleanupList.Next())
        batch.push_back(*object);
    // The list is emptied before anything is deleted, so a Cleanup called from one of these
    // destructors lands on a new list for the next pass.
    gCleanupList.RemoveAll();

    // The outer batch is kept so that a DeleteAll started from a destructor restores it when it
    // returns.
    std::vector<CCleanupObject*>* outer = sDeleting;
    sDeleting = &batch;
    for (CCleanupObject*& slot : batch) {
        CCleanupObject* object = slot;
        if (!object)
            continue;
        slot = nullptr;
        // With the flag cleared, the destructor skips removing the object from the list and
        // nulling its slot; the slot is already null.
        object->mCleanupRequested = false; // no longer listed anywhere
        delete object;
    }
    sDeleting = outer;
}
