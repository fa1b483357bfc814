#include "Person.h"

#include "ByteDecoders.h"
#include "MacRomanText.h"
#include "PreferenceGetters.h"

#include <QByteArray>

#include <cstring>
#include <utility>

namespace {

void ReadFlatField(const char* inField, CString256& outText)
{
    const void* nul = std::memchr(inField, 0, Person::kFieldSize - 1);
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - inField) : Person::kFieldSize - 1;
    const QByteArrayView bytes(inField, qsizetype(length));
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
    if (inText.size() <= qsizetype(CString256::kLimit)) {
        qsizetype at = 0;
        for (; at < inText.size() && inText[at].unicode() < 0x80; ++at)
            outText.text[at] = char(inText[at].unicode());
        if (at == inText.size()) {
            outText.text[at] = 0;
            return;
        }
    }
    outText.AssignCFString(inText.toString());
}

void WriteFlatField(const CString256& inText, char* outField)
{
    std::memset(outField, 0, Person::kFieldSize);
    std::memcpy(outField, inText.text, inText.Length());
}

} // namespace

Person::Person(const char* inFirstName, const char* inLastName, const char* inEmail)
    : mFirstName(inFirstName)
    , mLastName(inLastName)
    , mEmail(inEmail)
{
}

Person::Person(Columns inColumns)
    : mColumns(std::move(inColumns))
{
    AssignText(mFirstName, mColumns->View(QStringLiteral("First Name")));
    AssignText(mLastName, mColumns->View(QStringLiteral("Last Name")));
    AssignText(mEmail, mColumns->View(QStringLiteral("Email Address")));
}

Person Person::FromFlatRecord(const char* inRecord)
{
    Person person;
    ReadFlatField(inRecord, person.mFirstName);
    ReadFlatField(inRecord + kFieldSize, person.mLastName);
    ReadFlatField(inRecord + 2 * kFieldSize, person.mEmail);
    return person;
}

void Person::ToFlatRecord(char* outRecord) const
{
    WriteFlatField(mFirstName, outRecord);
    WriteFlatField(mLastName, outRecord + kFieldSize);
    WriteFlatField(mEmail, outRecord + 2 * kFieldSize);
}

bool Person::operator==(const Person& inOther) const
{
    return mFirstName == inOther.mFirstName && mLastName == inOther.mLastName && mEmail == inOther.mEmail;
}

QString Person::CopyFullName() const
{
    QString name = FirstName();
    if (mFirstName.Length() != 0 && mLastName.Length() != 0)
        name += QLatin1Char(' ');
    return name + LastName();
}

bool GetEliminateDuplicates() { return ReadTrueRuleFlag(kEliminateDuplicatesKey, false); }
