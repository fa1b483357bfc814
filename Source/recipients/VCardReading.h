// VCardReading: the cards of a vCard file or of an address book's card file, read by the rule
// every path that brings people in reads a person's text by. A value that is UTF-8, or names a
// CHARSET its bytes do not contradict, reads as it always did; the values of a card that are
// neither are read in the encoding TextEncodingGuess finds for that card's own such values, so
// that cards of one folder or file written by different programs (Windows-1251, KOI8-R,
// Windows-1250) each read in their own. Where the cards come together in one file, the encoding
// found for the whole file (inWhole) reads a card whose own reading reads its name no better.
// A card's name whose words, as read, are no words (NameLetters: "Íàòàëüÿ", "Jiøí", box-drawing
// pieces for KOI8-U's letters) is doubtful: whoever shows or sends it tells the user.
//
// Pure values; any thread.
#pragma once

#include "ContactsRecord.h"
#include "TextReading.h"
#include "VCard.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct ReadVCard {
    VCardChunk chunk;
    // The encoding found that read some of the card's values; empty when none had to be found.
    QString readAs;
    // The card's name, as read in it, holds words that are no words.
    bool doubtful = false;
};

std::vector<ReadVCard> ReadVCards(const QByteArray& inBytes, const std::optional<TextReading>& inWhole = std::nullopt,
                                  std::vector<VCardSkippedLine>* outOutside = nullptr);

// The card's name as the note and the log show it: N's names, else FN, else its organization.
QString VCardNameOf(const VCard& inCard);

// Installs ReadVCards as the address book's card reader (ContactsStore::InstallCardReader): the
// program's start-up calls it, so the address book's cards are read by the same rule.
void InstallAddressBookCardReader();

// What the log and the notes say of a card read in an encoding found for it: "The card of
// Наталья Соколова was not UTF-8 and was read as Windows-1251." (inWhose: "The card of", "The
// dropped card"), and where inDoubtful, that the name may not read as written.
QString CardReadingText(const QString& inName, const QString& inEncoding, bool inDoubtful,
                        const QString& inWhose = QStringLiteral("The card of"));

// What the log says of how an address book card's text was read: CardReadingText for a card
// read in an encoding found for it, or that its CHARSET was contradicted by its bytes (read as
// UTF-8); empty for a card read as it stands.
QString AddressBookReadingText(const ContactsRecord* inRecord);
// True when the card's name may not read as written: the encoding found for it reads its name as
// words that are no words (the user is told before a mailing). A CHARSET contradicted by UTF-8
// bytes is no doubt: UTF-8 reads them.
bool IsDoubtfulAddressBookReading(const ContactsRecord* inRecord);
