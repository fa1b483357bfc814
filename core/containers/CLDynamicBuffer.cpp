/*
 * Converts the buffer's backing-file FSSpec to an FSRef; false when there is none or the
 * conversion fails.
 */
#include "CLDynamicBuffer.h"

#include "FileManager.h"

CLDynamicBuffer::CLDynamicBuffer() = default;

CLDynamicBuffer::~CLDynamicBuffer() = default;

bool CLDynamicBuffer::GetFileRef(FSRef& ref) const
{
    FSSpec spec;
    if (!GetBufferFile(spec))
        return false;
    return FSpMakeFSRef(spec, &ref) == noErr;
}
