// MailboxText: the addresses written in one field of a contact file as people, mail programs and
// contact exports write them, and the one rule for which of them a mailing can be sent to.
//
// A field is a list of parts separated by commas, semicolons or " ::: " (how a web-mail export
// joins a person's addresses) that stand outside quotes, angle brackets and parentheses; a comma
// in a name written unquoted before its address ("Doe, John <john@x.org>", as a quoted field
// reads once its quotes are taken off) separates nothing. Each part is one mailbox:
//   - bare: "ann@x.org", "mailto:ann@x.org", "ann@x.org (Ann Lee)" (the comment is the name);
//   - with a name: "Ann Lee <ann@x.org>", "\"Lee, Ann\" <mailto:ann@x.org>", "<ann@x.org>";
//   - in a group, when the field ends with ";" ("Friends: ann@x.org, bo@x.org;").
// Blanks around, and dots after, an address are not part of it; a domain written in its own
// letters ("bücher.example") is written as the send needs it ("xn--bcher-kva.example").
// A spreadsheet's marks around a cell are no part of it: a leading apostrophe before an address
// ("'dan@x.org"), a text formula ("=\"dan@x.org\"") and a link ("=HYPERLINK(\"mailto:dan@x.org\",
// \"Dan\")") read as the address. An address with a quoted local part ("\"john smith\"@x.org")
// is an address, though not one the send takes. One pass over the field, whatever its length.
// A field holding any other text (a note, a title: "Founder @ Beta", "old: z@x.org (unused)")
// is text, never addresses, however many "@" it holds.
//
// Sendable (IsSendableAddress, SendableAddress.h) is what the send itself takes: the one rule
// every field a user types an address in is held to as well.
//
// Pure; any thread.
#pragma once

#include "SendableAddress.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <vector>

struct Mailbox {
    QString name; // as written, its quotes taken off; empty for a bare address
    QString address;
};

struct MailboxField {
    enum class EKind {
        empty,     // nothing but blanks and separators
        addresses, // every part is a mailbox
        text       // anything else: a name, a note, a title
    };
    EKind kind = EKind::empty;
    std::vector<Mailbox> mailboxes; // the sendable ones, in order (addresses only)
    QStringList unfit;              // the addresses written that the send would refuse, as written
};

// Whether the text holds "@": asked of every field of every line, so a plain loop rather than a
// library search set up for long texts.
inline bool HoldsAtSign(QStringView inText)
{
    return std::find(inText.utf16(), inText.utf16() + inText.size(), u'@') != inText.utf16() + inText.size();
}

// What the field holds, read as a list of mailboxes.
MailboxField ReadMailboxField(QStringView inField);

// A field the user types addresses in (Add Recipient, Cc, Bcc, Reply-To, Return Path, the
// sender), read by the import's rule: its sendable addresses (domains in ASCII) joined by ", ",
// or, for the first part the send would refuse (or text that is no address), why, in a
// sentence naming it as typed.
struct TypedAddressVerdict {
    QString addresses;
    std::vector<Mailbox> mailboxes;
    QString refusal; // empty: every part is sendable
};
TypedAddressVerdict ReadTypedAddress(const QString& inField);

// The field's parts between its separators, blanks around them taken off, empty ones left out.
QStringList MailboxParts(QStringView inField);

// A whole name as first and last name: "Last, First" by its comma, else the part before the
// last blank is the first name (without a blank it is all first name). Blanks around are dropped.
void SplitWholeName(const QString& inName, QString& outFirst, QString& outLast);
