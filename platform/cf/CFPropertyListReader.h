// CFPropertyListReader: XML property-list bytes to a property-list value.
//
// Tolerates what hand-edited and foreign files hold: a missing XML declaration or DOCTYPE, a
// byte-order mark, comments, CDATA sections, the five XML entities and character references,
// whitespace between elements and inside base64, attributes on tags, <true></true>. <string> and
// <key> text is kept exactly as it stands (a CR stays a CR); text is UTF-8, and bytes that are not
// UTF-8 count as Latin-1. In a dictionary a later duplicate key wins.
//
// Everything else is an error that names the line and gives no value (null): empty input, a
// binary property list, unknown or mismatched tags, a key without a value or a value without a
// key, stray text, bad or overflowing numbers, bad dates, bad base64, containers nested deeper
// than 512, content after </plist>. Any thread; no shared state.
#pragma once

#include "CFPropertyList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class CFPropertyListReader {
public:
    // The value the bytes hold; null, with the reason in error, when they hold none.
    static CFPropertyList Read(QByteArrayView bytes, QString* error = nullptr);
    // The same, for bytes the caller gives up (a whole file just read): the memory under large
    // data values is given back as they are decoded, and a data value that is most of the bytes
    // is decoded over its own text and keeps their memory, so the file and the values made from
    // it never both stand whole. Afterwards ioBytes holds nothing to read, but keeps the memory
    // the bytes stood in until it is dropped: drop it once nothing reads them beside.
    // inBeside, when given, is someone reading the same bytes meanwhile on another thread: asked
    // with a count of bytes, it waits until it has read at least those (or all there are; it
    // never reads them again) and answers how far it has read. Bytes are changed or given back
    // only once it has read them.
    using ReadBeside = std::function<qsizetype(qsizetype needed)>;
    static CFPropertyList ReadSpending(QByteArray& ioBytes, QString* error = nullptr, const ReadBeside& inBeside = {});
};
