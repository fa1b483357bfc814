/*
 * Turns names, addresses, subjects and file names into mail header text, and reads typed address
 * lists back into their parts. Outside text first has its control characters turned to spaces. A
 * name then stays as it is, is quoted, or becomes UTF-8 base64 encoded words. An address is
 * trimmed, rejected if it holds a blank or a delimiter, and given an ASCII domain.
 * MakeAddressHeaderForm drops the name's last character until "name <address>" fits the limit,
 * down to the bare address. Typed lists are cut into comma pieces holding "@", and each is split
 * into a name and an address, then either made into a header form or read with a validity flag.
 */
#include "HeaderForms.h"

#include "Message.h"
#include "MergeFieldValues.h"
#include "TextEncodings.h"
#include "TextHelpers.h"
#include "SendableAddress.h"

#include <cstring>

namespace {

// Any of these characters in a plain ASCII name makes NamePhrase quote it.
constexpr char kNameSpecials[] = "()<>[]:;@\\,.\"";
constexpr char kWordPrefix[] = "=?UTF-8?B?";
constexpr char kWordSuffix[] = "?=";
// 45 bytes make 60 base64 characters: with the prefix and suffix a word of 72.
constexpr size_t kNameWordBytes = 45;

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string Base64Word(const char* bytes, size_t count)
{
    std::string encoded = Base64Lines(std::string_view(bytes, count));
    // Base64Lines ends its output with a line break, which is stripped so the word stays on one
    // line.
    while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r'))
        encoded.pop_back();
    return kWordPrefix + encoded + kWordSuffix;
}

// Encoded words for the whole text, pieces of at most `pieceBytes`, joined by `separator`.
std::string EncodedWords(const std::string& text, size_t pieceBytes, const char* separator)
{
    std::string out;
    for (size_t start = 0; start < text.size();) {
        // Pieces end on a UTF-8 character boundary so no character is split between two words. For
        // example, 100 bytes of plain ASCII in 45-byte pieces give words of 45, 45 and 10 bytes.
        size_t count = CutAtCharacterBoundary(text.data() + start, text.size() - start, pieceBytes);
        if (count == 0)
            count = 1;  // a lone byte longer than a piece cannot happen; never loop forever
        if (!out.empty())
            out += separator;
        out += Base64Word(text.data() + start, count);
        start += count;
    }
    return out;
}

std::string Trimmed(const std::string& text)
{
    // Only spaces are trimmed, not tabs; a text of nothing but spaces becomes empty.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool IsPlainASCII(const std::string& text)
{
    for (unsigned char c : text) {
        // A tab and every byte above 0x7E count as not plain, so any name with UTF-8 letters is
        // encoded.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

std::string QuotedString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes are escaped, so a"b becomes "a\"b" inside its quotes.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The header form of a name already free of controls and trimmed. A name of up to
// kMaxNameBytes keeps the form it always had (its words on one line); a longer one is whole
// too, its encoded words folded one to a line, so no line grows past 78 characters.
std::string NamePhrase(const std::string& name)
{
    const bool folded = name.size() > kMaxNameBytes;
    // Text that already holds "=?" is encoded too, so a reader never takes it for an encoded word.
    if (!IsPlainASCII(name) || name.find("=?") != std::string::npos || folded)
        return EncodedWords(name, kNameWordBytes, folded ? "\r\n " : " ");
    if (name.find_first_of(kNameSpecials) != std::string::npos)
        return QuotedString(name);
    return name;
}

std::string CleanName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    return Trimmed(HeaderSafeText(bytes.constData(), size_t(bytes.size())));
}

// The name without its last character.
void DropLastCharacter(std::string& text)
{
    size_t keep = 0;
    for (size_t i = 0; i < text.size();) {
        // An invalid byte counts as one character, so the walk always advances.
        size_t width = Utf8SequenceLength(text.data() + i, text.size() - i);
        if (width == 0)
            width = 1;
        // The walk stops before the last character, so keep ends where that character starts. For
        // example, "abc" keeps "ab", and a one-character name becomes empty.
        if (i + width >= text.size())
            break;
        i += width;
        keep = i;
    }
    text.resize(keep);
}

// Every piece holding "@" of a comma-separated list. Commas inside a quoted name or inside
// angle brackets do not separate.
std::vector<std::string> TypedPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    bool bracketed = false;
    auto finish = [&] {
        // Pieces without "@", such as empty ones between commas or names alone, are dropped.
        if (piece.find('@') != std::string::npos)
            pieces.push_back(piece);
        piece.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' && !quoted && !bracketed) {
            finish();
            continue;
        }
        piece += c;
        // Inside quotes a backslash carries the next character, so an escaped quote does not end
        // the quoting.
        if (quoted && c == '\\' && i + 1 < text.size())
            piece += text[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == '<' || c == '>'))
            bracketed = c == '<';
    }
    finish();
    return pieces;
}

