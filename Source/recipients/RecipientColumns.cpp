/*
 * Looks up and updates the columns of one recipient line by name. IndexOf scans the names from the
 * last back, so a repeated name finds its later column. Find, Set and ByName all go through it.
 * Set either swaps one value into a new field block or appends a name and a field, and Count keeps
 * only as many columns as both lists cover.
 */
#include "RecipientColumns.h"

#include <algorithm>

RecipientColumns::RecipientColumns(QStringList inNames, RecipientFields inFields)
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
    // Names "A", "B", "A" give index 2 for "A".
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
    return mFields.At(index).toString();
}

void RecipientColumns::Set(const QString& inName, QStringView inValue)
{
    const qsizetype index = IndexOf(inName);
    if (index >= 0) {
        // The shared fields are copied only when a value really changes.
        if (mFields.At(index) != inValue)
            mFields = mFields.Replaced(index, inValue);
        return;
    }
    // Fields past the names, and names past the fields, are no columns: they go first.
    const qsizetype count = Count();
    if (mNames.size() != count)
        mNames.resize(count);
    QStringList fields = mFields.ToList();
    // With 2 names and 3 fields, count is 2, so the appended name and field both sit at index 2.
    fields.resize(count);
    mNames.append(inName);
    fields.append(inValue.toString());
    mFields = RecipientFields(fields);
}

QMap<QString, QString> RecipientColumns::ByName() const
{
    QMap<QString, QString> columns;
    for (qsizetype index = 0; index < Count(); ++index) {
        // Inserting in index order lets a repeated name's later column overwrite its earlier value
        // in the map.
        if (!mNames.at(index).isEmpty())
            columns.insert(mNames.at(index), mFields.At(index).toString());
    }
    return columns;
}
