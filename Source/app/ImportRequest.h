// ImportRequest: the people-import request, `brevanto --import FILE`, which a running Brevanto
// receives as its import event. A property list of people (an array of dictionaries with "First
// Name", "Last Name" and "Email Address", as a contacts program hands them over) is written as a
// text file of their lines and opened as a new mailing; any other file is imported into a new
// mailing as the window's Import File imports it (a text or a vCard file).
//
// A file that gives nobody with an address is refused in words. The invoking process reads the
// file whole, as the import will, before it hands the request over (EReading::whole), so that
// the refusal reaches its terminal with a non-zero exit and no window opens; the running
// instance looks only at what it sees at once (the file is there, a property list's people) and
// leaves the reading to the window's import, which refuses in its own alert.
// Refusal and PeopleList: any thread, no window.
#pragma once

#include "CFPropertyList.h"
#include "ImportMessage.h"

#include <QString>

#include <optional>

namespace ImportRequest {

enum class EReading { atOnce, whole };

// Why the request for the file is refused; none when it goes ahead.
std::optional<ImportMessage> Refusal(const QString& inPath, EReading inReading);

// The people of a file written as a property list (null when it holds no value); none when the
// file does not begin as a property list does.
std::optional<CFPropertyList> PeopleList(const QString& inPath);

} // namespace ImportRequest
