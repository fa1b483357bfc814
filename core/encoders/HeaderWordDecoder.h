// HeaderWordDecoder: a header text as people read it: RFC 2047 encoded words ("=?UTF-8?B?…?=",
// "=?ISO-8859-1?Q?…?=") decoded in their own charset, the blanks between two adjacent words
// dropped, folds (CR LF and a blank) unfolded. A word that does not decode (an unknown charset,
// bad base64, bytes invalid in its charset) stays as written. Every place that shows a header
// form to a person (log lines, delivery errors, alerts) reads it through this. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

// The text in UTF-8 with its encoded words decoded.
std::string DecodeHeaderWords(std::string_view text);
