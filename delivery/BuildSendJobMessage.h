// The per-recipient message build: a Message becomes its outgoing mail message — addresses,
// header texts, Message-ID, Date, and the MIME structure of body, plain-text alternative and
// attachment parts — and the Message-ID maker it uses.
//
// Structure (A the plain-text alternative, B the body; an empty text makes no part):
//   no attachments, no A: one part, B with its type and charset (no body when B is empty);
//   no attachments, A: multipart/alternative of A then B;
//   attachments: multipart/related (disposition 3) or multipart/mixed (1, 2) of B — or of a
//   multipart/alternative part holding A and B — then the attachment parts in order.
// Text parts are made CR LF first; "Encode QP" on makes them base64, off leaves them "8bit"
// unless a line is longer than 998 octets (then base64). A whole message source
// ("message/rfc822") keeps its own Content-Type (text/plain when it has none) and
// Content-Transfer-Encoding; only its header lines are unfolded.
//
// Runs on the send thread (or the GUI thread for preview and export); reads the environment's
// simulate flag, MessageBuildSources, and the preferences unless the settings hold them. Fails
// only for a Message whose attachment could not be added: then the mail message carries that
// error and nothing else.
#pragma once

#include "CText.h"
#include "MacTypes.h"

#include <QString>

#include <optional>
#include <string>

class CDeliveryWindow;
class CMailMessage;
struct Message;

// "<" + 32 hex digits + "@" + the last two labels of the host (the whole host when it has
// fewer) + ">". Characters a domain cannot hold are dropped; an empty host gives "localhost".
void MakeMessageID(CText& out, const CText& host);

// The preferences a build follows: where a simulated message goes, the optional headers and the
// text parts' encoding.
struct MessageBuildPreferences {
    bool simulateToSelf = false;     // "Simulate To Self"
    bool includeBCCHeader = false;   // "Include BCC Header": the sender in Bcc
    bool includeMDNHeader = false;   // "Include MDN Header"
    bool includeXMailerHeader = true;
    std::string xMailerText;         // header-safe: "XMailer Header", else the program's own
    bool encodeQP = true;            // "Encode QP": text parts in base64

    static MessageBuildPreferences Read();
};

// What the build takes from the mailing window besides the Message: the character set's name
// (empty: UTF-8) and the priority as an X-Priority value (0: no header), and the preferences.
// A run reads them once, when it starts, so every message of a mailing is built alike; settings
// made without preferences have each build read them (a single build: a test, a preview).
struct MessageBuildSettings {
    QString charsetName;
    SInt32 priority = 0;
    std::optional<MessageBuildPreferences> preferences = std::nullopt;

    // The window's charset and priority and the preferences, as they are now.
    static MessageBuildSettings Read(const CDeliveryWindow& window);
};

// Fills `mail` from the Message; false (with mail.buildError and its text) when the Message
// carries an attachment failure.
bool BuildSendJobMessage(const MessageBuildSettings& settings, const Message& message, CMailMessage& mail);
