// SecureRoadLoader: loads the secure road's module (SecureRoad.so, see SecureRoadModule.h) at
// its first use and keeps it for the life of the process (the Objective-C runtime and GNUstep
// cannot be unloaded). The module is looked for in the program's private modules folder
// (CFBundle::PrivateFrameworksPath: beside the program in the build tree, lib/brevanto/modules
// once installed). A module that is missing, does not load, or is of another version leaves
// the road unavailable: Entries() answers null and UnavailableText() says why; the next call
// tries again. GUI thread (the road's thread) only; never throws.
#pragma once

#include <string>

struct SecureRoadEntries;

class SecureRoadLoader {
public:
    // The module's entries, loading it first if need be; null when it cannot be loaded.
    static const SecureRoadEntries* Entries();
    // Why the module could not be loaded at the last try, as a sentence; empty once it is loaded.
    static std::string UnavailableText();
};
