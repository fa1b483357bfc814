// CharsetMatches: the encodings ICU's charset detector finds a text may be written in, best first
// ("Shift_JIS", "ISO-2022-CN", "UTF-16BE", ...). It knows some that uchardet does not name
// (ISO-2022-CN), and on a short East Asian text ranks the candidates where uchardet names one.
//
// Stateless; any thread. Empty when ICU fails.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

std::vector<QByteArray> CharsetMatches(QByteArrayView inText);
