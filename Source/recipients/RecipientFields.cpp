#include "RecipientFields.h"

#include <cstring>
#include <vector>

RecipientFields::RecipientFields(const QStringList& inFields)
{
    QString text;
    std::vector<qsizetype> ends;
    ends.reserve(size_t(inFields.size()));
    for (const QString& field : inFields) {
        text.append(field);
        ends.push_back(text.size());
    }
    *this = RecipientFields(text, ends);
}

RecipientFields::RecipientFields(QStringView inText, std::span<const qsizetype> inEnds)
{
    if (inEnds.empty())
        return;
    const qsizetype count = qsizetype(inEnds.size());
    const qsizetype length = inEnds.back();
    const qsizetype header = (count + 1) * qsizetype(sizeof(qsizetype));
    mBlock.resize(header + length * qsizetype(sizeof(char16_t)));
    char* block = mBlock.data();
    std::memcpy(block, &count, sizeof count);
    std::memcpy(block + sizeof count, inEnds.data(), inEnds.size_bytes());
    std::memcpy(block + header, inText.utf16(), size_t(length) * sizeof(char16_t));
}

qsizetype RecipientFields::Read(qsizetype inSlot) const
{
    qsizetype value = 0;
    std::memcpy(&value, mBlock.constData() + inSlot * qsizetype(sizeof value), sizeof value);
    return value;
}

const char16_t* RecipientFields::Characters() const
{
    return reinterpret_cast<const char16_t*>(mBlock.constData() + (Count() + 1) * qsizetype(sizeof(qsizetype)));
}

QStringView RecipientFields::At(qsizetype inIndex) const
{
    if (inIndex < 0 || inIndex >= Count())
        return {};
    const qsizetype start = StartOf(inIndex);
    return QStringView(Characters() + start, Read(inIndex + 1) - start);
}

QStringView RecipientFields::Text() const
{
    const qsizetype count = Count();
    return count == 0 ? QStringView() : QStringView(Characters(), Read(count));
}

QStringList RecipientFields::ToList() const
{
    QStringList fields;
    fields.reserve(Count());
    for (qsizetype index = 0; index < Count(); ++index)
        fields.append(At(index).toString());
    return fields;
}

QString RecipientFields::Joined(QChar inSeparator) const
{
    QString joined;
    for (qsizetype index = 0; index < Count(); ++index) {
        if (index > 0)
            joined.append(inSeparator);
        joined.append(At(index));
    }
    return joined;
}

RecipientFields RecipientFields::Replaced(qsizetype inIndex, QStringView inText) const
{
    QStringList fields = ToList();
    if (inIndex == fields.size())
        fields.append(inText.toString());
    else if (inIndex >= 0 && inIndex < fields.size())
        fields[inIndex] = inText.toString();
    return RecipientFields(fields);
}
