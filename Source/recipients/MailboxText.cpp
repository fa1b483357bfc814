#include "MailboxText.h"

#include "ScriptResultLists.h"

namespace {

// True when the comma at inAt stands inside a mailbox's name written unquoted ("Doe, John
// <john@x.org>", as a quoted field reads once its quotes are taken off): the part before it holds
// no address, and a "<" comes before the next comma.
bool CommaInName(QStringView inField, qsizetype inStart, qsizetype inAt)
{
    if (inField.sliced(inStart, inAt - inStart).contains(u'@'))
        return false;
    const QStringView rest = inField.sliced(inAt + 1);
    const qsizetype angle = rest.indexOf(u'<');
    const qsizetype comma = rest.indexOf(u',');
    return angle >= 0 && (comma < 0 || angle < comma);
}

// The field's parts between the separators that stand outside quotes, angle brackets and names.
std::vector<QStringView> Parts(QStringView inField)
{
    std::vector<QStringView> parts;
    bool quoted = false;
    bool angled = false;
    qsizetype start = 0;
    for (qsizetype at = 0; at < inField.size(); ++at) {
        const QChar c = inField[at];
        if (c == u'"' && !angled)
            quoted = !quoted;
        else if (!quoted && (c == u'<' || c == u'>'))
            angled = c == u'<';
        if (quoted || angled)
            continue;
        const bool comma = c == u',' && !CommaInName(inField, start, at);
        const bool colons = inField.sliced(at).startsWith(u":::");
        if (comma || colons) {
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
    return name.trimmed();
}

} // namespace

std::vector<Mailbox> MailboxesIn(QStringView inField)
{
    std::vector<Mailbox> mailboxes;
    for (const QStringView part : Parts(inField)) {
        if (!part.contains(u'@'))
            continue;
        const qsizetype open = part.lastIndexOf(u'<');
        const qsizetype close = open < 0 ? -1 : part.indexOf(u'>', open);
        const QStringView inside = close < 0 ? QStringView() : part.sliced(open + 1, close - open - 1).trimmed();
        if (inside.contains(u'@'))
            mailboxes.push_back({NameOf(part.first(open)), inside.toString()});
        else
            mailboxes.push_back({QString(), part.trimmed().toString()});
    }
    return mailboxes;
}

void SplitMailboxName(const QString& inName, QString& outFirst, QString& outLast)
{
    const qsizetype comma = inName.indexOf(u',');
    if (comma < 0) {
        SplitNameAtLastBlank(inName, &outFirst, &outLast);
        return;
    }
    outLast = inName.left(comma).trimmed();
    outFirst = inName.mid(comma + 1).trimmed();
}
