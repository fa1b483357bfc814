// HTMLCharset: the character set of a text as its readers find it. First a byte-order mark;
// then the label the text came with (a content type's charset); then, for a page, its own
// declarations read as a browser's prescan reads them: <meta charset=…> and
// <meta http-equiv="content-type" content="…charset=…"> in any quoting and letter case,
// comments and other tags skipped, the first declaration naming a set the converters know
// winning. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

// "UTF-8", "UTF-16LE" or "UTF-16BE" for a text starting with that byte-order mark; "" else.
std::string ByteOrderMarkCharset(std::string_view bytes);
// The set a page's declarations name, as a browser's prescan reads them; "" when none does.
// A page declaring UTF-16 (which its ASCII bytes are not) reads as UTF-8.
std::string DeclaredHTMLCharset(std::string_view bytes);
// The charset parameter of a content type ("text/html; charset=\"koi8-r\"" → "koi8-r"); "".
std::string ContentTypeCharset(std::string_view contentType);
// The set a text is in: its byte-order mark, else the content type's charset, else (for an
// HTML content type) the page's declarations; "" when nothing says.
std::string FindTextCharset(std::string_view contentType, std::string_view bytes);
// The content type with its charset parameter naming `charset` (added when it has none).
std::string ContentTypeWithCharset(std::string_view contentType, std::string_view charset);
