/*
 * Makes a value safe as a spreadsheet field: a leading =, +, - or @ gets a "'" prefix, and a value
 * holding the separator, a quote, CR, LF or a tab is wrapped in quotes with inner quotes doubled.
 * For example, with ',', "-5" becomes "'-5" and "a,b" becomes "\"a,b\"".
 */
#include "ExportField.h"

#include <algorithm>

QString ExportField(const QString& inValue, QChar inSeparator)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@");
    QString text = !inValue.isEmpty() && kFormulaStarts.contains(inValue.front()) ? QLatin1Char('\'') + inValue : inValue;
    const auto needsQuotes = [inSeparator](QChar c) {
        return c == inSeparator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\t');
    };
    if (std::none_of(text.cbegin(), text.cend(), needsQuotes))
        return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}
