// VisibleText: a value from outside (a document's field, a file's name, a host, an address)
// written so that what a person sees is what it holds, and so that it cannot pass for anything
// the program writes around it. One rule over all of Unicode, by character category: letters,
// decimal digits, marks (at most two in a row, so no stack of them spills over the lines near
// it), ASCII punctuation and single ASCII spaces between other characters stand as they are;
// every other character is written out as "<U+XXXX>": controls and line breaks, every other space
// or blank (no-break, typographic and ideographic spaces, the braille blank, Hangul fillers),
// invisible and bidirectional formatting characters, characters drawn as nothing (default
// ignorable), symbols and non-ASCII punctuation (typographic quotes and primes), numbers that are
// no decimal digit, private-use and unassigned code points, lone surrogates, a space at either
// end or beside another. The result holds no line break and no character that draws blank or
// moves the text around it. Never fails; any thread.
#pragma once

#include <QString>

// inText with every character the rule above does not keep written as "<U+XXXX>".
QString VisibleText(const QString& inText);

// Whether inCodePoint is drawn as nothing where it is not supported (Unicode's
// Default_Ignorable_Code_Point): such a letter or mark is written out too.
bool IsDefaultIgnorable(char32_t inCodePoint);
