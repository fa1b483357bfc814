/*
 * Decides, word by word, whether text reads as words people write. LatinLanguagesOf turns a
 * character into a set of language bits, looked up in a hash built once from the per-language
 * letter lists. ReadsAsWord intersects those sets over a word's letters, and also checks the
 * word's script, its foreign characters and the shape of its capitals. WordsNotRead splits the
 * text into words and counts the ones ReadsAsWord rejects; ReadsAsWords asks for zero. The hash is
 * a function-local static, so the language synchronizes its first build across threads.
 */
#include "NameLetters.h"

#include <QChar>
#include <QHash>

#include <array>

namespace {

// The letters beyond ASCII of the alphabets of the languages written in Latin letters (small
// letters; a capital is looked up as its small letter), one bit each.
constexpr std::array<const char16_t*, 24> kAlphabets = {
    u"áéíóúýþæöð",               // Icelandic
    u"æøåéóàô",                   // Danish, Norwegian
    u"åäöéü",                     // Swedish, Finnish
    u"äöüßé",                     // German
    u"àâæçéèêëîïôœùûüÿ",          // French
    u"áéíóúñüª",                  // Spanish
    u"áâãàçéêíóôõúü",             // Portuguese
    u"àèéìíîòóùú",                // Italian
    u"àçéèíïòóúü",                // Catalan
    u"éëïóöüèáàê",                // Dutch, Afrikaans
    u"áčďéěíňóřšťúůýž",           // Czech
    u"áäčďéíĺľňóôŕšťúýž",         // Slovak
    u"ąćęłńóśźż",                 // Polish
    u"áéíóöőúüű",                 // Hungarian
    u"čćđšž",                     // Croatian, Bosnian, Serbian, Slovene
    u"ăâîșțşţ",                   // Romanian
    u"çğıöşüâîûİ",                // Turkish (İ: its capital dotted i)
    u"çəğıöşüİ",                  // Azerbaijani
    u"äöõüšž",                    // Estonian
    u"āčēģīķļņšūž",               // Latvian
    u"ąčęėįšųūž",                 // Lithuanian
    u"ëçċġħżàèìòù",               // Albanian, Maltese
    u"âêîôûŵŷäëïöüáéíóúàèìòù",    // Welsh
    u"àáâãèéêìíòóôõùúýăđĩũơưạảấầẩẫậắằẳẵặẹẻẽếềểễệỉịọỏốồổỗộớờởỡợụủứừửữựỳỵỷỹ", // Vietnamese
};
// Bit n stands for kAlphabets[n]. With 24 alphabets these are the low 24 bits, so they never meet
// kGreekLetter's top bit, and Vietnamese is bit 23.
constexpr std::uint32_t kEveryLatinLanguage = (std::uint32_t(1) << kAlphabets.size()) - 1;

const QHash<char32_t, std::uint32_t>& Alphabets()
{
    // A letter listed by several languages collects each of their bits: "é" gets the bit of every
    // list that holds it.
    static const QHash<char32_t, std::uint32_t> letters = [] {
        QHash<char32_t, std::uint32_t> made;
        for (size_t language = 0; language < kAlphabets.size(); ++language) {
            // The lists hold small letters (and "İ"), which is why lookups fall back to the lower
            // case.
            for (const char16_t* letter = kAlphabets[language]; *letter != 0; ++letter)
                made[char32_t(*letter)] |= std::uint32_t(1) << language;
        }
        return made;
    }();
    return letters;
}

bool IsLetterCategory(QChar::Category inCategory)
{
    return inCategory >= QChar::Letter_Uppercase && inCategory <= QChar::Letter_Other;
}

// The scripts that may stand together in one word: Chinese characters with kana and Hangul.
QChar::Script ScriptGroup(char32_t inCharacter)
{
    const QChar::Script script = QChar::script(inCharacter);
    switch (script) {
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return QChar::Script_Han;
    default: return script;
    }
}

// True for what no name holds: signs, box-drawing pieces, controls, private-use and unassigned
// characters, U+FFFD.
bool IsForeignToNames(char32_t inCharacter)
{
    switch (QChar::category(inCharacter)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Other_Control:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate: return true;
    default: return false;
    }
}

// True when the word (no blank, no punctuation) reads as one.
bool ReadsAsWord(const std::u32string& inWord)
{
    // The set starts with every language plus Greek, and each letter narrows it. "ð" leaves only
    // bit 0, Icelandic, and a following "á" keeps that bit. "đ" (Croatian and Vietnamese bits)
    // together with "ţ" (Romanian only) leaves 0, so the word fails.
    std::uint32_t languages = kEveryLatinLanguage | kGreekLetter;
    QChar::Script script = QChar::Script_Common;
    char32_t before = 0;
    for (const char32_t character : inWord) {
        if (IsForeignToNames(character))
            return false;
        const QChar::Category category = QChar::category(character);
        // Digits and marks neither narrow the languages nor fix the script, but they still become
        // the character before for the case check.
        if (!IsLetterCategory(category)) {
            before = character;
            continue;
        }
        const QChar::Script own = ScriptGroup(character);
        // Common and inherited characters fit any script. The first real script seen fixes the
        // word's script, and any later, different one rejects the word.
        if (own != QChar::Script_Common && own != QChar::Script_Inherited) {
            if (script != QChar::Script_Common && own != script)
                return false;
            script = own;
        }
        if (own == QChar::Script_Latin || own == QChar::Script_Greek) {
            const std::uint32_t of = LatinLanguagesOf(character);
            // A Latin letter of no listed alphabet returns 0, which empties the set at once.
            if (of != kNoLetter)
                languages &= of;
            if (languages == 0)
                return false;
        }
        // "McNeil" passes because both letters are ASCII; "MüLler" fails at "L", which follows
        // "ü".
        if (category == QChar::Letter_Uppercase && before != 0 && QChar::category(before) == QChar::Letter_Lowercase &&
            (character >= 0x80 || before >= 0x80))
            return false;
        before = character;
    }
    return true;
}

} // namespace