struct TypedAddress {
    QString name;
    QString address;
    bool valid = true;
};

// "Name <address>", "\"Name\" <address>", "<address>" or a bare address. The name loses its
// quotes (a backslash keeps the character after it); nothing but blanks may follow the ">".
TypedAddress SplitTypedAddress(const std::string& piece)
{
    TypedAddress typed;
    size_t open = std::string::npos;
    bool quoted = false;
    // The last unquoted "<" is taken as the start of the address.
    for (size_t i = 0; i < piece.size(); ++i) {
        if (quoted && piece[i] == '\\')
            ++i;
        else if (piece[i] == '"')
            quoted = !quoted;
        else if (!quoted && piece[i] == '<')
            open = i;
    }
    if (open == std::string::npos) {
        typed.address = QString::fromUtf8(piece);
        return typed;
    }
    const size_t close = piece.find('>', open);
    // A "<" with no later ">", or with anything but spaces after the ">", makes the piece invalid.
    if (close == std::string::npos || !Trimmed(piece.substr(close + 1)).empty()) {
        typed.valid = false;
        return typed;
    }
    typed.address = QString::fromUtf8(piece.substr(open + 1, close - open - 1));
    std::string name;
    quoted = false;
    // For example, "Lee, Ann" <x> yields the name Lee, Ann, with the quotes gone and the comma
    // kept.
    for (size_t i = 0; i < open; ++i) {
        if (quoted && piece[i] == '\\' && i + 1 < open)
            name += piece[++i];
        else if (piece[i] == '"')
            quoted = !quoted;
        else
            name += piece[i];
    }
    typed.name = QString::fromUtf8(name);
    return typed;
}

}  // namespace

