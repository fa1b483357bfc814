/*
 * On every message it is sent, the attachment deletes the objects waiting for clean-up by calling
 * CCleanupObject::DeleteAll.
 */
#include "CCleanupAttachment.h"

#include "CCleanupObject.h"

CCleanupAttachment::CCleanupAttachment()
    : LAttachment(msg_Event, true)
{
}

CCleanupAttachment::~CCleanupAttachment() = default;

void CCleanupAttachment::DoExecute(MessageT, void*) { CCleanupObject::DeleteAll(); }
