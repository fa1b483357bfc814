/*
 * Loads a library with dlopen and finds its functions with dlsym; the first failure, whether
 * opening, a missing function or a caller's Refuse, becomes the one reason kept in mUnavailable,
 * which later failures leave as it is.
 */
#include "SharedLibrary.h"

#include <QDebug>

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* inFileName, const char* inWhat)
    : mFileName(inFileName), mWhat(inWhat)
{
    // RTLD_NODELETE: kept for good, whatever closes it later (nothing here does).
    mHandle = dlopen(inFileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!mHandle)
        Refuse(dlerror());
}

void* SharedLibrary::Find(const char* inName)
{
    if (!Usable())
        return nullptr;
    void* found = dlsym(mHandle, inName);
    if (!found)
        Refuse("it lacks the function " + std::string(inName));
    return found;
}

void SharedLibrary::Refuse(const std::string& inReason)
{
    if (Usable())
        mUnavailable = mWhat + " " + mFileName + " cannot be used: " + inReason;
}

void SharedLibrary::Warn(const char* inTopic) const
{
    qWarning().noquote() << inTopic << QString::fromStdString(mUnavailable);
}
