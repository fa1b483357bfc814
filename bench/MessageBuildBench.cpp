// Build-only rate of personalised messages: each has its own To name and address, a subject and
// an HTML and a plain body with the name, "Encode QP" on (base64 text parts), and optionally one
// 50 KB attachment, read and encoded once for the mailing as the window assembles it. Each
// message goes the engine's way: the mailing's message refilled for the recipient, copied into
// its send job, built and written to source text. A second row adds the attachment to each
// recipient's message afresh, as the window does for single jobs. The figure is messages per
// second.
#include "BuildSendJobMessage.h"
#include "CDeliveryWindow.h"
#include "CMailMessage.h"
#include "HeaderForms.h"
#include "MergeFieldContext.h"
#include "Message.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <string>

namespace {

class BenchWindow : public CDeliveryWindow {
public:
    QString GetServerName() const override { return QStringLiteral("smtp.example.com"); }
    QString GetUserName() const override { return QString(); }
    QString GetPassword() const override { return QString(); }
    UInt16 GetServerPort() const override { return 25; }
    SInt32 GetPopPeriod() const override { return 0; }
    SInt16 GetSecureMechanismValue() const override { return 1; }
    void SetSecureMechanismValue(SInt16) override {}
    SInt16 GetAuthenticationTypeValue() const override { return 0; }
    bool GetAcceptAnyCertificate() const override { return false; }
    QString GetMyEmail() const override { return QStringLiteral("sender@example.com"); }
    QString GetCharsetName() const override { return QStringLiteral("utf-8"); }
    SInt32 GetPriorityValue() const override { return 0; }
    QString GetRecipientFirstName(SInt32) const override { return QString(); }
    QString GetRecipientLastName(SInt32) const override { return QString(); }
    QString GetRecipientEmail(SInt32) const override { return QString(); }
    void ShowCurrentRecipient(const QString&, const QString&) override {}
    void UpdateProgress() override {}
    void RecordRecipientResult(UInt8, SInt32) override {}
    void UpdateBatchRate() override {}
    void AutoSaveIfDue() override {}
    void WaitWhilePaused() override {}
    void RefreshDeliveredList(SInt32) override {}
    void SetStatusText(const QString&) override {}
    void ListenToMessage(MessageT, void*) override {}
};

// A 50 KB file of random bytes in the folder.
QString MakeAttachmentFile(const QTemporaryDir& inFolder)
{
    const QString path = inFolder.path() + "/brochure.pdf";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QRandomGenerator random(7);
    for (int i = 0; i < 50 * 1024; ++i)
        file.putChar(char(random.bounded(256)));
    return path;
}

// The recipient's own fields, as the window fills them for each message.
void Personalise(Message& ioMessage, int inIndex)
{
    const QString name = QStringLiteral("Customer N\u00FAmero %1").arg(inIndex);
    ioMessage.to = MakeAddressHeaderForm(name, QStringLiteral("customer%1@example.org").arg(inIndex)).c_str();
    ioMessage.SetSubjectString(QStringLiteral("News for you, %1").arg(name));
    EncodeCFString(ioMessage, MergeFieldContext(), ioMessage.subject);
    const std::string utf8 = name.toStdString();
    ioMessage.body = ("<html><body><h1>Hello " + utf8 + "</h1><p>" + std::string(2000, 'x') + "</p></body></html>").c_str();
    ioMessage.plainText = ("Hello " + utf8 + "\n\n" + std::string(1500, 'y') + "\n").c_str();
}

Message MailingMessage()
{
    Message message;
    message.from = MakeAddressHeaderForm(QStringLiteral("Brevanto Sales"), QStringLiteral("sender@example.com")).c_str();
    message.mailServer = "smtp.example.com";
    message.attachmentDisposition = Message::kAttachment;
    return message;
}

size_t BuildSource(BenchWindow& ioWindow, const Message& inMessage)
{
    const Message job = inMessage;
    CMailMessage mail;
    BuildSendJobMessage(ioWindow, job, mail);
    return mail.WriteSource().size();
}

void BuildPersonalised(benchmark::State& state)
{
    const bool withAttachment = state.range(0) != 0;
    QTemporaryDir folder;
    BenchWindow window;
    Message message = MailingMessage();
    if (withAttachment)
        message.AddAttachment(MakeAttachmentFile(folder).toUtf8().constData());
    size_t bytes = 0;
    int index = 0;
    for (auto _ : state) {
        Personalise(message, index++);
        bytes += BuildSource(window, message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BuildPersonalised)->Arg(0)->Arg(1)->ArgName("attachment50KB");

// Each recipient's message made from its parts, as the mailing window prepares it for a single
// job: the attachment named by its path is added afresh for every recipient.
void BuildPersonalisedFromParts(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray attachmentPath = MakeAttachmentFile(folder).toUtf8();
    BenchWindow window;
    Message message = MailingMessage();
    size_t bytes = 0;
    int index = 0;
    for (auto _ : state) {
        Personalise(message, index++);
        message.attachments.RemoveAll();
        message.AddAttachment(attachmentPath.constData());
        bytes += BuildSource(window, message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BuildPersonalisedFromParts);

}  // namespace
