// SecureRoadModule: the face of the secure road's module, SecureRoad.so (delivery/secure), the
// part of the road that runs on Pantomime, GNUstep and the Objective-C runtime. The program
// loads it at the first secure conversation or server check (SecureRoadLoader), so that none of
// those libraries is loaded while it starts. Its one exported symbol, kSecureRoadEntriesName, is
// a function that returns the table below.
//
// Both sides are built together, by the same compiler, from this tree: the table passes C++
// types (strings, functions, the session's virtual calls) across the boundary. A module of
// another version is refused; change kSecureRoadVersion whenever this face or the types it
// passes change.
//
// What the road would otherwise read from the program's own settings comes in with each call
// (SecureRoadSettings): the module reads no global of the program.
#pragma once

#include "SecureMessenger.h"

#include <string>

inline constexpr int kSecureRoadVersion = 1;
inline constexpr char kSecureRoadModuleName[] = "SecureRoad.so";
inline constexpr char kSecureRoadEntriesName[] = "BrevantoSecureRoadEntries";

// The program's settings a conversation needs, taken when it starts.
struct SecureRoadSettings {
    std::string caFile;          // the authorities certificates are verified against (SecureCAFile())
    std::string mechanismName;   // the server record's mechanism as named to the server (SecureMechanismName)
    bool hostIsAddress = false;  // the server's host is an IP literal: it goes out as no server name (SNI)
};

// A SecureMessageSession's conversations, as the module keeps them (see SecureMessenger.h).
class SecureRoadSession {
public:
    virtual ~SecureRoadSession() = default;
    virtual SecureMessageOutcome Send(const std::string& source, const SecureEnvelope& envelope) = 0;
    virtual int ConversationsOpened() const = 0;
};

struct SecureRoadEntries {
    int version;  // kSecureRoadVersion of the module's build
    // The server's time-out is at least one second (SecureTimeoutSeconds). `hooks` must outlive
    // the session; the caller deletes it, which closes its connection.
    SecureRoadSession* (*openSession)(const SecureServer& server, const SecureMessengerHooks& hooks,
                                      const SecureRoadSettings& settings);
    SecureCheckOutcome (*runServerCheck)(const SecureCheckRequest& request, const SecureCheckHooks& hooks,
                                         const SecureRoadSettings& settings);
    int (*tlsHandlesAlive)();
};

using SecureRoadEntriesFunction = const SecureRoadEntries* (*)();
