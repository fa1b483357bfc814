// The start of a mailing: the checks made before anything is sent (CheckBeforeSending; each
// refusal is told), the confirmation a received document needs first, and the hand-over to
// the send thread.
#include "CBrevantoWindow.h"

#include "CSendThread.h"
#include "ControlValues.h"
#include "FlaggedRecipients.h"
#include "HTMLRewriting.h"
#include "LocalPageFiles.h"
#include "MailingRecipientSource.h"
#include "MailingSnapshot.h"
#include "PageImager.h"
#include "PopBeforeSMTP.h"
#include "PreferenceGetters.h"
#include "Message.h"
#include "WholeFileWrite.h"

#include <QFileInfo>
#include <QUrl>

namespace {

std::function<void(CBrevantoWindow*)>& StartSendingHook()
{
    static std::function<void(CBrevantoWindow*)> hook;
    return hook;
}

} // namespace

void CBrevantoWindow::SetStartSendingHookForTests(std::function<void(CBrevantoWindow*)> inHook)
{
    StartSendingHook() = std::move(inHook);
}

// A second run never starts on a window that is sending or previewing: the engine walks the
// recipients by index, and two runs would send twice.
void CBrevantoWindow::StartSending()
{
    if (StartSendingHook()) {
        StartSendingHook()(this);
        return;
    }
    if (IsSending() || mPreviewing) {
        ShowAlertSheet(QStringLiteral("A mailing is in progress."),
                       QStringLiteral("Wait for it to end, or abort it, before sending again."));
        return;
    }
    if (RefuseWhileImporting())
        return;
    // A start asked for by the schedule stays one once the user said yes.
    if (AskBeforeSending([this, bySchedule = mStartedBySchedule] {
            mStartedBySchedule = bySchedule;
            StartSending();
            if (!IsSending())
                mStartedBySchedule = 0;
        }))
        return;
    if (!CheckBeforeSending())
        return;
    mSending = 1;
    mRun.abortSend = 0;
    mRun.pauseSend = 0;
    auto* thread = new CSendThread(*this);
    AdoptThread(thread);
    thread->Resume();
}

bool CBrevantoWindow::AskBeforeSending(std::function<void()> inThen)
{
    if (mReceivedGuard.IsOwn())
        return false;
    MailingDisclosure now = DiscloseMailing();
    if (mReceivedGuard.Allows(now))
        return false;
    std::weak_ptr<bool> alive = mAlive;
    mReceivedGuard.Ask(GetMainWindow(), std::move(now), [this, alive, then = std::move(inThen)] {
        if (alive.expired() || mCleanedUp)
            return;
        FillStoredPassword();
        then();
    });
    return true;
}

// Everything the mailing would send from this computer or fetch, as the user must see it before
// a received document sends: the server and its port, the attachments as every flagged
// recipient's message resolves them, the message source with what its page brings along, where
// a preview goes and when the mailing is scheduled.
MailingDisclosure CBrevantoWindow::DiscloseMailing()
{
    MailingDisclosure what;
    what.server = GetServerName();
    what.port = GetServerPort();
    what.user = GetUserName();
    what.recipients = CountFlaggedRecipients();
    what.cc = FieldText(ControlRole::CcField);
    what.bcc = FieldText(ControlRole::BccField);
    if (ResolveSender())
        what.previewTo = QString::fromUtf8(mSenderAddress.text);
    // The build copies every message to the sender's address, display name and all (its Bcc).
    if (GetIncludeBCCHeader())
        what.copyTo = what.previewTo;
    what.authentication = GetAuthenticationTypeValue();
    what.popPort = PopBeforeSMTPPort();
    what.returnPath = FieldText(ControlRole::ReturnPathField);
    what.replyTo = FieldText(ControlRole::ReplyToField);
    what.readReceipt = GetIncludeMDNHeader();
    what.fromAddressBook = CurrentSource() == ERecipientSource::addressBook;
    if (what.fromAddressBook)
        what.recipientGroup = GetGroupName();
    DiscloseSchedule(what);
    DiscloseRecipients(what);
    DiscloseMessageSource(what);
    return what;
}

