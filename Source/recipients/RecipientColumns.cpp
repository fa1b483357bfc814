#include "RecipientColumns.h"

RecipientColumns::RecipientColumns(QStringList inNames, QStringList inFields)
    : mNames(std::move(inNames))
    , mFields(std::move(inFields))
{
}

RecipientColumns::RecipientColumns(std::initializer_list<std::pair<QString, QString>> inColumns)
{
    for (const auto& [name, value] : inColumns)
        Set(name, value);
}

qsizetype RecipientColumns::IndexOf(const QString& inName) const
{
    if (inName.isEmpty())
        return -1;
    for (qsizetype index = Count() - 1; index >= 0; --index) {
        if (mNames.at(index) == inName)
            return index;
    }
    return -1;
}

std::optional<QString> RecipientColumns::Find(const QString& inName) const
{
    const qsizetype index = IndexOf(inName);
    if (index < 0)
        return std::nullopt;
    return mFields.at(index);
}

QString RecipientColumns::Value(const QString& inName) const
{
    return Find(inName).value_or(QString());
}

void RecipientColumns::Set(const QString& inName, const QString& inValue)
{
    const qsizetype index = IndexOf(inName);
    if (index >= 0) {
        // The shared fields are copied only when a value really changes.
        if (mFields.at(index) != inValue)
            mFields[index] = inValue;
        return;
    }
    const qsizetype count = Count();
    if (mNames.size() != count)
        mNames.resize(count);
    if (mFields.size() != count)
        mFields.resize(count);
    mNames.append(inName);
    mFields.append(inValue);
}

QMap<QString, QString> RecipientColumns::ByName() const
{
    QMap<QString, QString> columns;
    for (qsizetype index = 0; index < Count(); ++index) {
        if (!mNames.at(index).isEmpty())
            columns.insert(mNames.at(index), mFields.at(index));
    }
    return columns;
}
