// The window's side of a mailing run: the plan it reads once, the progress views it shows and
// hides around the run, the message it fills for each recipient, and the run's end. The run
// itself is CMailingEngine's, on the window's send thread.
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "CharsetConversion.h"
#include "CMailingEngine.h"
#include "CTimeThread.h"
#include "ControlValues.h"
#include "EventPass.h"
#include "HeaderForms.h"
#include "PageImager.h"
#include "LThread.h"
#include "MergeFieldValues.h"
#include "MessageSourceParts.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "Presenter.h"
#include "SendSecureMessage.h"
#include "SheetController.h"
#include "ApplicationTile.h"
#include "DockTile.h"

#include <QFile>

CMailingEngine CBrevantoWindow::Engine()
{
    return CMailingEngine(mRun, *this, *this, mMessage, mMergeRecipient);
}

void CBrevantoWindow::RunMailing()
{
    PrepareMailingRun();
    if (Engine().Run())
        FinishSendFlags();
    EndMailingRun();
}

void CBrevantoWindow::FinishSendFlags()
{
    Engine().FinishSendFlags();
}

MailingPlan CBrevantoWindow::ReadMailingPlan() const
{
    MailingPlan plan;
    plan.server = ReadSendServerRecord(*this);
    plan.pop = PopLogin::Read(*this);
    plan.throttle = mThrottle;
    plan.build = MessageBuildSettings::Read(*this);
    // A received document's messages are copied to the sender only where its sheet showed it.
    // Nor does it log in by POP unless the sheet showed that log-in: its password would go
    // somewhere the user never saw.
    if (const MailingDisclosure* shown = mReceivedGuard.Confirmed()) {
        if (!shown->CopyShown(QString::fromUtf8(mSenderAddress.text)))
            plan.build.preferences->includeBCCHeader = false;
        if (!shown->PopLoginShown(plan.pop.type))
            plan.pop.type = 0;
    }
    plan.merge = ReadMergeValues();
    plan.recipientAttachment = GetControlText(Control(ControlRole::AttachmentPathField));
    plan.useBinHex = GetControl32BitValue(Control(ControlRole::BinHexCheckBox)) == 1;
    plan.attachmentDisposition = SInt16(GetControl32BitValue(Control(ControlRole::DispositionPopup)));
    plan.resendOnError = GetResendOnError();
    plan.resetRecipients = GetResetRecipients();
    plan.autoSave = GetAutoSave();
    plan.autoSavePeriod = GetAutoSavePeriod();
    plan.autoSaveLog = GetAutoSaveLog();
    plan.playSuccessSound = ReadTrueRuleFlag(kPlaySuccessSoundKey, false);
    plan.playErrorSound = ReadFalseRuleFlag(kPlayErrorSoundKey, true);
    plan.startPaused = ReadTrueRuleFlag(kStartMailingPausedKey, false);
    plan.consecutiveErrors = gEnvironment ? gEnvironment->consecutiveErrors : 3;
    return plan;
}

// The run's plan read once, the engine's state afresh, then the progress views.
void CBrevantoWindow::PrepareMailingRun()
{
    ReadThrottleSettings();
    mRun.source = SInt16(CurrentSource());
    Engine().StartRun(ReadMailingPlan(), CountFlaggedRecipients());
    mSending = 1;
    for (ControlRole role : {ControlRole::SendButton, ControlRole::PreviewButton, ControlRole::RawSourceButton,
                             ControlRole::CloseProgressButton})
        DisableControl(Control(role));
    HideControl(Control(ControlRole::ReportsButton));
    if (ControlRef caption = Control(ControlRole::ElapsedCaption)) {
        auto* thread = new CTimeThread(caption);
        mRun.timeThread = thread;
        AdoptThread(thread);
        thread->Resume();
    }
    deliveredList.RemoveAll();
    RefreshDeliveredList(0);
    SetControlTitleWithCFString(Control(ControlRole::StatusCaption), QString());
    SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption), QString());
    SetControlTitleWithCFString(Control(ControlRole::PauseButton),
                                mRun.pauseSend ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    if (mRun.pauseSend)
        DrawDockProgress(0, mRun.totalCount);
}

