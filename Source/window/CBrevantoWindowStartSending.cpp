// The start of a mailing: the checks made before anything is sent (CheckBeforeSending; each
// refusal is told), the confirmation a received document needs first, and the hand-over to
// the send thread.
#include "CBrevantoWindow.h"

#include "CSendThread.h"
#include "ControlValues.h"
#include "HTMLRewriting.h"
#include "MailingSnapshot.h"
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
    if (!mReceivedGuard.IsTrusted()) {
        // A start asked for by the schedule stays one once the user said yes.
        RunOnceTrusted([this, bySchedule = mStartedBySchedule] {
            mStartedBySchedule = bySchedule;
            StartSending();
            if (!IsSending())
                mStartedBySchedule = 0;
        });
        return;
    }
    if (!CheckBeforeSending())
        return;
    mSending = 1;
    mRun.abortSend = 0;
    mRun.pauseSend = 0;
    auto* thread = new CSendThread(*this);
    AdoptThread(thread);
    thread->Resume();
}

void CBrevantoWindow::RunOnceTrusted(std::function<void()> inThen)
{
    if (mReceivedGuard.IsTrusted()) {
        inThen();
        return;
    }
    std::weak_ptr<bool> alive = mAlive;
    mReceivedGuard.Ask(GetMainWindow(), DiscloseMailing(), [this, alive, then = std::move(inThen)] {
        if (alive.expired() || mCleanedUp)
            return;
        FillStoredPassword();
        then();
    });
}

// Every file of this computer the mailing would put into its messages, as the user must see it
// before a received document sends: attachments (per-recipient paths with their tags), a local
// message source and the images its page brings along.
MailingDisclosure CBrevantoWindow::DiscloseMailing()
{
    MailingDisclosure what;
    what.server = GetServerName();
    what.user = GetUserName();
    what.recipients = CountFlaggedRecipients();
    what.cc = FieldText(ControlRole::CcField);
    what.bcc = FieldText(ControlRole::BccField);
    what.localFiles = mAttachmentPaths;
    const QString perRecipient = GetControlText(Control(ControlRole::AttachmentPathField)).trimmed();
    if (!perRecipient.isEmpty())
        what.localFiles << perRecipient;
    NormalizeURL();
    QString source = mWebPageURL;
    if (source.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        source = QUrl(source).toLocalFile();
    if (source.startsWith(QLatin1Char('/'))) {
        what.localFiles << source;
        std::string page;
        if (GetControl32BitValue(Control(ControlRole::DispositionPopup)) == Message::kEmbedded &&
            ReadWholeFileBytes(source.toStdString(), &page) == noErr) {
            CText text;
            text.AppendBytes(page.data(), long(page.size()));
            std::vector<QString> images;
            RewriteImagesAsCid(text, QFileInfo(source).absolutePath(), images);
            for (const QString& image : images)
                what.localFiles << image;
        }
    }
    what.localFiles.removeDuplicates();
    return what;
}

// A received document's window shows no stored password until the user trusts it; the field
// then gets it as if the document had just been opened (no unsaved change).
void CBrevantoWindow::FillStoredPassword()
{
    QString password;
    if (!GetPassword().isEmpty() || GetServerPassword(GetServerName(), GetUserName(), &password) != noErr ||
        password.isEmpty())
        return;
    SetFieldText(ControlRole::PasswordField, password);
    if (mSavedState && mSavedState->password.isEmpty())
        mSavedState->password = password;
}
