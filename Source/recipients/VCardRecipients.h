// VCardRecipients: the recipients a vCard file gives, one person per card that parsed, in the
// file's order. A person's names are N's first and last name or, for a card without them, its FN
// split at its last blank ("Mia Wong": Mia, Wong), unless that FN only repeats the card's
// organization or holds an address (a company's card, a card made for an address); the address
// is the card's primary one (ContactsRecord: the most preferred). A card without an address still
// gives its person, without an address: the list shows it unticked.
//
// Reads the whole file (vCard files are small; the list-file limit bounds it). Pure values, no
// window: any thread.
#pragma once

#include "ImportMessage.h"
#include "Person.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class VCard;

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
    // What the user is told of the cards without an address when others have one; empty when
    // every card has one.
    ImportMessage Note() const;
    // The first few names, then how many more ("Ann Lee, Bo Ng and 7 more").
    static QString SomeNames(const QStringList& inNames);

private:
    std::vector<Person> mPeople;
    QStringList mWithoutAddress;
    std::optional<ImportMessage> mUnreadable;
};
