// VCard: one vCard as its list of properties. Reads versions 2.1, 3.0 and 4.0 (folded lines,
// grouped properties such as "item1.EMAIL", 2.1's bare parameters, QUOTED-PRINTABLE values and
// their soft line breaks, CHARSET) and writes 3.0 (CRLF, lines folded at 75 octets, never inside a
// UTF-8 character). A value is kept as written, escapes included, so that a structured value
// (N, ADR, ORG) keeps its components and a card read and written again loses nothing; the
// accessors unescape. Parameter names and property names are kept in upper case; a bare 2.1
// parameter (";HOME") becomes a TYPE value, a bare QUOTED-PRINTABLE or BASE64 an ENCODING.
// Pure values: any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

struct VCardProperty {
    QString group; // "item1" of "item1.EMAIL"; empty when ungrouped
    QString name;  // upper case
    std::vector<std::pair<QString, QString>> parameters; // (upper-case name, one value)
    QString value; // as written: escapes kept
    // The CHARSET the value named when its bytes said otherwise (UTF-8 of several bytes a
    // character under a single-byte charset, or under one of several bytes a character whose
    // reading is unlikely text): the value was read as UTF-8. Empty when none.
    QString contradictedCharset;

    QStringList ParameterValues(const QString& inName) const;
    // TYPE values in lower case, also those written "TYPE=a,b" or as 2.1 bare parameters.
    QStringList Types() const;
    // The value unescaped (\n \, \; \\).
    QString Text() const;
    // The value split at unescaped ';' (structured values) or ',' (lists), each part unescaped.
    QStringList Components() const;
    QStringList ListItems() const;

    void SetText(const QString& inText);
    void SetComponents(const QStringList& inParts);
};

class VCard {
public:
    std::vector<VCardProperty> properties;

    // The first property of that name (upper case), or null.
    const VCardProperty* Find(const QString& inName) const;
    VCardProperty* Find(const QString& inName);
    std::vector<const VCardProperty*> FindAll(const QString& inName) const;
    // The first property of that name and group, or null (the X-ABLabel of "item1.EMAIL").
    const VCardProperty* FindInGroup(const QString& inGroup, const QString& inName) const;
    // The property of that name, made (appended) when missing.
    VCardProperty& Obtain(const QString& inName);

    // The card as vCard 3.0 text: BEGIN, VERSION:3.0, the other properties as held, END.
    QByteArray ToVCard30() const;
};

// A line of a vCard file that was skipped, and why.
struct VCardSkippedLine {
    qsizetype line = 0; // the file's line (1 for the first)
    QString text;       // its beginning
    QString why;
};

// One card's text as found in a file, and the card. A line of the card that does not parse (no
// property name, a parameter that is not one, a quoted-printable value that is not, a line that
// continues none, a block of another kind inside it) is skipped and noted, and the card keeps
// its other lines; so is a missing END:VCARD (the card ends before the next BEGIN:VCARD, or at
// the file's end).
struct VCardChunk {
    QByteArray raw;
    bool parsed = false; // the card is whole: no line was skipped and it has its END:VCARD
    VCard card;          // the lines that parsed
    QString error;       // why it is not whole: the first skipped line
    std::vector<VCardSkippedLine> skipped;
};

// Reads a value that is not UTF-8 and names no CHARSET; null reads it as ISO-8859-1.
using VCardFallbackDecoder = std::function<QString(const QByteArray&)>;

// Every BEGIN:VCARD ... END:VCARD in the bytes, in order. Lines with text outside the cards are
// skipped (and given in outOutside when it is not null). An empty AGENT value followed by a card
// (vCard 2.1's agent) is no card of the file.
std::vector<VCardChunk> ParseVCards(const QByteArray& inBytes, const VCardFallbackDecoder& inFallback = {},
                                    std::vector<VCardSkippedLine>* outOutside = nullptr);
// True when the bytes begin as a vCard file does: "BEGIN:VCARD" (any case) on the first line,
// after a UTF-8 byte-order mark and blank space.
bool StartsAsVCard(QByteArrayView inStart);

// The escaped form of one text value or component (\\ \, \; and line ends as \n).
QString EscapeVCardText(const QString& inText);
// Folds one unfolded line (no line end) at 75 octets on character boundaries, with CRLF after
// every piece.
QByteArray FoldVCardLine(const QByteArray& inLine);
