// CharsetConversion: text to and from the bytes of a named character set (a MIME name such as
// "ISO-8859-7", "ISO-2022-JP" or "UTF-8"), through the C library's converters. Conversions are
// exact: a character the set cannot hold, bytes that are not valid in it, or a name the library
// does not know make the conversion fail rather than substitute. An empty name means UTF-8.
// A merged value goes into a text part through EncodeInCharset alone (see MergedValueEncoding
// in delivery/), so a part's label and its bytes cannot disagree. Any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The bytes of the text in the set; nullopt when the set cannot hold it or is unknown.
std::optional<QByteArray> EncodeInCharset(const QString& text, const QString& charset);
// The text of the bytes in the set; nullopt when they are not valid in it or it is unknown.
std::optional<QString> DecodeFromCharset(const QByteArray& bytes, const QString& charset);

// True for a name that means UTF-8: empty, "UTF-8" or "utf8", letter case aside.
bool IsUnicodeCharset(const QString& charset);
// The text's characters (whole user-perceived characters: a letter with its accents, an emoji
// with its joiners) that the set cannot hold, each once, in the order met; empty when it holds
// them all. Every character is unheld in a set the converters do not know.
QStringList UnheldCharacters(const QString& text, const QString& charset);
// The bytes of one set written in another; unchanged when both name the same set (letter case
// aside). Nullopt when the bytes are not valid in `from` or `to` cannot hold their text.
std::optional<QByteArray> TranscodeCharset(const QByteArray& bytes, const QString& from, const QString& to);
// True when both names mean the same set as far as the names tell (letter case aside; every
// name of UTF-8 alike).
bool IsSameCharset(const QString& one, const QString& other);
