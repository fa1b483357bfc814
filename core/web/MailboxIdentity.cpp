#include "MailboxIdentity.h"

#include "SendableAddress.h"

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr bool IsAsciiCapital(char16_t inChar) { return inChar >= u'A' && inChar <= u'Z'; }

// Blanks as the send trims them (QString::trimmed).
bool IsBlankAtEnd(QChar inChar) { return inChar.isSpace(); }

// An address whose domain ends in a dot names the same mailbox without it (the root of the
// name system); one dot only, after the "@".
QStringView WithoutFinalDot(QStringView inAddress)
{
    const qsizetype at = inAddress.lastIndexOf(u'@');
    if (at >= 0 && inAddress.size() > at + 2 && inAddress.endsWith(u'.'))
        return inAddress.chopped(1);
    return inAddress;
}

} // namespace

bool IsPlainMailboxText(QStringView inAddress)
{
    if (inAddress.isEmpty())
        return true;
    if (IsBlankAtEnd(inAddress.front()) || IsBlankAtEnd(inAddress.back()) || inAddress.back() == u'.')
        return false;
    return std::all_of(inAddress.begin(), inAddress.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool IsPlainMailboxBytes(const char* inBytes, size_t inLength)
{
    if (inLength == 0)
        return true;
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (blank(inBytes[0]) || blank(inBytes[inLength - 1]) || inBytes[inLength - 1] == '.')
        return false;
    // Eight bytes at a time: an import asks this of every address, more than once.
    std::uint64_t bits = 0;
    size_t at = 0;
    for (; at + sizeof bits <= inLength; at += sizeof bits) {
        std::uint64_t word;
        std::memcpy(&word, inBytes + at, sizeof word);
        bits |= word;
    }
    for (; at < inLength; ++at)
        bits |= static_cast<unsigned char>(inBytes[at]);
    return (bits & 0x8080808080808080ull) == 0;
}

QString MailboxIdentity(QStringView inAddress)
{
    if (IsPlainMailboxText(inAddress)) {
        QString identity = inAddress.toString();
        for (QChar& c : identity) {
            if (IsAsciiCapital(c.unicode()))
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        return identity;
    }
    // The send's own conversion: a domain with no ASCII form comes back as written. A final
    // dot is taken off after it: an ideographic or fullwidth full stop becomes one.
    QString identity = AddressWithAsciiDomain(inAddress.trimmed());
    identity.truncate(WithoutFinalDot(identity).size());
    return identity.toLower().toCaseFolded();
}

bool IsSameMailbox(QStringView inOne, QStringView inOther)
{
    if (IsPlainMailboxText(inOne) && IsPlainMailboxText(inOther))
        return inOne.compare(inOther, Qt::CaseInsensitive) == 0;
    return MailboxIdentity(inOne) == MailboxIdentity(inOther);
}

QStringList MailboxDomainForms(QStringView inAddress)
{
    QStringList forms{inAddress.toString()};
    const QStringView address = inAddress.trimmed();
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0)
        return forms;
    const QString ascii = WithoutFinalDot(AddressWithAsciiDomain(address)).toString();
    const QStringView asciiDomain = QStringView(ascii).sliced(at + 1);
    // The domain in its own letters, whichever top-level name it has (none when it has no ASCII
    // form to read back).
    const bool isAscii = std::all_of(asciiDomain.begin(), asciiDomain.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString own = isAscii ? QUrl::fromAce(asciiDomain.toLatin1(), QUrl::IgnoreIDNWhitelist) : QString();
    // Patterns ignore letter case: a form that differs only in it adds nothing to try.
    for (const QString& form : {ascii, own.isEmpty() ? QString() : ascii.left(at + 1) + own}) {
        if (!form.isEmpty() && !forms.contains(form, Qt::CaseInsensitive))
            forms.append(form);
    }
    return forms;
}

MailboxSet::MailboxSet(const QStringList& inAddresses)
{
    mIdentities.reserve(inAddresses.size());
    for (const QString& address : inAddresses) {
        QString identity = MailboxIdentity(address);
        if (!identity.isEmpty())
            mIdentities.insert(std::move(identity));
    }
}

bool MailboxSet::Contains(QStringView inAddress) const
{
    return !mIdentities.isEmpty() && mIdentities.contains(MailboxIdentity(inAddress));
}
