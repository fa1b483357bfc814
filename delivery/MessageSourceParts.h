// MessageSourceParts: a whole message source (an .eml file sent as the body) personalised part
// by part. Each text part (text/plain, text/html, at any depth of multipart parts) is read out
// of its transfer encoding, its tags are filled as in any text of that kind (an HTML part's
// values fitted to where they stand), every value written in the part's own declared charset,
// and the part is written back in its transfer encoding (a 7bit part that now holds other
// bytes becomes quoted-printable). Parts that are not text, and text parts without tags, keep
// their bytes.
//
// Where a part's charset cannot hold a value the expansion tells the unheld characters to the
// context and the caller writes the message again with `unicode` on: then every text part is
// converted to UTF-8 and labelled so (its page's own declarations too), never bytes of one set
// under another's label. Pure functions; any thread.
#pragma once

#include "CText.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

struct MergeFieldContext;

// Fills the tags of the source's text parts for the context's recipient (see above).
void ExpandMessageSource(const MergeFieldContext& context, CText& ioSource, bool unicode);

// The text parts of a source: each one's declared charset ("us-ascii" when it names none), its
// text out of its transfer encoding, and whether it is HTML.
struct SourceTextPart {
    QString charset;
    CText text;
    bool html = false;
};
std::vector<SourceTextPart> SourceTextParts(std::string_view source);
