// VCardRecipients: the recipients a vCard file gives, one person per card, in the file's order.
// A person's names are N's first and last name or, for a card without them, its FN split at its
// last blank ("Mia Wong": Mia, Wong), unless that FN only repeats the card's organization or
// holds an address (a company's card, a card made for an address); the address is the card's
// most preferred one that is not empty (ContactsRecord's order of preference). A card without an
// address still gives its person, without an address: the list shows it unticked.
//
// A line that does not parse (a line break typed into a NOTE, a parameter that is not one, a
// quoted-printable value that is not...) is skipped and told, and its card keeps its other
// lines; a card of no line that parsed gives nobody. A file that is not UTF-8 reads its values
// that name no CHARSET (a CHARSET a value names comes first) in the encoding TextEncodingGuess
// finds for the file, or for the card where the file's reads its name no better (VCardReading),
// and says which, with the names read in it first and every name whose reading is doubtful. A CHARSET its value's bytes
// contradict (UTF-8 of several bytes a character under a single-byte charset, as phones and web
// services write) is not trusted: the value is read as UTF-8, and the note names those cards.
// The note also names people whose names hold a character no encoding reads (private use,
// U+FFFD) and names cut to fit a record.
//
// Reads the whole file (vCard files are small; the list-file limit bounds it). Pure values, no
// window: any thread.
#pragma once

#include "ImportMessage.h"
#include "Person.h"
#include "VCard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class VCardRecipients {
public:
    static VCardRecipients FromFile(const QString& inPath);
    static VCardRecipients FromBytes(const QByteArray& inBytes);
    // The person one card gives.
    static Person PersonOf(const VCard& inCard);

    const std::vector<Person>& People() const { return mPeople; }
    // The names of the people without an address, as the list shows them.
    const QStringList& WithoutAddress() const { return mWithoutAddress; }
    // Why the file gives nobody with an address (it could not be read, no card parsed, no card
    // holds an address); none when someone has one.
    std::optional<ImportMessage> Refusal() const;
    // What the user is told when others have an address: the cards without one, the lines
    // skipped, the encoding guessed; empty when there is nothing to tell.
    ImportMessage Note() const;
    // The lines skipped, in file order.
    const std::vector<VCardSkippedLine>& Skipped() const { return mSkipped; }
    // A skipped line as the log and the note tell it.
    static QString SkippedText(const VCardSkippedLine& inLine);
    // The first few names, then how many more ("Ann Lee, Bo Ng and 7 more").
    static QString SomeNames(const QStringList& inNames);
    // "2 names may not read as written (...); check them: Jiøí Dvoøák, ...": every one.
    static QString DoubtfulNamesText(const QStringList& inNames);

private:
    QString WithoutAddressText() const;
    QStringList NamesAsRead() const;
    QString SkippedLinesText() const;
    void NoteNameOf(const VCard& inCard, const Person& inPerson);
    void NoteReadingOf(const Person& inPerson, const QString& inEncoding, bool inDoubtful);
    QStringList NameTexts() const;

    std::vector<Person> mPeople;
    std::vector<VCardSkippedLine> mSkipped;
    QString mGuessedEncoding; // empty when every value was UTF-8 or named its CHARSET
    // The encodings found for cards, in the order first used, with the names read in each.
    struct ReadAs {
        QString encoding;
        QStringList names;
    };
    std::vector<ReadAs> mReadAs;
    QStringList mDoubtful; // names whose words as read are no words
    QStringList mWithoutAddress;
    QStringList mContradicted;      // the cards' names whose CHARSET their bytes contradicted
    QString mContradictedCharset;   // the first such CHARSET
    QStringList mUnreadableNames;   // names holding a character no encoding reads, as shown
    QStringList mCut;               // names cut to fit a record
    std::optional<ImportMessage> mUnreadable;
};
