/*
 * Splits the item at its first " (", matches the part before it exactly against the table's
 * display names, and proves the MIME name by encoding an empty text in it.
 */
#include "CharsetChoice.h"

#include "CharsetConversion.h"

QString MimeCharsetForItem(const QString& inItemText, const CharsetTable& inTable)
{
    static const QString kDefault = QStringLiteral("UTF-8");
    const qsizetype opening = inItemText.indexOf(QLatin1String(" ("));
    if (opening < 0)
        return kDefault;
    const QString displayName = inItemText.left(opening);
    // The first entry with that display name decides; a later duplicate is never looked at.
    for (const auto& [name, mimeName] : inTable) {
        if (name != displayName)
            continue;
        // An empty text converts whenever the converters know the set.
        return EncodeInCharset(QString(), mimeName) ? mimeName : kDefault;
    }
    return kDefault;
}
