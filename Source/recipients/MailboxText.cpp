#include "MailboxText.h"

#include "NetworkChecks.h"
#include "ScriptResultLists.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

// Where the next of one character stands after a position, for positions asked in ascending
// order: each search starts past the last one found, so a field is searched through once
// whatever number of positions is asked about.
class NextOf {
public:
    NextOf(QStringView inField, QChar inChar) : mField(inField), mChar(inChar) {}
    // The first index past inAt holding the character; the field's size when none does.
    qsizetype After(qsizetype inAt)
    {
        if (mNext <= inAt && mNext < mField.size()) {
            const qsizetype found = mField.indexOf(mChar, inAt + 1);
            mNext = found < 0 ? mField.size() : found;
        }
        return mNext;
    }

private:
    QStringView mField;
    QChar mChar;
    qsizetype mNext = -1;
};

// The address a spreadsheet's link gives, from the text after "=HYPERLINK(": its target when
// that holds an address ("mailto:" and all: a mailbox reads it), else the text it shows. Its
// arguments are separated by a comma or (in some languages) a semicolon; a file's reading may
// have taken their quotes off.
QStringView HyperlinkText(QStringView inArguments)
{
    QStringView arguments = inArguments.trimmed();
    if (arguments.endsWith(u')'))
        arguments.chop(1);
    const auto unquoted = [](QStringView inArgument) {
        QStringView argument = inArgument.trimmed();
        if (argument.size() >= 2 && argument.startsWith(u'"') && argument.endsWith(u'"'))
            argument = argument.sliced(1, argument.size() - 2);
        return argument.trimmed();
    };
    bool quoted = false;
    qsizetype split = arguments.size();
    for (qsizetype at = 0; at < arguments.size() && split == arguments.size(); ++at) {
        if (arguments[at] == u'"')
            quoted = !quoted;
        else if (!quoted && (arguments[at] == u',' || arguments[at] == u';'))
            split = at;
    }
    const QStringView target = unquoted(arguments.first(split));
    if (HoldsAtSign(target) || split == arguments.size())
        return target;
    return unquoted(arguments.sliced(split + 1));
}

// The field's parts between the separators that stand outside quotes, angle brackets,
// parentheses and names. A comma stands inside a mailbox's name written unquoted ("Doe, John
// <john@x.org>") when the part before it holds no address, and words and then a "<" come before
// the next comma. One pass over the field: the next "<" and "," are found once for all commas.
// Each part goes to inPart in order; its false ends the pass (a note is known by its first part).
template <class PartHandler>
void ForEachPart(QStringView inField, PartHandler&& inPart)
{
    NextOf angles(inField, u'<');
    NextOf commas(inField, u',');
    bool quoted = false;
    bool angled = false;
    int comment = 0;
    qsizetype start = 0;
    qsizetype lastAt = -1; // the last "@" met
    const auto commaInName = [&](qsizetype inAt) {
        if (lastAt >= start)
            return false;
        const qsizetype angle = angles.After(inAt);
        if (angle >= inField.size() || commas.After(inAt) < angle)
            return false;
        // "Doe, John <…>": a word of the name stands between the comma and the address.
        return !inField.sliced(inAt + 1, angle - inAt - 1).trimmed().isEmpty();
    };
    for (qsizetype at = 0; at < inField.size(); ++at) {
        const QChar c = inField[at];
        if (c == u'@')
            lastAt = at;
        if (c == u'"' && !angled && comment == 0)
            quoted = !quoted;
        else if (!quoted && comment == 0 && (c == u'<' || c == u'>'))
            angled = c == u'<';
        else if (!quoted && !angled && (c == u'(' || (c == u')' && comment > 0)))
            comment += c == u'(' ? 1 : -1;
        if (quoted || angled || comment > 0)
            continue;
        const bool comma = c == u',' && !commaInName(at);
        const bool colons = c == u':' && inField.sliced(at).startsWith(u":::");
        if (comma || colons || c == u';') {
            if (!inPart(inField.sliced(start, at - start)))
                return;
            at += colons ? 2 : 0;
            start = at + 1;
        }
    }
    inPart(inField.sliced(start));
}

// The name before a mailbox's address, its quotes taken off (\" standing for a quote).
QString NameOf(QStringView inText)
{
    QString name = inText.trimmed().toString();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).replace(QLatin1String("\\\""), QLatin1String("\""));
    if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        name = name.mid(1, name.size() - 2);
    // An address is never part of a name ("ann@x.org <ann@x.org>", as some programs write it).
    return HoldsAtSign(name) ? QString() : name.trimmed();
}