// The flags of the source the run started with; null when it has none.
std::vector<bool>* CBrevantoWindow::RunSendFlags()
{
    SendFlags& flags = ERecipientSource(mRun.source) == ERecipientSource::imported ? mImportSendFlags : mABSendFlags;
    return flags ? &*flags : nullptr;
}

const std::vector<bool>* CBrevantoWindow::RunSendFlags() const
{
    return const_cast<CBrevantoWindow*>(this)->RunSendFlags();
}

SInt32 CBrevantoWindow::RecipientCount() const
{
    return CountRecipients();
}

bool CBrevantoWindow::HasSendFlags() const
{
    return RunSendFlags() != nullptr;
}

bool CBrevantoWindow::IsFlagged(SInt32 inIndex) const
{
    const std::vector<bool>* flags = RunSendFlags();
    return flags && inIndex >= 0 && size_t(inIndex) < flags->size() && (*flags)[size_t(inIndex)];
}

void CBrevantoWindow::GetRecipientNameAndAddresses(SInt32 inIndex, QString& outName, QString& outAddresses) const
{
    const_cast<CBrevantoWindow*>(this)->GetRecipientNameAndAddress(ERecipientSource(mRun.source), inIndex, outName,
                                                                    outAddresses);
}

void CBrevantoWindow::MailingStarting()
{
    ShowControl(Control(ControlRole::AbortButton));
    ShowControl(Control(ControlRole::PauseButton));
    HideProgress();
    LogMailingHeader(false);
    ControlRef bar = Control(ControlRole::SendProgressBar);
    ShowControl(bar);
    SetProgressIndeterminate(bar, false);
    SetControl32BitMinimum(bar, 0);
    SetControl32BitMaximum(bar, 32767);
    SetControl32BitValue(bar, 0);
    if (gEnvironment && gEnvironment->simulate && !GetSimulateToSelf())
        Presenter::Get().ShowAlert(AlertKind::note, QStringLiteral("Simulate send is on."),
                                   QStringLiteral("Messages will not really be sent."), AlertButtons::ok);
}

// Only while the progress sheet shows it: a recipient's last address leaves no status behind.
void CBrevantoWindow::RecipientDone()
{
    if (SheetController::IsSheetShown(BuiltWindow(ENibWindow::progress)))
        SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption), QString());
}

void CBrevantoWindow::ClearProgressStatus()
{
    SetControlTitleWithCFString(Control(ControlRole::ProgressStatusCaption), QString());
}

void CBrevantoWindow::LetOneEventThrough()
{
    EventPass::LetOneEventThrough();
}

void CBrevantoWindow::PrepareRecipientMessage(const MailingPlan& inPlan)
{
    Message& message = mMessage;
    message.messageNumber = mRun.messageNumber;
    message.recipientIndex = mRun.recipientIndex;
    message.carriedIndexes.clear();
    message.attachments.RemoveAll();
    message.attachmentError = 0;
    message.attachmentErrorText.Clear();

    // Names and addresses go through the header forms: no CR, LF or control reaches a header.
    const QString& name = mMergeRecipient.displayName;
    const QString& address = mMergeRecipient.address;
    message.to = MakeAddressHeaderForm(name, address).c_str();
    message.toDisplay = MakeAddressDisplayForm(name, address).c_str();

    const MergeFieldContext context = MergeContext(inPlan.merge);
    message.SetSubjectString(inPlan.merge.subject);
    EncodeCFString(message, context, message.subject);

    // A message whose values its parts' encoding cannot hold goes in UTF-8 as a whole: never
    // "?" or another set's bytes under the label. Before the run the user agreed to it (or,
    // unattended, the log said so); the log tells of each message.
    message.textCharset.clear();
    message.sentNote.clear();
    const MessageCharsets sets = MessageCharsets::Of(
        message.contentType.text, inPlan.build.charsetName,
        std::string_view(mMessageText.buffer ? mMessageText.buffer : "", size_t(mMessageText.length)));
    QStringList unheld;
    if (!ExpandMessageTexts(message, context, sets, unheld)) {
        message.sentNote = QStringLiteral("Sent in Unicode (UTF-8): %1 (%2 can not hold %3)")
                               .arg(QString::fromUtf8(message.toDisplay.buffer, message.toDisplay.length),
                                    CharsetsNamed(sets), unheld.join(QStringLiteral(" ")));
        QStringList none;
        ExpandMessageTexts(message, context, sets.Unicode(), none);
        message.textCharset = QStringLiteral("UTF-8");
    }
    message.ApplyPreambleAndEpilogue();

    // A path that names no readable file fails the message (the build reports it).
    if (!inPlan.recipientAttachment.isEmpty())
        AttachResolved(message, ResolveAttachmentText(context, inPlan.recipientAttachment));
    if (!mAttachmentPaths.isEmpty()) {
        message.useBinHex = inPlan.useBinHex;
        message.attachmentDisposition = inPlan.attachmentDisposition;
        for (const QString& next : mAttachmentPaths)
            AttachResolved(message, ResolveAttachmentText(context, next));
        LThread::Yield();
    }
}

