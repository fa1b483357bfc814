// MessageCharsets: the encodings a message's text parts are written in. The plain-text
// alternative (and the preamble and epilogue as the window holds them) are in the mailing's
// chosen set; the body is in the page's own set where its content type names one, else in the
// chosen set; the preamble and epilogue land in the body, so they are written in the body's.
// A message whose merged values one of these cannot hold goes in UTF-8 as a whole (Unicode()).
// A whole message source (message/rfc822) holds its own labels, one for each text part: its
// values are written part by part in each one's set (MessageSourceParts.h), or, when one cannot
// hold them, every text part is made UTF-8 (Unicode()).
// Pure values; any thread.
#pragma once

#include "CText.h"

#include <QString>

#include <string_view>

struct MessageCharsets {
    QString chosen;       // the charset pop-up's set: where the side texts' bytes are
    QString body;         // the set the body's bytes are in
    QString bodyTarget;   // the set the body part is written in (body, or UTF-8)
    QString plainTarget;  // the set the plain-text alternative is written in (chosen, or UTF-8)
    bool wholeSource = false; // the body is a message source with labels of its own
    QString sourceSets;       // its text parts' sets that are not UTF-8, as people read them
    bool unicode = false;     // every part written in UTF-8 (a whole source's parts relabelled)

    // The sets of a message whose content type is `contentType` in a mailing of `chosen`; a
    // whole source's `body` tells the sets of its text parts.
    static MessageCharsets Of(std::string_view contentType, const QString& chosen, std::string_view body = {});
    // The same texts, every part written in UTF-8.
    MessageCharsets Unicode() const;
    // True when every part is written in UTF-8: no merged value can fail to fit.
    bool AllUnicode() const;
};

// True for a body whose merge tags are filled: plain text, HTML or a whole message source.
bool ContentTypeTakesTags(std::string_view contentType);
// The charset parameter of a content type, its quotes taken off; empty when it has none.
QString CharsetOfContentType(std::string_view contentType);
// An HTML text's charset declarations in its head (<meta ... charset=...>) made to name `charset`,
// so a reader that believes the page rather than the part's label reads it alike.
void RelabelMetaCharset(CText& ioHTML, const char* charset);
// The sets a person reads in a text telling what one of them cannot hold: the body's, and the
// chosen one's too when the page names another.
QString CharsetsNamed(const MessageCharsets& sets);
