// EastAsianReading: which of the encodings that East Asian spreadsheets and address books write
// (Shift_JIS, EUC-JP, GB18030, Big5, EUC-KR: several bytes a character) reads a short text, where
// a detector's statistics have too few characters to go by.
//
// Each encoding that reads every byte of the text (its converter finds no fault) is weighed by the
// share of the characters it reads that are of its own national standard's common level: JIS X
// 0208's first level and kana for Japanese, GB2312's first level for Chinese, Big5's frequent
// characters, KS X 1001's Hangul for Korean, with each standard's punctuation and full-width
// forms. A name in its own encoding reads so; read in another it is most often a rarer character
// or a fault. The highest share wins; among equals (the EUC encodings share their byte ranges,
// so a few ideographs can read as common ones in several), the one ICU's charset detector ranks
// first, else the earlier of the order above.
//
// Stateless; any thread.
#pragma once

#include "TextReading.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// The encoding that reads inText best, when its share of common characters is at least
// inLeastShare (0 to 1); none when no encoding reads the text, or none reads it so well.
std::optional<TextReading> EastAsianReading(QByteArrayView inText, double inLeastShare);
// The share of inText's characters beyond ASCII that are common ones of the standard of the East
// Asian encoding named inEncoding as users know it ("GB18030"); none when it holds no such
// character or the encoding is not one of them.
std::optional<double> CommonShareOf(const QString& inText, const char* inEncoding);