bool StartsWithMailto(QStringView inText) { return inText.startsWith(u"mailto:", Qt::CaseInsensitive); }

// A group's label ("Friends:" before its addresses) taken off the part.
QStringView WithoutGroupLabel(QStringView inPart)
{
    const qsizetype colon = inPart.indexOf(u':');
    const qsizetype at = inPart.indexOf(u'@');
    const qsizetype angle = inPart.indexOf(u'<');
    if (colon < 0 || (at >= 0 && at < colon) || (angle >= 0 && angle < colon) || StartsWithMailto(inPart.trimmed()))
        return inPart;
    return inPart.sliced(colon + 1);
}

// True for a field written as a group: a label and a colon before any address, ending with ";".
bool IsGroup(QStringView inField)
{
    const QStringView field = inField.trimmed();
    return field.endsWith(u';') && WithoutGroupLabel(field).size() != field.size();
}

// The address as written in a mailbox, as the send needs it: without "mailto:" (and what follows
// a "?"), without dots after it, its domain in ASCII.
QString AddressOf(QStringView inWritten)
{
    QStringView address = inWritten.trimmed();
    if (StartsWithMailto(address)) {
        address = address.sliced(7);
        const qsizetype query = address.indexOf(u'?');
        if (query >= 0)
            address = address.first(query);
    }
    while (address.endsWith(u'.'))
        address.chop(1);
    return AddressWithAsciiDomain(address.trimmed());
}

// True for an address whose local part is quoted ("john smith"@example.org): an address as
// written, though not one the send takes.
bool IsQuotedLocalAddress(QStringView inWritten)
{
    if (!inWritten.startsWith(u'"'))
        return false;
    const qsizetype close = inWritten.indexOf(u'"', 1);
    if (close < 0 || close + 1 >= inWritten.size() || inWritten[close + 1] != u'@')
        return false;
    const QStringView domain = inWritten.sliced(close + 2);
    return !domain.isEmpty() && std::none_of(domain.begin(), domain.end(), [](QChar inChar) {
        return inChar.isSpace() || inChar == u'"' || inChar == u'<' || inChar == u'>' || inChar == u'@';
    });
}

// The text a spreadsheet means by a cell written with its own marks: a leading apostrophe (the
// cell is text: "'dan@x.org"), a formula giving a text ("=\"dan@x.org\"", or "=dan@x.org" once a
// file's quotes are read) or a link ("=HYPERLINK(\"mailto:dan@x.org\",\"dan@x.org\")"). Only a
// cell whose first word is an address loses its apostrophe: "'t Hart" is a name.
QStringView SpreadsheetCellText(QStringView inField)
{
    const QStringView field = inField.trimmed();
    if (field.startsWith(u'\'')) {
        const QStringView rest = field.sliced(1);
        const qsizetype blank = std::find_if(rest.begin(), rest.end(), [](QChar c) { return c.isSpace(); }) - rest.begin();
        if (!HoldsAtSign(rest.first(blank)))
            return inField;
        return rest.endsWith(u'\'') ? rest.chopped(1) : rest;
    }
    if (!field.startsWith(u'='))
        return inField;
    static constexpr QStringView kLink = u"=HYPERLINK(";
    if (field.startsWith(kLink, Qt::CaseInsensitive))
        return HyperlinkText(field.sliced(kLink.size()));
    QStringView formula = field.sliced(1).trimmed();
    if (formula.size() >= 2 && formula.startsWith(u'"') && formula.endsWith(u'"'))
        formula = formula.sliced(1, formula.size() - 2);
    const bool word = std::none_of(formula.begin(), formula.end(), [](QChar c) { return c.isSpace() || c == u'"'; });
    return word && HoldsAtSign(formula) ? formula : inField;
}

// One part as a mailbox; none when it is other text.
std::optional<Mailbox> MailboxOf(QStringView inPart)
{
    QStringView part = inPart.trimmed();
    QString comment;
    if (part.endsWith(u')')) {
        const qsizetype open = part.lastIndexOf(u'(');
        if (open < 0)
            return std::nullopt;
        comment = NameOf(part.sliced(open + 1, part.size() - open - 2));
        part = part.first(open).trimmed();
    }
    Mailbox mailbox;
    QStringView written;
    if (part.endsWith(u'>')) {
        const qsizetype open = part.lastIndexOf(u'<');
        if (open < 0)
            return std::nullopt;
        written = part.sliced(open + 1, part.size() - open - 2).trimmed();
        mailbox.name = NameOf(part.first(open));
    } else {
        written = part;
    }
    if (mailbox.name.isEmpty())
        mailbox.name = comment;
    if (IsQuotedLocalAddress(written)) {
        mailbox.address = written.toString();
        return mailbox;
    }
    // A bare address is one word holding "@" between its two halves; anything else is text.
    const qsizetype at = written.lastIndexOf(u'@');
    const bool word = std::none_of(written.begin(), written.end(),
                                   [](QChar inChar) { return inChar.isSpace() || inChar == u'<' || inChar == u'>'; });
    if (!word || at <= 0 || at == written.size() - 1)
        return std::nullopt;
    mailbox.address = AddressOf(written);
    return mailbox;
}

