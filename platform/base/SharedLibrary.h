// SharedLibrary: a library loaded by its shared-object name when it is first needed instead of
// with the program, so that start-up maps neither it nor what it brings. It stays loaded for
// the life of the process (what was made with it may outlive any one user). Its functions are
// found by name into the caller's table of calls; a library that is missing, lacks a function
// or fails a check of its user is unusable, and UnavailableText() says why in a sentence that
// names it. Users keep a LibraryCalls (below) in a function-local static, so loading runs once,
// on whichever thread asks first. Never throws.
#pragma once

#include <string>

class SharedLibrary {
public:
    // Loads `inFileName` (a shared-object name such as "libsndfile.so.1"); `inWhat` names the
    // library for users ("The sound file library").
    SharedLibrary(const char* inFileName, const char* inWhat);

    // Finds the function `inName` into `outFunction`. Once the library is unusable, nothing is
    // found (`outFunction` is left as it is) and the first missing function makes it unusable.
    template <class Function>
    SharedLibrary& Bind(Function& outFunction, const char* inName)
    {
        if (void* found = Find(inName))
            outFunction = reinterpret_cast<Function>(found);
        return *this;
    }

    // Makes the library unusable for `inReason` (a check of the loaded library failed).
    void Refuse(const std::string& inReason);
    bool Usable() const { return mUnavailable.empty(); }
    // "The sound file library libsndfile.so.1 cannot be used: <why>"; empty while usable.
    const std::string& UnavailableText() const { return mUnavailable; }
    // Says UnavailableText() on the standard error, after `inTopic` ("Sound:").
    void Warn(const char* inTopic) const;

private:
    void* Find(const char* inName);

    void* mHandle = nullptr;
    std::string mFileName;
    std::string mWhat;
    std::string mUnavailable;
};

// The table of calls of one library, loaded when it is made: `inBind(library, calls)` finds the
// calls (and may refuse the library). A library that cannot be used is said once on the
// standard error, after `inTopic`, unless that is null (the user tells the reason itself).
template <class Calls>
class LibraryCalls {
public:
    template <class BindCalls>
    LibraryCalls(const char* inFileName, const char* inWhat, const char* inTopic, BindCalls inBind)
        : mLibrary(inFileName, inWhat)
    {
        inBind(mLibrary, mCalls);
        if (inTopic && !mLibrary.Usable())
            mLibrary.Warn(inTopic);
    }

    // The calls; null when the library cannot be used.
    const Calls* Get() const { return mLibrary.Usable() ? &mCalls : nullptr; }
    const SharedLibrary& Library() const { return mLibrary; }

private:
    SharedLibrary mLibrary;
    Calls mCalls {};
};
