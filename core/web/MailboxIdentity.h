// MailboxIdentity: which addresses name one mailbox. Every place that holds two addresses to be
// one person (the blacklist, the duplicates found or left out, the ticks kept across imports,
// the recipients unflagged from a log) compares identities made here, never the texts as
// written: "joerg@müller.example", "JOERG@MÜLLER.EXAMPLE" and "joerg@xn--mller-kva.example" are
// one mailbox, as the send mails them at one address.
//
// The identity is the address as the send makes it (AddressWithAsciiDomain: the domain in its
// ASCII form, which also reads fullwidth and ideographic dots, decomposed letters and capitals
// outside ASCII), blanks around it and a final dot of its domain taken off, its letters made
// small (ASCII, and the rest by Unicode's lower case and case folding). A domain with no ASCII
// form keeps its letters, made small: two addresses that were equal letter case aside stay
// equal. The identity is for comparing and hashing only; what the user sees is the address as
// written. Pure; any thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// The identity of the mailbox the address names (empty for an empty or blank address).
QString MailboxIdentity(QStringView address);
// True when the two addresses name one mailbox.
bool IsSameMailbox(QStringView one, QStringView other);
// True when the address is its own identity but for ASCII capitals: ASCII, no blank at either
// end, no dot at its end. Such an address compares letter case aside (ASCII) without an
// identity being made: nearly every address of a list is one, and asking is cheap.
bool IsPlainMailboxText(QStringView address);
// The same for an address's UTF-8 bytes.
bool IsPlainMailboxBytes(const char* bytes, size_t length);

// The address in each form its domain is written in, each once (letter case aside): as written,
// then (blanks around and a final dot taken off) with the domain in its ASCII form and in its
// own letters. A pattern meant for one mailbox is tried against each.
QStringList MailboxDomainForms(QStringView address);

// Addresses held for looking up mailboxes: each address's identity is made once, so asking
// whether a list of any length holds an address costs one identity and one hash.
class MailboxSet {
public:
    MailboxSet() = default;
    explicit MailboxSet(const QStringList& addresses);

    bool IsEmpty() const { return mIdentities.isEmpty(); }
    bool Contains(QStringView address) const;

private:
    QSet<QString> mIdentities;
};
