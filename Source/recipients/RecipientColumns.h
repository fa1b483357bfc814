// RecipientColumns: the columns of one recipient line read under a header row, by name. The
// names are the header's, shared by every line of the file (one copy for them all), beside the
// line's own fields, packed in one block (RecipientFields), so a line costs no more than its
// fields.
//
// Column i holds field i. A name given twice means its later column; an empty name, and a field
// past the last name, are no column; a name the line has no field for is absent (not empty).
// Plain value; any thread, one at a time.
#pragma once

#include "RecipientFields.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

class RecipientColumns {
public:
    RecipientColumns() = default;
    RecipientColumns(QStringList inNames, RecipientFields inFields);
    // Columns given one by one; a name given again replaces the earlier value.
    RecipientColumns(std::initializer_list<std::pair<QString, QString>> inColumns);

    // The value of the named column; none when the line has no such column.
    std::optional<QString> Find(const QString& inName) const;
    // The same, empty for an absent column.
    QString Value(const QString& inName) const { return Find(inName).value_or(QString()); }
    // The same as a view into this value's fields: valid while it lives unchanged.
    QStringView View(const QString& inName) const { return mFields.At(IndexOf(inName)); }
    // Gives the named column this value, adding the column when it is absent.
    void Set(const QString& inName, QStringView inValue);
    void Set(const QString& inName, const QString& inValue) { Set(inName, QStringView(inValue)); }
    // Each column once, in the order of their names.
    QMap<QString, QString> ByName() const;

private:
    qsizetype Count() const { return std::min(mNames.size(), mFields.Count()); }
    // -1 when absent.
    qsizetype IndexOf(const QString& inName) const;

    QStringList mNames;
    RecipientFields mFields;
};
