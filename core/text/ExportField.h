// A value as it may stand in a field of an exported list that a spreadsheet will open: one that
// would start a formula (=, +, -, @) is prefixed with ', and one holding the separator, a
// quote, CR, LF or a tab is quoted ("..." with quotes doubled), so one record stays one row
// and one field. The values come from other people (names, addresses, tracking hits).
// Pure; any thread.
#pragma once

#include <QChar>
#include <QString>

QString ExportField(const QString& inValue, QChar inSeparator);
