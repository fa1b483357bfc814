// NameLetters: whether a person's text, as some encoding read it, reads as words people write.
// A word's letters are of one script (Latin with Latin, Cyrillic with Cyrillic; the Chinese,
// Japanese and Korean scripts go together); its Latin letters beyond ASCII are all of one
// language's alphabet (Icelandic ð þ æ with á and ó, Czech ř with í and á; never ø with í, nor
// đ with ţ and ć, as a name read in the wrong relative of its encoding shows them); a small
// letter is followed by a capital only between ASCII letters ("McNeil"); and it holds no sign,
// box-drawing piece, control or private-use character, nor U+FFFD.
//
// The letter test of TextEncodingGuess weighs words by the same alphabets (LatinLanguagesOf).
//
// Stateless; any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// The languages (one bit each) whose alphabet holds the letter: every Latin-writing one for an
// ASCII letter, kGreekLetter for a Greek letter, 0 for a Latin letter of no listed alphabet or a
// letter of another script; kNoLetter for what is no letter (it weighs nothing). Vietnamese, whose
// letters with their tones span most others' (đ with ú), is left out with inVietnamese false: no
// single-byte encoding the letter test weighs writes it.
inline constexpr std::uint32_t kNoLetter = 0xFFFFFFFFu;
inline constexpr std::uint32_t kGreekLetter = 0x80000000u;
std::uint32_t LatinLanguagesOf(char32_t inCharacter, bool inVietnamese = true);

// True when every word of the text reads as a word (above); an empty text does.
bool ReadsAsWords(QStringView inText);
// The words of the text that do not.
int WordsNotRead(QStringView inText);
