// VisibleText: a text from outside (a document's field, a file's name, a value from a page) made
// safe to show inside the program's own sentences as plain text. Characters that would change how
// the rest of the sentence reads are written out as "<U+XXXX>" instead: control characters and
// line breaks (a field never starts a line of its own), bidirectional controls (which draw the
// rest of a line reversed), and invisible characters (zero-width spaces and joiners, the byte-order
// mark, soft hyphens, tag characters). Everything else is left as it is. Never fails; any thread.
#pragma once

#include <QString>

// inText with every control, bidirectional and invisible character written as "<U+XXXX>".
QString VisibleText(const QString& inText);

// Whether inCodePoint is one that VisibleText writes out.
bool IsHiddenCodePoint(char32_t inCodePoint);
