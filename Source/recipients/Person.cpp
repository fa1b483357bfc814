/*
 * Packs a recipient's first name, last name and e-mail into one byte string with two stored
 * lengths, and converts it to and from a flat record of three fixed-size, NUL-padded fields. Every
 * way in (C strings, imported columns, the setters, flat records) goes through a CString256, which
 * bounds each field, and then through SetFields. The constructors also note in mNameCut whether a
 * given name was longer than a field. CutName and CutNameLength report the longer of the two
 * names.
 */
#include "Person.h"

#include "ByteDecoders.h"
#include "MacRomanText.h"
#include "PreferenceGetters.h"

#include <QByteArray>

#include <cstring>
#include <utility>

namespace {

// A flat record's field: up to its NUL, at most 255 bytes; a field that is not UTF-8 is read as
// Mac OS Roman (records written on a Mac).
void ReadFlatField(const char* inField, CString256& outText)
{
    // Searching only kFieldSize - 1 bytes means that a field with no NUL is read to that length,
    // and its last byte is never taken as text.
    const void* nul = std::memchr(inField, 0, Person::kFieldSize - 1);
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - inField) : Person::kFieldSize - 1;
    const QByteArrayView bytes(inField, qsizetype(length));
    // Validity is checked only on the bytes before the NUL. Without a NUL, the field is copied
    // into a QByteArray, which ends it, before Assign takes it.
    if (!IsValidUtf8(bytes))
        outText.AssignCFString(DecodeMacRoman(bytes.toByteArray()));
    else if (nul)
        outText.Assign(inField); // it ends at its NUL
    else
        outText.Assign(bytes.toByteArray().constData());
}

// The text as AssignCFString keeps it, without making its UTF-8 first when it is short ASCII
// text, as nearly every name and address is.
void AssignText(CString256& outText, QStringView inText)
{
    // Each ASCII unit is one byte, so only a text of at most kLimit units can take this path. A
    // longer text, or one with any non-ASCII unit, goes through AssignCFString as a whole.
    if (inText.size() <= qsizetype(CString256::kLimit)) {
        qsizetype at = 0;
        for (; at < inText.size() && inText[at].unicode() < 0x80; ++at)
            outText.text[at] = char(inText[at].unicode());
        if (at == inText.size()) {
            // For example, "ann" writes 'a', 'n', 'n' and then a NUL at index 3.
            outText.text[at] = 0;
            return;
        }
    }
    outText.AssignCFString(inText.toString());
}

// True when the text's UTF-8 is longer than a field holds (a UTF-16 unit is at most three bytes).
bool LongerThanField(QStringView inText)
{
    constexpr qsizetype kLimit = qsizetype(CString256::kLimit);
    // The size test skips encoding for short texts. If kLimit is 255, a text of 85 units is at
    // most 255 bytes and returns false at once; only texts of 86 units or more are encoded to
    // count their bytes.
    return inText.size() * 3 > kLimit && inText.toUtf8().size() > kLimit;
}

// The same for a C string (null counts as empty).
bool LongerThanField(const char* inText)
{
    // strnlen stops after kLimit + 1 bytes, which is enough to tell a longer text without scanning
    // all of it.
    return inText && strnlen(inText, CString256::kLimit + 1) > CString256::kLimit;
}

std::string_view View(const CString256& inText) { return std::string_view(inText.text, inText.Length()); }

void WriteFlatField(std::string_view inText, char* outField)
{
    // Zeroing the whole field first leaves NULs after the text, and ReadFlatField stops at them.
    std::memset(outField, 0, Person::kFieldSize);
    std::memcpy(outField, inText.data(), inText.size());
}

} // namespace

Person::Person(const char* inFirstName, const char* inLastName, const char* inEmail)
{
    const CString256 first(inFirstName);
    const CString256 last(inLastName);
    const CString256 email(inEmail);
    SetFields(View(first), View(last), View(email));
    // Only the names count here; an e-mail longer than a field is not reported.
    mNameCut = LongerThanField(inFirstName) || LongerThanField(inLastName);
}