std::string HeaderSafeText(const char* text, size_t length)
{
    // A null text gives an empty string. CR, LF and tab become spaces as well, so no value can
    // begin a header line of its own.
    std::string out(text != nullptr ? text : "", text != nullptr ? length : 0);
    for (char& c : out) {
        if (IsControl(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return out;
}

std::string UnfoldedHeader(const std::string& form)
{
    std::string out;
    out.reserve(form.size());
    for (size_t i = 0; i < form.size(); ++i) {
        // A CR LF followed by a space or tab is a fold: the CR and LF are dropped and the blank is
        // kept, so "a\r\n b" becomes "a b". A fold in the last two places is left as it is.
        if (form[i] == '\r' && i + 2 < form.size() && form[i + 1] == '\n' && (form[i + 2] == ' ' || form[i + 2] == '\t'))
            ++i;
        else
            out += form[i];
    }
    return out;
}

std::string CleanAddress(const QString& address)
{
    const QByteArray bytes = address.toUtf8();
    std::string out(bytes.constData(), size_t(bytes.size()));
    const size_t first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    out = out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
    for (unsigned char c : out) {
        // Any blank or control character inside the address, or one of < > , ; ", rejects it with
        // an empty result.
        if (c <= 0x20 || c == 0x7F || std::strchr("<>,;\"", c) != nullptr)
            return std::string();
    }
    // A domain in its own letters goes out in its ASCII form (the one address rule).
    return AddressWithAsciiDomain(QString::fromStdString(out)).toStdString();
}

std::string MakeAddressHeaderForm(const QString& name, const QString& address, size_t limit)
{
    const std::string addr = CleanAddress(address);
    // No usable address means no form at all, whatever the name.
    if (addr.empty())
        return std::string();
    std::string shown = CleanName(name);
    while (!shown.empty()) {
        const std::string phrase = NamePhrase(shown);
        // After folded words the address gets a line of its own.
        const bool folded = phrase.find('\n') != std::string::npos;
        std::string form = phrase + (folded ? "\r\n <" : " <") + addr + ">";
        // Otherwise the name's last character is dropped and the form is tried again, until it
        // fits or the name is used up.
        if (form.size() <= limit)
            return form;
        DropLastCharacter(shown);
        shown = Trimmed(shown);
    }
    // A name that never fits leaves the bare address, without angle brackets.
    return addr;
}

std::string MakeAddressDisplayForm(const QString& name, const QString& address)
{
    // This form is only for showing: controls become spaces, and there is no encoding, quoting or
    // address check.
    const QByteArray addressBytes = address.toUtf8();
    const std::string addr = Trimmed(HeaderSafeText(addressBytes.constData(), size_t(addressBytes.size())));
    const QByteArray bytes = name.toUtf8();
    const std::string shown = Trimmed(HeaderSafeText(bytes.constData(), size_t(bytes.size())));
    if (shown.empty())
        return addr;
    return shown + " <" + addr + ">";
}

std::string MakeTypedAddressPiece(const QString& name, const QString& address)
{
    const std::string addr = CleanAddress(address);
    if (addr.empty())
        return std::string();
    const QByteArray bytes = name.toUtf8();
    const std::string shown = Trimmed(HeaderSafeText(bytes.constData(), size_t(bytes.size())));
    if (shown.empty())
        return addr;
    // The name is always quoted and escaped the way SplitTypedAddress reads it back, so the piece
    // survives a round trip through a typed list.
    std::string piece = "\"";
    for (char c : shown) {
        if (c == '"' || c == '\\')
            piece += '\\';
        piece += c;
    }
    return piece + "\" <" + addr + ">";
}

bool MakeTypedAddressForms(const CText& list, std::vector<std::string>& forms, std::string& bad)
{
    // Stops at the first piece that gives no form. bad gets that piece trimmed, and forms keeps
    // the forms made before it.
    for (const std::string& piece : TypedPieces(HeaderSafeText(list))) {
        const TypedAddress typed = SplitTypedAddress(piece);
        const std::string form = typed.valid ? MakeAddressHeaderForm(typed.name, typed.address) : std::string();
        if (form.empty()) {
            bad = Trimmed(piece);
            return false;
        }
        forms.push_back(form);
    }
    return true;
}

std::vector<TypedListAddress> ReadTypedAddressList(const CText& list)
{
    std::vector<TypedListAddress> read;
    for (const std::string& piece : TypedPieces(HeaderSafeText(list))) {
        const TypedAddress typed = SplitTypedAddress(piece);
        // Every piece is kept: a valid one with its cleaned name and address, an invalid one with
        // its trimmed text as the address and the flag false.
        if (typed.valid && !MakeAddressHeaderForm(typed.name, typed.address).empty())
            read.push_back({QString::fromStdString(CleanName(typed.name)), QString::fromStdString(CleanAddress(typed.address)), true});
        else
            read.push_back({QString(), QString::fromStdString(Trimmed(piece)), false});
    }
    return read;
}

std::string MakeContentIDForm(const std::string& fileName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string id;
    for (unsigned char c : fileName) {
        // Controls, every byte above 0x7F and angle brackets become %XX in upper-case hex, so a
        // byte 0xE9 becomes %E9.
        if (IsControl(c) || c > 0x7F || c == '<' || c == '>') {
            id += '%';
            id += kHex[c >> 4];
            id += kHex[c & 0x0F];
        } else {
            id += char(c);
        }
    }
    return id;
}

std::string MakeSubjectWords(const char* text, size_t length)
{
    // The subject is always encoded, plain ASCII included, and its words are folded with CR LF
    // tab.
    return EncodedWords(HeaderSafeText(text, length), kSubjectPieceBytes, "\r\n\t");
}

void EncodeCFString(const Message& message, const MergeFieldContext& context, CText& out)
{
    out.Clear();
    const QByteArray bytes = message.subjectString.toUtf8();
    // An empty subject leaves out empty.
    if (bytes.isEmpty())
        return;
    CText text{"", Message::kTextStep};
    text.AppendBytes(bytes.constData(), long(bytes.size()));
    // Merge tags are expanded before encoding, so their values end up inside the encoded words.
    ExpandPlainMergeTags(context, text);
    const std::string words = MakeSubjectWords(text.buffer, size_t(text.length));
    out.AppendBytes(words.data(), long(words.size()));
}