QString CBrevantoWindow::ResolveAttachmentText(const MergeFieldContext& inContext, const QString& inText)
{
    if (!inText.contains(QLatin1Char('{')))
        return inText;
    CText path{"", Message::kTextStep};
    path.AppendCFString(inText);
    ExpandPlainMergeTags(inContext, path);
    return QString::fromUtf8(path.buffer ? path.buffer : "", path.length);
}

// A received document's messages carry only the files its user was shown, each read at the real
// place that was shown (MailingDisclosure::Permits); anything else fails that message. The
// picture the program made of the page is its own: what went into it was held when it was made.
void CBrevantoWindow::AttachResolved(Message& ioMessage, const QString& inPath) const
{
    QString path = inPath;
    QString why;
    if (const MailingDisclosure* shown = mReceivedGuard.Confirmed();
        shown && !inPath.isEmpty() && inPath != OwnPageImage() && !shown->Permits(inPath, &path, &why)) {
        ioMessage.RefuseAttachment(why.toUtf8().constData());
        return;
    }
    ioMessage.AddAttachment(path.toUtf8().constData());
}

namespace {

// The text's bytes from the set they are in to the set their part is written in; false (the
// text's characters the target cannot hold told to ioUnheld) when it cannot hold them.
bool WriteInPart(const CText& inTemplate, const QString& inFrom, const QString& inTo, CText& outText,
                 QStringList& ioUnheld)
{
    const QByteArray bytes(inTemplate.buffer ? inTemplate.buffer : "", inTemplate.length);
    const std::optional<QByteArray> written = TranscodeCharset(bytes, inFrom, inTo);
    outText.Clear();
    if (written) {
        outText.AppendBytes(written->constData(), long(written->size()));
        return true;
    }
    outText.AppendBytes(bytes.constData(), long(bytes.size()));
    const std::optional<QString> text = DecodeFromCharset(bytes, inFrom);
    for (const QString& character : text ? UnheldCharacters(*text, inTo) : QStringList{QStringLiteral("\uFFFD")}) {
        if (!ioUnheld.contains(character))
            ioUnheld.append(character);
    }
    return false;
}

} // namespace