// The schedule as its timer will run it: a repeat counts only with the box ticked, and with the
// period its rearming reads (RearmRepeatSchedule).
void CBrevantoWindow::DiscloseSchedule(MailingDisclosure& ioWhat)
{
    ReadScheduleControls();
    const bool repeats = ControlValue(ControlRole::RepeatCheckBox) == 1;
    ioWhat.SetSchedule(mScheduledTime, repeats ? std::clamp<SInt32>(mRepeatCount, 0, 32767) : 0, mRepeatUnit);
}

// Every address a message goes to, and the attachment texts (the per-recipient path, then the
// drawer's) resolved as each message's send resolves them: a text with merge tags once for every
// address of every flagged recipient.
void CBrevantoWindow::DiscloseRecipients(MailingDisclosure& ioWhat)
{
    QStringList texts;
    if (const QString perRecipient = GetControlText(Control(ControlRole::AttachmentPathField)); !perRecipient.isEmpty())
        texts << perRecipient;
    texts << mAttachmentPaths;
    QStringList tagged;
    const QString pageImage = OwnPageImage();
    for (const QString& text : std::as_const(texts)) {
        if (text == pageImage)
            continue; // made afresh from the page, whose files are shown, before every send
        if (text.contains(QLatin1Char('{')))
            tagged << text;
        else
            ioWhat.AddFile(text, text);
    }
    const MergeMailingValues mailing = ReadMergeValues();
    ForEachFlaggedAddress(*this, [&](const MergeRecipient& recipient) {
        ioWhat.AddRecipientAddress(recipient.address);
        if (tagged.isEmpty())
            return;
        const MergeFieldContext context = MergeContext(mailing, recipient);
        for (const QString& text : std::as_const(tagged))
            ioWhat.AddFile(ResolveAttachmentText(context, text), text, recipient.index);
    });
}

// A web message source is told with its host; a local one is a file it sends, with the files
// its page brings along: the images that go as parts of the message, or every file of its folder
// the page draws into its image (what the page imager lets it load).
void CBrevantoWindow::DiscloseMessageSource(MailingDisclosure& ioWhat)
{
    NormalizeURL();
    QString source = mWebPageURL;
    if (source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        ioWhat.SetWebSource(source);
        return;
    }
    if (source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        source = QUrl(source).toLocalFile();
    if (!source.startsWith(QLatin1Char('/')))
        return;
    ioWhat.AddFile(source, source);
    if (mImageHTML) {
        const LocalPageFiles drawn(source);
        for (const QString& file : drawn.Files())
            ioWhat.AddFile(file, file);
        return;
    }
    std::string page;
    if (GetControl32BitValue(Control(ControlRole::DispositionPopup)) == Message::kEmbedded &&
        ReadWholeFileBytes(source.toStdString(), &page) == noErr) {
        CText text;
        text.AppendBytes(page.data(), long(page.size()));
        std::vector<QString> images;
        RewriteImagesAsCid(text, QFileInfo(source).absolutePath(), images);
        for (const QString& image : images)
            ioWhat.AddFile(image, image);
    }
}

// The picture of the page the program makes itself before an Image HTML send; empty otherwise.
QString CBrevantoWindow::OwnPageImage() const
{
    return mImageHTML ? PageImager::ImagePath() : QString();
}

// A received document's window shows no stored password until the user trusts it; the field
// then gets it as if the document had just been opened (no unsaved change).
void CBrevantoWindow::FillStoredPassword()
{
    QString password;
    // Only the password stored for this very port: the document chose it, not the user.
    if (!GetPassword().isEmpty() ||
        GetServerPassword(GetServerName(), GetServerPort(), GetUserName(), &password, PasswordScope::storedPort) !=
            noErr ||
        password.isEmpty())
        return;
    SetFieldText(ControlRole::PasswordField, password);
    if (mSavedState && mSavedState->password.isEmpty())
        mSavedState->password = password;
}
