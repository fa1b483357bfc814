#include "MailboxText.h"

#include "NetworkChecks.h"
#include "ScriptResultLists.h"
#include "SecureMessenger.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

// True when the comma at inAt stands inside a mailbox's name written unquoted ("Doe, John
// <john@x.org>"): the part before it holds no address, and words and then a "<" come before the
// next comma.
bool CommaInName(QStringView inField, qsizetype inStart, qsizetype inAt)
{
    if (inField.sliced(inStart, inAt - inStart).contains(u'@'))
        return false;
    const QStringView rest = inField.sliced(inAt + 1);
    const qsizetype angle = rest.indexOf(u'<');
    const qsizetype comma = rest.indexOf(u',');
    // "Doe, John <…>": a word of the name stands between the comma and the address.
    return angle >= 0 && (comma < 0 || angle < comma) && !rest.first(angle).trimmed().isEmpty();
}

// The field's parts between the separators that stand outside quotes, angle brackets,
// parentheses and names.
std::vector<QStringView> Parts(QStringView inField)
{
    std::vector<QStringView> parts;
    bool quoted = false;
    bool angled = false;
    int comment = 0;
    qsizetype start = 0;
    for (qsizetype at = 0; at < inField.size(); ++at) {
        const QChar c = inField[at];
        if (c == u'"' && !angled && comment == 0)
            quoted = !quoted;
        else if (!quoted && comment == 0 && (c == u'<' || c == u'>'))
            angled = c == u'<';
        else if (!quoted && !angled && (c == u'(' || (c == u')' && comment > 0)))
            comment += c == u'(' ? 1 : -1;
        if (quoted || angled || comment > 0)
            continue;
        const bool comma = c == u',' && !CommaInName(inField, start, at);
        const bool colons = inField.sliced(at).startsWith(u":::");
        if (comma || colons || c == u';') {
            parts.push_back(inField.sliced(start, at - start));
            at += colons ? 2 : 0;
            start = at + 1;
        }
    }
    parts.push_back(inField.sliced(start));
    return parts;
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
    return name.contains(u'@') ? QString() : name.trimmed();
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
    QString result = address.trimmed().toString();
    const qsizetype at = result.lastIndexOf(u'@');
    const QString domain = result.mid(at + 1);
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](QChar inChar) { return inChar.unicode() < 0x80; });
    if (at > 0 && !ascii) {
        const QByteArray ace = QUrl::toAce(domain);
        if (!ace.isEmpty())
            result = result.left(at + 1) + QString::fromLatin1(ace);
    }
    return result;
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
    // A bare address is one word holding "@" between its two halves; anything else is text.
    const qsizetype at = written.lastIndexOf(u'@');
    const bool word = std::none_of(written.begin(), written.end(),
                                   [](QChar inChar) { return inChar.isSpace() || inChar == u'<' || inChar == u'>'; });
    if (!word || at <= 0 || at == written.size() - 1)
        return std::nullopt;
    mailbox.address = AddressOf(written);
    return mailbox;
}

} // namespace

MailboxField ReadMailboxField(QStringView inField)
{
    MailboxField field;
    const bool group = IsGroup(inField);
    for (QStringView part : Parts(inField)) {
        if (group)
            part = WithoutGroupLabel(part);
        if (part.trimmed().isEmpty())
            continue;
        const std::optional<Mailbox> mailbox = MailboxOf(part);
        if (!mailbox) {
            field.kind = MailboxField::EKind::text;
            field.mailboxes.clear();
            field.unfit.clear();
            return field;
        }
        field.kind = MailboxField::EKind::addresses;
        if (IsSendableAddress(mailbox->address))
            field.mailboxes.push_back(*mailbox);
        else
            field.unfit.append(part.trimmed().toString());
    }
    return field;
}

QStringList MailboxParts(QStringView inField)
{
    QStringList parts;
    for (const QStringView part : Parts(inField)) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed().toString());
    }
    return parts;
}

bool IsSendableAddress(const QString& inAddress)
{
    return IsValidEmailAddress(inAddress) && !SecureEnvelopeAddress(inAddress.toStdString()).empty();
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
