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

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <string>

class CFPropertyListReader {
public:
    // The value the bytes hold; null, with the reason in error, when they hold none.
    static CFPropertyList Read(QByteArrayView bytes, QString* error = nullptr);
    // The same, for bytes the caller gives up (a whole file just read): the memory under large
    // data values is given back as they are decoded, so the file and the values made from it never
    // both stand whole. The bytes are spent afterwards: parts of them read as zeros.
    // inSpendable, when given, says how much of the bytes may be given back now, asked with how
    // far the parser has passed (it may wait, and may answer less: the rest goes later): for
    // bytes that someone else reads meanwhile.
    using Spendable = std::function<qsizetype(qsizetype passed)>;
    static CFPropertyList ReadSpending(std::string& ioBytes, QString* error = nullptr,
                                       const Spendable& inSpendable = {});
};
