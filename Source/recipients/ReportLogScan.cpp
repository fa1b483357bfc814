/*
 * Finds the report's first table, cuts it at each closing row tag, and keeps only the rows that
 * hold an "@" and an address cell followed by an error cell reading "None". The text of that
 * address cell is unescaped and split into addresses. A row that fails any of these tests is
 * skipped without ending the scan.
 */
#include "ReportLogScan.h"

namespace {

// The cell's text as the report escaped it (QString::toHtmlEscaped), read back.
QString Unescaped(QString inCell)
{
    inCell.replace(QLatin1String("&lt;"), QLatin1String("<"));
    inCell.replace(QLatin1String("&gt;"), QLatin1String(">"));
    inCell.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand is restored last, so "&amp;lt;" becomes "&lt;" and is not turned on into "<".
    return inCell.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// A cell holds the recipient's addresses, comma-separated, and those a batch carried with it
// in brackets: every one of them received the message.
void AppendAddresses(const QString& inCell, QStringList& ioAddresses)
{
    QString text = Unescaped(inCell);
    // Brackets become commas, so "a@x [b@y, c@z]" splits into a@x, b@y and c@z; the empty pieces
    // the extra commas leave are dropped below.
    text.replace(QLatin1Char('['), QLatin1Char(',')).replace(QLatin1Char(']'), QLatin1Char(','));
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            ioAddresses.append(address);
    }
}

} // namespace

std::optional<QStringList> FindSentAddressesInReport(const QString& inReport)
{
    const qsizetype tableStart = inReport.indexOf(QLatin1String("<table"), 0, Qt::CaseInsensitive);
    if (tableStart < 0)
        return std::nullopt;
    const qsizetype tableEnd = inReport.indexOf(QLatin1String("</table"), tableStart, Qt::CaseInsensitive);
    if (tableEnd < 0)
        return std::nullopt;
    const QString table = inReport.mid(tableStart, tableEnd - tableStart);
    static const QLatin1String kMarker("</td><td>None");
    QStringList addresses;
    for (const QString& row : table.split(QLatin1String("</tr>"), Qt::KeepEmptyParts, Qt::CaseInsensitive)) {
        if (!row.contains(QLatin1Char('@')))
            continue;
        const qsizetype marker = row.indexOf(kMarker);
        if (marker < 0)
            continue;
        // The last "<td>" before the marker opens the address cell; the 4 skips that tag's
        // characters.
        const qsizetype cell = row.lastIndexOf(QLatin1String("<td>"), marker);
        if (cell < 0)
            continue;
        AppendAddresses(row.mid(cell + 4, marker - cell - 4), addresses);
    }
    return addresses;
}
