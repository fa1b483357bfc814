// PersonValueRequest: which value of a recipient's address card (or imported record) a merge
// field asks for.
#pragma once

#include <QString>

enum class EPersonValue { address, email, phone, relatedName, date, birthday, uid, property };

struct PersonValueRequest {
    EPersonValue kind;
    QString label; // the label (home, work, mobile, Father, ...), or the property's name
    QString part;  // of an address: Street, City, State, ZIP, Country, CountryCode
};
