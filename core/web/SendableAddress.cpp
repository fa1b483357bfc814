#include "SendableAddress.h"

#include "NetworkChecks.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr bool IsAsciiLetter(char16_t inChar) { return (inChar | 0x20) >= u'a' && (inChar | 0x20) <= u'z'; }
constexpr bool IsAsciiDigit(char16_t inChar) { return inChar >= u'0' && inChar <= u'9'; }

// Looked up by code: every character of nearly every address of a list is asked about, twice.
constexpr std::array<bool, 128> kPlainLocalCharacters = [] {
    std::array<bool, 128> plain {};
    for (char16_t c = 0; c < 128; ++c)
        plain[c] = IsAsciiLetter(c) || IsAsciiDigit(c);
    for (const char16_t c : std::u16string_view(u"._%+'-"))
        plain[c] = true;
    return plain;
}();

bool IsAscii(QStringView inText)
{
    return std::all_of(inText.begin(), inText.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether the send takes an address of ASCII letters, digits and punctuation, answered without
// the address check's Unicode folding and pattern, which cost more than the rest of a line's
// import: the same rule, spelled out (a local part of letters, digits and ._%+'-; a domain of
// letters, digits, dots and hyphens ending in a dot and a top-level name of two to 63 letters,
// or "xn--" and up to 59 letters, digits and hyphens). None for any other address: the full
// check answers.
std::optional<bool> PlainAddressSendable(QStringView inAddress)
{
    const qsizetype at = inAddress.indexOf(u'@');
    if (at < 0 || !IsAscii(inAddress))
        return std::nullopt;
    const QStringView local = inAddress.first(at);
    const QStringView domain = inAddress.sliced(at + 1);
    const auto inDomain = [](QChar c) {
        return IsAsciiLetter(c.unicode()) || IsAsciiDigit(c.unicode()) || c == u'.' || c == u'-';
    };
    if (local.isEmpty() || !std::all_of(local.begin(), local.end(), IsPlainLocalCharacter) ||
        !std::all_of(domain.begin(), domain.end(), inDomain))
        return false;
    const qsizetype dot = domain.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    const QStringView top = domain.sliced(dot + 1);
    if (top.size() >= 2 && top.size() <= 63 &&
        std::all_of(top.begin(), top.end(), [](QChar c) { return IsAsciiLetter(c.unicode()); }))
        return true;
    const QStringView ace = top.sliced(std::min<qsizetype>(4, top.size()));
    return top.startsWith(u"xn--", Qt::CaseInsensitive) && !ace.isEmpty() && ace.size() <= 59 &&
           std::all_of(ace.begin(), ace.end(),
                       [](QChar c) { return IsAsciiLetter(c.unicode()) || IsAsciiDigit(c.unicode()) || c == u'-'; });
}

// What the envelope (MAIL FROM, RCPT TO) can carry without SMTPUTF8.
bool FitsEnvelope(QStringView inAddress)
{
    return std::none_of(inAddress.begin(), inAddress.end(), [](QChar c) {
        return c.unicode() <= u' ' || c.unicode() >= 0x7F || c == u'<' || c == u'>' || c == u'"' || c == u',';
    });
}

// Why the address (its domain already in ASCII) is refused.
QString RefusalOf(const QString& inAddress)
{
    if (inAddress.isEmpty())
        return QStringLiteral("The address is empty.");
    const qsizetype at = inAddress.lastIndexOf(u'@');
    if (at <= 0 || at == inAddress.size() - 1)
        return QStringLiteral("An address needs a name, \"@\" and a domain, as in \"ann@example.org\".");
    const QStringView local = QStringView(inAddress).first(at);
    const QStringView domain = QStringView(inAddress).sliced(at + 1);
    const auto odd = std::find_if(inAddress.begin(), inAddress.end(), [](QChar c) {
        return c.unicode() <= u' ' || c.unicode() == 0x7F || QStringView(u"<>\",;()[]\\:").contains(c);
    });
    if (odd != inAddress.end()) {
        const QString shown = odd->unicode() == u' '                             ? QStringLiteral("a blank")
                              : odd->unicode() < u' ' || odd->unicode() == 0x7F ? QStringLiteral("a control character")
                              : *odd == u'"'                                    ? QStringLiteral("a quotation mark")
                                                                                : QStringLiteral("\"%1\"").arg(*odd);
        return QStringLiteral("It holds %1, which an address can not hold.").arg(shown);
    }
    if (!IsAscii(local))
        return QStringLiteral("Its part before \"@\" (\"%1\") holds letters outside ASCII, which mail servers can "
                              "not be asked to deliver to.")
            .arg(local.toString());
    if (!IsAscii(domain))
        return QStringLiteral("Its domain (\"%1\") has no form a mail server can be asked for.").arg(domain.toString());
    if (!domain.contains(u'.'))
        return QStringLiteral("Its domain (\"%1\") has no top-level name, as in \"example.org\".").arg(domain.toString());
    return QStringLiteral("It is not written as an address a message can be sent to.");
}

} // namespace

bool IsPlainLocalCharacter(QChar inChar)
{
    return inChar.unicode() < 128 && kPlainLocalCharacters[inChar.unicode()];
}

QString AddressWithAsciiDomain(QStringView inAddress)
{
    QString result = inAddress.toString();
    const qsizetype at = result.lastIndexOf(u'@');
    if (at <= 0 || IsAscii(QStringView(result).sliced(at + 1)))
        return result;
    const QByteArray ace = QUrl::toAce(result.mid(at + 1));
    if (!ace.isEmpty())
        result = result.left(at + 1) + QString::fromLatin1(ace);
    return result;
}

bool IsSendableAddress(const QString& inAddress)
{
    if (const std::optional<bool> plain = PlainAddressSendable(inAddress))
        return *plain;
    return IsValidEmailAddress(inAddress) && IsAscii(inAddress) && FitsEnvelope(inAddress);
}

QString SendableAddress(const QString& inWritten, QString* outWhy)
{
    const QString address = AddressWithAsciiDomain(inWritten.trimmed());
    if (IsSendableAddress(address))
        return address;
    if (outWhy)
        *outWhy = RefusalOf(address);
    return QString();
}
