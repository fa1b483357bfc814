// ImportMessage: what the user is told at the end of an import, in the words of an alert (a
// headline and its explanation) or of one line on the command line.
//
// Every kind of import (text, vCard, property list) follows one rule: a file that gives nobody
// with an address is refused whole, changing no list, and the refusal says why. An import that
// goes through may still have something to tell (lines or cards that gave no one to mail): a
// note. Plain value; any thread.
#pragma once

#include <QFileInfo>
#include <QString>

#include <optional>

struct ImportMessage {
    QString message;
    QString explanation;

    static ImportMessage CouldNotOpen(const QString& inWhy)
    {
        return {QStringLiteral("The import file could not be opened."), inWhy};
    }
    static ImportMessage NobodyWithAddress(const QString& inWhy)
    {
        return {QStringLiteral("No recipient could be imported from the file."), inWhy};
    }
    // A file that is no text: a picture, an archive, another program's document. inHeld: what
    // its bytes hold instead ("Its 150 bytes hold 12 NUL bytes (the first on line 2)").
    static ImportMessage NotText(const QString& inHeld)
    {
        return {QStringLiteral("The import file is not a text file."),
                inHeld + QStringLiteral(": it may be a picture, an archive or another program's document. Export the "
                                        "recipients as a text (CSV) or vCard file.")};
    }
    // Why the path names no file to import (nothing there, or a folder); none when it names one.
    static std::optional<ImportMessage> ForMissingFile(const QString& inPath)
    {
        const QFileInfo file(inPath);
        if (!file.exists())
            return ImportMessage{QStringLiteral("The import file could not be found."), inPath};
        if (!file.isFile())
            return ImportMessage{QStringLiteral("The import file is a folder, not a file."), inPath};
        return std::nullopt;
    }
    bool IsEmpty() const { return message.isEmpty(); }
    // The headline and its explanation as one line.
    QString Text() const { return explanation.isEmpty() ? message : message + ' ' + explanation; }
};
