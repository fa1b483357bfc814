// PopBeforeSMTP: the POP log-in some servers want before they relay (the window's
// authentication type 4, POP USER/PASS, or 5, APOP, each followed by no SMTP authentication). It
// logs in to the mail-server host with the send's user name and password at most once per "Mail
// Server Pop Period" minutes for each server and user, on the port of the resource "PopPort"
// (the field before ":"; 110 when absent). Log lines "POP authenticating...", "POP
// authentication okay." and "An error occurred during POP authentication. Please check your
// settings." ("APOP" for APOP). A failed log-in fails the message (the server would refuse to
// relay it): its result carries the POP server's reply, and the next message tries again. USER/PASS sends the password in clear.
// The send thread only (the POP client yields).
#pragma once

#include "MacTypes.h"
#include "SendAttempts.h"

#include <QString>

class CDeliveryWindow;

inline constexpr SInt16 kPopAuthentication = 4;
inline constexpr SInt16 kAPopAuthentication = 5;

// The log-in's settings as the window holds them, read once for a job or a whole run.
struct PopLogin {
    SInt16 type = 0;  // the authentication popup's value: a log-in for the two above only
    QString host;
    QString user;
    QString password;
    SInt32 periodMinutes = 0;

    static PopLogin Read(const CDeliveryWindow& window);
    // True for the two types above: the send then goes without SMTP authentication.
    static bool IsWanted(SInt16 inType) { return inType == kPopAuthentication || inType == kAPopAuthentication; }
    bool Wanted() const { return IsWanted(type); }
};

// Runs the log-in when the settings ask for it and the period has passed. True when no log-in
// was wanted, it was made within the period, or it succeeded now; false when it failed, with
// the failure's code and text ("POP authentication failed: " and the server's reply, or why the
// server could not be reached) in outFailure.
bool RunPopBeforeSMTP(const PopLogin& login, SendAttemptResult* outFailure = nullptr);

// The POP port: the "PopPort" resource's first field, else 110; tests may set their own
// (0 returns to the resource).
UInt16 PopBeforeSMTPPort();
void SetPopBeforeSMTPPort(UInt16 port);
// Forgets when each server was last logged in to (tests).
void ForgetPopBeforeSMTPLogins();
