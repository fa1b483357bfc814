// Build-only rate of personalised messages: each has its own To name and address, a subject and
// an HTML and a plain body with the name, "Encode QP" on (base64 text parts), and optionally one
// 50 KB attachment, read and encoded once for the mailing as the window assembles it. Each
// message goes the engine's way: the mailing's message refilled for the recipient, copied into
// its send job, built and written to source text. A second row adds the attachment to each
// recipient's message afresh, as the window does for single jobs. The figure is messages per
// second.
#include "BuildSendJobMessage.h"
#include "CMailMessage.h"
#include "EncodedAttachmentCache.h"
#include "HeaderForms.h"
#include "Message.h"
#include "MessageSourceBuffer.h"
#include "PersonalisedMessage.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <thread>

namespace {

// The mailing window's build settings: UTF-8, no priority.
const MessageBuildSettings kSettings{QStringLiteral("utf-8"), 0};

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

Message MailingMessage()
{
    Message message;
    message.from = MakeAddressHeaderForm(QStringLiteral("Brevanto Sales"), QStringLiteral("sender@example.com")).c_str();
    message.mailServer = "smtp.example.com";
    message.attachmentDisposition = Message::kAttachment;
    return message;
}

// As a send job does: its own copy of the Message, built, its source written into a buffer kept
// between messages as the send road writes it.
size_t BuildSource(const Message& inMessage)
{
    const Message job = inMessage;
    CMailMessage mail;
    BuildSendJobMessage(kSettings, job, mail);
    MessageSourceBuffer source;
    mail.WriteSource(source.Text());
    return source.Text().size();
}

void BuildPersonalised(benchmark::State& state)
{
    const bool withAttachment = state.range(0) != 0;
    QTemporaryDir folder;
    Message message = MailingMessage();
    if (withAttachment)
        message.AddAttachment(MakeAttachmentFile(folder).toUtf8().constData());
    size_t bytes = 0;
    int index = 0;
    for (auto _ : state) {
        MessageBench::Personalise(message, index++);
        bytes += BuildSource(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BuildPersonalised)->Arg(0)->Arg(1)->ArgName("attachment50KB");

// Each recipient's message made from its parts, as the mailing window prepares it for a single
// job: the attachment named by its path is added afresh for every recipient. The file is left to
// settle first, as a file a user attaches has long been written: within a few seconds of a
// change every use reads the file again to see that it is unchanged.
void BuildPersonalisedFromParts(benchmark::State& state)
{
    QTemporaryDir folder;
    const QByteArray attachmentPath = MakeAttachmentFile(folder).toUtf8();
    std::this_thread::sleep_for(EncodedAttachmentCache::kSettle + std::chrono::milliseconds(100));
    Message message = MailingMessage();
    size_t bytes = 0;
    int index = 0;
    for (auto _ : state) {
        MessageBench::Personalise(message, index++);
        message.attachments.RemoveAll();
        message.AddAttachment(attachmentPath.constData());
        bytes += BuildSource(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BuildPersonalisedFromParts);

}  // namespace