std::uint32_t LatinLanguagesOf(char32_t inCharacter, bool inVietnamese)
{
    if (!inVietnamese) {
        // The full answer is taken first and then loses the Vietnamese bit. kNoLetter and
        // kGreekLetter pass unmasked, because clearing bit 23 of kNoLetter would turn it into a
        // set of languages. A letter found only in the Vietnamese list ends up as 0.
        const std::uint32_t languages = LatinLanguagesOf(inCharacter, true);
        return languages == kNoLetter || languages == kGreekLetter ? languages : languages & ~(std::uint32_t(1) << (kAlphabets.size() - 1));
    }
    // An ASCII letter belongs to every listed language; ASCII digits and punctuation weigh
    // nothing.
    if (inCharacter < 0x80)
        return (inCharacter >= 'a' && inCharacter <= 'z') || (inCharacter >= 'A' && inCharacter <= 'Z') ? kEveryLatinLanguage
                                                                                                          : kNoLetter;
    if (!IsLetterCategory(QChar::category(inCharacter)))
        return kNoLetter;
    const QChar::Script script = QChar::script(inCharacter);
    if (script == QChar::Script_Greek)
        return kGreekLetter;
    // A letter in no script of its own counts for every language; a letter of another script
    // counts for none.
    if (script != QChar::Script_Latin)
        return script == QChar::Script_Common ? kEveryLatinLanguage : 0; // the ordinal signs, µ
    auto found = Alphabets().constFind(inCharacter);
    if (found == Alphabets().constEnd())
        found = Alphabets().constFind(QChar::toLower(inCharacter));
    return found == Alphabets().constEnd() ? 0 : found.value();
}

int WordsNotRead(QStringView inText)
{
    int notRead = 0;
    std::u32string word;
    const auto endWord = [&] {
        if (!word.empty() && !ReadsAsWord(word))
            ++notRead;
        word.clear();
    };
    for (const char32_t character : inText.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        // In ASCII, anything but a letter or digit ends a word. Beyond ASCII, only separators and
        // punctuation do, so a symbol stays inside its word and ReadsAsWord rejects that word. "Jó
        // Müller, ðá" gives three words.
        const bool breaks = character < 0x80 ? !(QChar::isLetterOrNumber(character))
                                             : (category >= QChar::Separator_Space && category <= QChar::Separator_Paragraph) ||
                                                   (category >= QChar::Punctuation_Connector && category <= QChar::Punctuation_Other);
        if (breaks)
            endWord();
        else
            word.push_back(character);
    }
    // The last word has no break after it, so it is ended here.
    endWord();
    return notRead;
}

bool ReadsAsWords(QStringView inText)
{
    return WordsNotRead(inText) == 0;
}