// A field that is one address of ASCII letters, digits and a local part's punctuation, as nearly
// every e-mail cell of a list is, read without the walk a field of mailboxes needs: what that walk
// reads of it (no separator, bracket, quote, "mailto:", blank or trailing dot to take off; a
// leading apostrophe is a spreadsheet's mark, left to the walk). None for any other field.
std::optional<MailboxField> PlainAddressField(QStringView inField)
{
    if (inField.isEmpty() || inField.front() == u'\'' || inField.back() == u'.')
        return std::nullopt;
    qsizetype at = -1;
    for (qsizetype index = 0; index < inField.size(); ++index) {
        if (inField[index] == u'@' && at < 0)
            at = index;
        else if (!IsPlainLocalCharacter(inField[index]))
            return std::nullopt;
    }
    if (at <= 0 || at == inField.size() - 1)
        return std::nullopt;
    MailboxField field;
    field.kind = MailboxField::EKind::addresses;
    const QString address = inField.toString();
    if (IsSendableAddress(address))
        field.mailboxes.push_back({QString(), address});
    else
        field.unfit.append(address);
    return field;
}

} // namespace

MailboxField ReadMailboxField(QStringView inField)
{
    if (std::optional<MailboxField> plain = PlainAddressField(inField))
        return std::move(*plain);
    const QStringView cell = SpreadsheetCellText(inField);
    MailboxField field;
    const bool group = IsGroup(cell);
    ForEachPart(cell, [&](QStringView inPart) {
        const QStringView part = group ? WithoutGroupLabel(inPart) : inPart;
        if (part.trimmed().isEmpty())
            return true;
        const std::optional<Mailbox> mailbox = MailboxOf(part);
        if (!mailbox) {
            field.kind = MailboxField::EKind::text;
            field.mailboxes.clear();
            field.unfit.clear();
            return false;
        }
        field.kind = MailboxField::EKind::addresses;
        if (IsSendableAddress(mailbox->address))
            field.mailboxes.push_back(*mailbox);
        else
            field.unfit.append(part.trimmed().toString());
        return true;
    });
    return field;
}

QStringList MailboxParts(QStringView inField)
{
    QStringList parts;
    ForEachPart(inField, [&parts](QStringView inPart) {
        if (!inPart.trimmed().isEmpty())
            parts.append(inPart.trimmed().toString());
        return true;
    });
    return parts;
}

TypedAddressVerdict ReadTypedAddress(const QString& inField)
{
    TypedAddressVerdict verdict;
    const MailboxField read = ReadMailboxField(inField);
    if (read.kind == MailboxField::EKind::text) {
        verdict.refusal = QStringLiteral("\"%1\" is not written as an address, as in \"ann@example.org\" or \"Ann Lee "
                                         "<ann@example.org>\".")
                              .arg(inField.trimmed());
        return verdict;
    }
    if (!read.unfit.isEmpty()) {
        const QString part = read.unfit.front();
        const qsizetype open = part.lastIndexOf(u'<');
        const qsizetype close = part.lastIndexOf(u'>');
        const QString address = open >= 0 && close > open ? part.mid(open + 1, close - open - 1) : part;
        QString why;
        SendableAddress(address, &why);
        verdict.refusal = QStringLiteral("\"%1\" can not be sent to. %2").arg(part, why);
        return verdict;
    }
    verdict.mailboxes = read.mailboxes;
    QStringList addresses;
    for (const Mailbox& mailbox : read.mailboxes)
        addresses.append(mailbox.address);
    verdict.addresses = addresses.join(QStringLiteral(", "));
    return verdict;
}

void SplitWholeName(const QString& inName, QString& outFirst, QString& outLast)
{
    const QString name = inName.trimmed();
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0) {
        SplitNameAtLastBlank(name, &outFirst, &outLast);
    } else {
        outLast = name.left(comma);
        outFirst = name.mid(comma + 1);
    }
    outFirst = outFirst.trimmed();
    outLast = outLast.trimmed();
}
