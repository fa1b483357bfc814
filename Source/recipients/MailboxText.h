// MailboxText: the addresses written in one field of a contact file as mail programs and contact
// exports write them: bare ("ann@x.org"), as a mailbox with a name ("Ann Archer <ann@x.org>",
// "\"Doe, John\" <john@x.org>", what a copy from a mail program's To field gives), and several
// of them separated by commas or by " ::: " (how a web-mail export joins a person's addresses).
//
// Pure; any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

struct Mailbox {
    QString name; // as written, its quotes taken off; empty for a bare address
    QString address;
};

// The mailboxes of the field that hold "@", in order. A comma inside quotes or angle brackets
// separates nothing; a part without "@" is no address and is left out.
std::vector<Mailbox> MailboxesIn(QStringView inField);

// A mailbox's name as first and last name: "Last, First" by its comma, else the part before the
// last blank is the first name.
void SplitMailboxName(const QString& inName, QString& outFirst, QString& outLast);
