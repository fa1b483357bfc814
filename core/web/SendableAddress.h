// SendableAddress: the one rule for an address a message is sent to, wherever it was written:
// a column of an imported list, a field the user types in (Add Recipient, Cc, Bcc, Reply-To,
// Return Path, the sender, the preview and test addresses). A domain written in its own letters
// ("joerg@müller.example") goes out in its ASCII form ("joerg@xn--mller-kva.example"); what the
// send would refuse (a local part outside ASCII, which SMTP without SMTPUTF8 cannot carry, a
// blank, a bracket, no "@", a domain without a top-level name) is refused with its reason.
// Pure; any thread.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// The address with its domain in ASCII (IDNA); unchanged when the domain is ASCII already or
// has no ASCII form.
QString AddressWithAsciiDomain(QStringView address);
// True when the send takes the address as it stands: the address check's form
// (IsValidEmailAddress) in ASCII, with no blank, control, bracket, quote or comma.
bool IsSendableAddress(const QString& address);
// The address as it is sent (AddressWithAsciiDomain of it, blanks around taken off) when the
// send takes that; otherwise empty, with the reason in outWhy (a sentence for people to read).
QString SendableAddress(const QString& written, QString* outWhy = nullptr);
// The characters a plain address's local part holds: ASCII letters, digits and ._%+'-.
bool IsPlainLocalCharacter(QChar character);