// The body and the side texts for this recipient. The tracking image goes into HTML texts only:
// in a plain text the reader would see its tag. Each text is first written in the set of the
// part it lands in (the preamble and epilogue in the body's), then its tags are filled, every
// value written in that set too.
bool CBrevantoWindow::ExpandMessageTexts(Message& ioMessage, const MergeFieldContext& inContext,
                                         const MessageCharsets& inSets, QStringList& ioUnheld)
{
    const qsizetype unheldBefore = ioUnheld.size();
    const bool plainMessage = ioMessage.contentType.StartsWithNoCase("text/plain");
    MergeFieldContext bodyContext = inContext;
    bodyContext.partCharset = inSets.bodyTarget;
    bodyContext.unheld = &ioUnheld;
    MergeFieldContext plainContext = bodyContext;
    plainContext.partCharset = inSets.plainTarget;
    const auto expand = [&bodyContext, plainMessage](CText& ioText) {
        if (plainMessage)
            ExpandPlainMergeTags(bodyContext, ioText);
        else
            ExpandMergeTags(bodyContext, ioText);
    };
    bool written = true;
    ioMessage.body.Clear();
    // The image's path is asked for only when the page goes as an image: finding it makes sure its
    // folder exists, half a dozen system calls a message that need not be paid otherwise.
    if (!mImageHTML) {
        const bool mergeable = ContentTypeTakesTags(ioMessage.contentType.text);
        if (!mergeable || IsSameCharset(inSets.body, inSets.bodyTarget)) {
            ioMessage.body.AssignText(mMessageText);
        } else if (!WriteInPart(mMessageText, inSets.body, inSets.bodyTarget, ioMessage.body, ioUnheld)) {
            written = false;
            ioMessage.RefuseAttachment(QStringLiteral("The message could not be written in %1: its page is not "
                                                      "valid %2.")
                                           .arg(inSets.bodyTarget, inSets.body)
                                           .toUtf8()
                                           .constData());
        } else if (!plainMessage) {
            RelabelMetaCharset(ioMessage.body, inSets.bodyTarget.toLatin1().constData());
        }
        if (inSets.wholeSource)
            ExpandMessageSource(bodyContext, ioMessage.body, inSets.unicode);
        else if (mergeable)
            expand(ioMessage.body);
    } else if (const QString image = PageImager::ImagePath();
               !image.isEmpty() && QFile::exists(image) && !mAttachmentPaths.contains(image)) {
        // Imaging puts the page in the attachments drawer, which sends it already: once is enough.
        PageImager::AddImagePart(ioMessage);
    }
    written &= WriteInPart(mPlainTextAlternative, inSets.chosen, inSets.plainTarget, ioMessage.plainText, ioUnheld);
    ExpandPlainMergeTags(plainContext, ioMessage.plainText);
    written &= WriteInPart(mPreamble, inSets.chosen, inSets.bodyTarget, ioMessage.preamble, ioUnheld);
    expand(ioMessage.preamble);
    written &= WriteInPart(mEpilogue, inSets.chosen, inSets.bodyTarget, ioMessage.epilogue, ioUnheld);
    expand(ioMessage.epilogue);
    return written && ioUnheld.size() == unheldBefore;
}

// What the window shows of the run's end; the engine decides and logs it.
void CBrevantoWindow::EndMailingRun()
{
    // The list as the run left it: during the run it was drawn at most ten times a second.
    mRun.listPacer.Reset();
    RefreshDeliveredList(deliveredList.Count());
    ControlRef bar = Control(ControlRole::SendProgressBar);
    SetControl32BitValue(bar, 0);
    HideControl(Control(ControlRole::AbortButton));
    HideControl(Control(ControlRole::PauseButton));
    EnableControl(Control(ControlRole::CloseProgressButton));
    if (deliveredList.Count() > 0) {
        EnableControl(Control(ControlRole::ReportsButton));
        ShowControl(Control(ControlRole::ReportsButton));
    } else if (!mCleanedUp) {
        ShowAlertSheet(QStringLiteral("Mail was not sent. Check server settings and the internet connection."),
                       QString());
    }
    if (mRun.timeThread) {
        mRun.timeThread->RequestStop();
        mRun.timeThread = nullptr;
    }
    const MailingRunEnd end = Engine().EndRun();
    ShowRunSummary(end);
    UpdateErrorCount();
    for (ControlRole role : {ControlRole::SendButton, ControlRole::PreviewButton, ControlRole::RawSourceButton})
        EnableControl(Control(role));
    HideControl(bar);
    mSending = 0;
    ApplicationTile::Restore();
    if (end.resendShortly)
        SetControlTitleWithCFString(Control(ControlRole::RecipientCaption),
                                    QStringLiteral("One or more errors occurred: will resend shortly..."));
    if (mRun.plan.autoSaveLog)
        WriteRunLogs(UInt32(std::max<SInt64>(0, mRun.endTime - mRun.startTime)));
}
