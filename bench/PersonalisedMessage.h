// What the message benchmarks share: a recipient's own fields filled into the mailing's
// message, as the mailing window fills them for each message (the subject has no merge tags,
// so its header form is its encoded words).
#pragma once

#include "HeaderForms.h"
#include "Message.h"

#include <QString>

#include <string>

namespace MessageBench {

// Recipient `index`: "Customer Número n" <customer{n}@example.org>, a subject and an HTML and a
// plain body with the name.
inline void Personalise(Message& ioMessage, int inIndex)
{
    const QString name = QStringLiteral("Customer N\u00FAmero %1").arg(inIndex);
    ioMessage.to = MakeAddressHeaderForm(name, QStringLiteral("customer%1@example.org").arg(inIndex)).c_str();
    ioMessage.recipientIndex = inIndex;
    ioMessage.messageNumber = inIndex;
    ioMessage.SetSubjectString(QStringLiteral("News for you, %1").arg(name));
    const QByteArray subject = ioMessage.subjectString.toUtf8();
    const std::string words = MakeSubjectWords(subject.constData(), size_t(subject.size()));
    ioMessage.subject.Clear();
    ioMessage.subject.AppendBytes(words.data(), long(words.size()));
    const std::string utf8 = name.toStdString();
    ioMessage.body = ("<html><body><h1>Hello " + utf8 + "</h1><p>" + std::string(2000, 'x') + "</p></body></html>").c_str();
    ioMessage.plainText = ("Hello " + utf8 + "\n\n" + std::string(1500, 'y') + "\n").c_str();
}

} // namespace MessageBench