Person::Person(Columns inColumns)
    : mColumns(std::move(inColumns))
{
    // The columns were moved into mColumns before the body runs, so the fields below are read from
    // mColumns and not from the moved-from argument.
    CString256 first;
    CString256 last;
    CString256 email;
    AssignText(first, mColumns->View(QStringLiteral("First Name")));
    AssignText(last, mColumns->View(QStringLiteral("Last Name")));
    AssignText(email, mColumns->View(QStringLiteral("Email Address")));
    SetFields(View(first), View(last), View(email));
    mNameCut = LongerThanField(mColumns->View(QStringLiteral("First Name"))) || LongerThanField(mColumns->View(QStringLiteral("Last Name")));
}

void Person::SetFields(std::string_view inFirst, std::string_view inLast, std::string_view inEmail)
{
    // The three texts go back to back into one string, reserved for a single allocation. The
    // e-mail's length is whatever follows the two stored name lengths.
    std::string texts;
    texts.reserve(inFirst.size() + inLast.size() + inEmail.size());
    texts.append(inFirst).append(inLast).append(inEmail);
    mTexts = std::move(texts);
    mFirstLength = std::uint8_t(inFirst.size());
    mLastLength = std::uint8_t(inLast.size());
}

void Person::SetFirstName(const QString& inText)
{
    CString256 first;
    first.AssignCFString(inText);
    // The other two fields are kept as they are, and the whole string is rebuilt around the new
    // text.
    SetFields(View(first), LastNameBytes(), EmailBytes());
}

void Person::SetLastName(const QString& inText)
{
    CString256 last;
    last.AssignCFString(inText);
    SetFields(FirstNameBytes(), View(last), EmailBytes());
}

void Person::SetEmail(const QString& inText)
{
    CString256 email;
    email.AssignCFString(inText);
    SetFields(FirstNameBytes(), LastNameBytes(), View(email));
}

Person Person::FromFlatRecord(const char* inRecord)
{
    CString256 first;
    CString256 last;
    CString256 email;
    ReadFlatField(inRecord, first);
    ReadFlatField(inRecord + kFieldSize, last);
    ReadFlatField(inRecord + 2 * kFieldSize, email);
    Person person;
    person.SetFields(View(first), View(last), View(email));
    return person;
}

void Person::ToFlatRecord(char* outRecord) const
{
    WriteFlatField(FirstNameBytes(), outRecord);
    WriteFlatField(LastNameBytes(), outRecord + kFieldSize);
    WriteFlatField(EmailBytes(), outRecord + 2 * kFieldSize);
}

bool Person::operator==(const Person& inOther) const
{
    // Comparing the lengths as well as the bytes keeps first "ab" and last "c" from equalling
    // first "a" and last "bc", whose joined texts are both "abc".
    return mFirstLength == inOther.mFirstLength && mLastLength == inOther.mLastLength && mTexts == inOther.mTexts;
}

QString Person::CopyFullName() const
{
    QString name = FirstName();
    // The blank goes only between two non-empty names: "Ann" and "" give "Ann".
    if (mFirstLength != 0 && mLastLength != 0)
        name += QLatin1Char(' ');
    return name + LastName();
}

QString Person::CutName() const
{
    // The longer name by bytes is taken as the cut one; on a tie, the first name is named.
    return FirstNameBytes().size() >= LastNameBytes().size() ? QStringLiteral("first name") : QStringLiteral("last name");
}

qsizetype Person::CutNameLength() const
{
    // Counts the code points of the same name that CutName picks, by the same test, so the two
    // always refer to one name.
    return (FirstNameBytes().size() >= LastNameBytes().size() ? FirstName() : LastName()).toUcs4().size();
}

// When the flag is unset, it reads as false.
bool GetEliminateDuplicates() { return ReadTrueRuleFlag(kEliminateDuplicatesKey, false); }
