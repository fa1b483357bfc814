// The program's tests for the files that are imported as recipients, not opened as mailing
// documents: text files and vCard files.
#pragma once

#include <QString>

// True when the MIME type of the file's extension begins with "text/" or "message/"; a file
// whose extension names no type counts as "text/plain" when its recorded file type is 'TEXT'.
bool IsTextFile(const QString& inPath);

// True for a vCard file: its extension is "vcf" or "vcard" (any case), or its first line is
// "BEGIN:VCARD", as address books export them under any name.
bool IsVCardFile(const QString& inPath);
