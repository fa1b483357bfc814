// Reading a mailing document file: the whole file parsed as a property list whose root is a
// dictionary (what opening a mailing needs), and the stricter test of whether a file is one of
// this program's mailings at all (the writer always puts a "Version" text in it).
// Any thread; nothing here touches a window.
#pragma once

#include "CFPropertyList.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

// Reads a document's bytes as read from its file, beside the parser: it is shown the bytes and
// told how to say how far it has read (the bytes before are not read again; it ends saying all
// of them). It runs on an OS thread of its own while the bytes are parsed, so it must touch
// nothing but the bytes and its own state.
using DocumentBytesReader = std::function<void(QByteArrayView inBytes, const std::function<void(qsizetype)>& inReadTo)>;

// The file's root dictionary; false (and outDictionary untouched) when the file cannot be read
// or holds no property-list dictionary, the reason for the user in outReason. inBeside, when
// given, reads the file's bytes while they are parsed, and is done when this returns.
bool ReadDocumentDictionary(const QString& inPath, CFPropertyList* outDictionary, QString* outReason,
                            const DocumentBytesReader& inBeside = {});
// True for a readable property-list dictionary that holds "Version" as a text. The version's
// value is not compared with anything.
bool IsMailingDocumentFile(const QString& inPath);
