// The checks a mailing passes before anything goes out, and the assembly of the window's
// message from its fields: the Send command's refusals in their order, the network caution,
// Validate and AssembleMessage with the automatic choice of the authentication mechanism.
#include "CBrevantoWindow.h"

#include "AlertHelpers.h"
#include "VCardReading.h"
#include "CEnvironment.h"
#include "ControlValues.h"
#include "FlaggedRecipients.h"
#include "HeaderForms.h"
#include "NetworkChecks.h"
#include "PageImager.h"
#include "PopBeforeSMTP.h"
#include "PreferenceGetters.h"
#include "Presenter.h"
#include "RecipientBlacklist.h"
#include "SecureRoadLoader.h"
#include "LThread.h"
#include "MailboxText.h"
#include "UnheldValuesCheck.h"

#include <QFile>

namespace {

constexpr SInt16 kAutomaticMechanism = 1;

// The blacklist holds at every Send, whether or not Apply Blacklist was pressed: the flagged
// recipients it names are unflagged, each told in the log. Their count.
SInt32 HoldBlacklist(CBrevantoWindow& ioWindow)
{
    const RecipientBlacklist blacklist;
    const std::vector<SInt32> held = blacklist.UnflagMatches(ioWindow);
    for (SInt32 index : held) {
        QString name;
        QString addresses;
        ioWindow.GetRecipientNameAndAddress(ioWindow.CurrentSource(), index, name, addresses);
        if (gEnvironment)
            gEnvironment->LogLine(("Not sent, blacklisted: [" + QString::number(index) + "] " + name + ", " + addresses)
                                      .toUtf8()
                                      .constData());
    }
    if (!held.empty())
        ioWindow.RefreshSendColumn();
    return SInt32(held.size());
}

// Every message goes out over the secure road: without its module (a damaged installation)
// the mailing is refused at once, rather than failing recipient by recipient.
bool SecureRoadReady(CBrevantoWindow& ioWindow)
{
    if (SecureRoadLoader::Entries())
        return true;
    const QString reason = QString::fromStdString(SecureRoadLoader::UnavailableText());
    if (gEnvironment)
        gEnvironment->LogLine(reason.toUtf8().constData());
    ioWindow.ShowAlertSheet("Mail can not be sent because a part of Brevanto is missing.", reason);
    return false;
}

} // namespace

Boolean CBrevantoWindow::CheckBeforeSending()
{
    if (!SecureRoadReady(*this))
        return false;
    if (GetVerifyEmailAddresses() && !VerifyAddresses(true))
        return false;
    if (CountRecipients() <= 0) {
        ShowAlertSheet("There are no recipients to send mail to.", QString());
        return false;
    }
    mRun.blacklisted = HoldBlacklist(*this);
    if (CountFlaggedRecipients() <= 0) {
        ShowAlertSheet("There are no selected recipients to send mail to.",
                       "Either the list of recipients is empty, or none are selected.");
        return false;
    }
    if (!ImageWebPageIfRequested() || !ConfirmNetworkReachable())
        return false;
    if (!ResolveSender()) {
        ShowAlertSheet("Mail can not be sent because the sender is unspecified.", QString());
        return false;
    }
    return ConfirmAddressBookReadings() && Validate(false) && ConfirmUnheldValues();
}

Boolean CBrevantoWindow::ConfirmAddressBookReadings()
{
    if (CurrentSource() != ERecipientSource::addressBook || !mABSendFlags)
        return true;
    QStringList doubtful;
    for (size_t index = 0; index < mPeople.size() && index < mABSendFlags->size(); ++index) {
        if ((*mABSendFlags)[index] && IsDoubtfulAddressBookReading(mPeople[index]))
            doubtful.append(AddressBookReadingText(mPeople[index]));
    }
    if (doubtful.isEmpty())
        return true;
    const QString title = doubtful.size() == 1
                              ? QStringLiteral("A name in the address book may not read as written.")
                              : QStringLiteral("%1 names in the address book may not read as written.").arg(doubtful.size());
    for (const QString& line : doubtful)
        LogLine(line);
    if (mUnattendedStart || mStartedBySchedule || mResending) {
        LogLine(title + QStringLiteral(" Sent as read."));
        return true;
    }
    const QString explanation = doubtful.join(u'\n') +
                                QStringLiteral("\n\nThe messages go to them with the names as read. Click OK to send, or "
                                               "Cancel to correct the cards first.");
    const SInt16 answer = Presenter::Get().ShowAlert(AlertKind::caution, title, explanation, AlertButtons::okCancel);
    if (answer != kAlertStdAlertOKButton) {
        LogLine(QStringLiteral("Not sent: ") + title);
        return false;
    }
    LogLine(title + QStringLiteral(" Sent as read."));
    return true;
}

// Before the run: the people whose merged values (or the side texts whose characters) the set
// of the part they land in cannot hold are told, and the user chooses to send those messages in
// UTF-8 or to send nothing. A run no one is present for sends them in UTF-8 and logs it.
Boolean CBrevantoWindow::ConfirmUnheldValues()
{
    const MessageCharsets sets =
        MessageCharsets::Of(mMessage.contentType.text, GetCharsetName(),
                            std::string_view(mMessageText.buffer ? mMessageText.buffer : "", size_t(mMessageText.length)));
    if (sets.AllUnicode())
        return true;
    const bool bodyTakesTags = !mImageHTML && ContentTypeTakesTags(mMessage.contentType.text);
    UnheldValuesCheck check(sets, bodyTakesTags ? &mMessageText : nullptr, mPlainTextAlternative, mPreamble,
                            mEpilogue);
    if (check.Needed()) {
        SetStatusText("Checking the recipients' names against the message's encoding");
        const MergeMailingValues mailing = ReadMergeValues();
        ForEachFlaggedAddress(
            *this,
            [&](const MergeRecipient& recipient) {
                check.Check(MergeContext(mailing, recipient),
                            QString::fromStdString(MakeAddressDisplayForm(recipient.displayName, recipient.address)));
            },
            50);
        HideProgress();
    }
    if (!check.Found())
        return true;
    for (const QString& line : check.LogLines())
        LogLine(line);
    const QString sending = QStringLiteral("Those messages go in Unicode (UTF-8).");
    if (mUnattendedStart || mStartedBySchedule || mResending) {
        LogLine(sending);
        return true;
    }
    const SInt16 answer = Presenter::Get().ShowAlert(AlertKind::caution, check.Title(), check.Explanation(),
                                                     AlertButtons::okCancel);
    if (answer != kAlertStdAlertOKButton) {
        LogLine(QStringLiteral("Not sent: ") + check.Title());
        return false;
    }
    LogLine(sending);
    return true;
}

Boolean CBrevantoWindow::ConfirmNetworkReachable()
{
    if (IsMailServerReachable(GetServerName()))
        return true;
    if (mUnattendedStart) {
        if (gEnvironment)
            gEnvironment->LogLine("This computer does not seem to be connected to the Internet; sending anyway.");
        return true;
    }
    return ShowCautionAlert("This computer does not seem to be connected to the Internet.",
                            "Run Network Diagnostics from the Help menu for help. Click OK to continue sending or "
                            "Cancel to abort.") == kAlertStdAlertOKButton;
}

Boolean CBrevantoWindow::Validate(Boolean inRawSource)
{
    SetStatusText("Validating");
    SaveServerDefaults(true);
    if (GetServerName().trimmed().isEmpty()) {
        HideProgress();
        ShowAlertSheet("Please specify a mail server.",
                       "Click the \"Server Settings...\" button to open the server settings window to do so.");
        return false;
    }
    if (mSenderAddress.Length() == 0) {
        HideProgress();
        ShowAlertSheet("Sender email is empty.",
                       CurrentSource() == ERecipientSource::addressBook
                           ? "The sender email is being retrieved from the Address Book \"Me\" record and is used to "
                             "specify the return address of the mail message."
                           : "The sender email is used to specify the return address of the mail message.");
        return false;
    }
    if (!CheckTypedAddresses()) {
        HideProgress();
        return false;
    }
    GetPreamble(mPreamble);
    GetPlainTextAlternative(mPlainTextAlternative);
    GetEpilogue(mEpilogue);
    if (GetControlText(Control(ControlRole::SubjectField)).isEmpty() &&
        ReadFalseRuleFlag(kWarnIfSubjectEmptyKey, true)) {
        const SInt16 answer = ShowCautionAlert("The subject of the message is empty.",
                                               inRawSource ? "Do you want to continue generating the raw source?"
                                                           : "Do you want to continue sending the message?");
        if (answer != kAlertStdAlertOKButton) {
            HideProgress();
            return false;
        }
    }
    NormalizeURL();
    if (!LoadWebDocument()) {
        HideProgress();
        return false;
    }
    AssembleMessage(inRawSource);
    HideProgress();
    return true;
}

// Every address the user typed (the sender, Cc, Bcc, Reply-To, Return Path) is held to the
// import's rule before anything is built: one the send would refuse is told, with why, and
// nothing is sent, rather than every message failing.
Boolean CBrevantoWindow::CheckTypedAddresses()
{
    const struct {
        const char* field;
        QString text;
    } typed[] = {{"sender's address", QString::fromUtf8(mSenderAddress.text)},
                 {"Cc", FieldText(ControlRole::CcField)},
                 {"Bcc", FieldText(ControlRole::BccField)},
                 {"Reply-To", FieldText(ControlRole::ReplyToField)},
                 {"Return Path", FieldText(ControlRole::ReturnPathField)}};
    for (const auto& one : typed) {
        if (one.text.trimmed().isEmpty())
            continue;
        const TypedAddressVerdict verdict = ReadTypedAddress(one.text);
        if (verdict.refusal.isEmpty())
            continue;
        LogLine(QStringLiteral("Not sent: the %1 can not be used: %2").arg(QLatin1String(one.field), verdict.refusal));
        ShowAlertSheet(QStringLiteral("The %1 can not be used.").arg(QLatin1String(one.field)), verdict.refusal);
        return false;
    }
    return true;
}

Boolean CBrevantoWindow::AssembleMessage(Boolean inRawSource)
{
    SetStatusText("Assembling message");
    mMessage.attachments.RemoveAll();
    const QString image = PageImager::ImagePath();
    if (mImageHTML && !image.isEmpty() && QFile::exists(image)) {
        mMessage.body.Clear();
        PageImager::AddImagePart(mMessage);
    }
    // Every field is taken as it stands now: one emptied since the last run leaves nothing behind.
    mMessage.cc.AssignCFString(FieldText(ControlRole::CcField));
    mMessage.bcc.AssignCFString(FieldText(ControlRole::BccField));
    mMessage.returnPath.AssignCFString(FieldText(ControlRole::ReturnPathField));
    mMessage.replyTo.AssignCFString(FieldText(ControlRole::ReplyToField));
    const QString senderName = QString::fromUtf8(mSenderName.text);
    const QString senderAddress = QString::fromUtf8(mSenderAddress.text);
    mMessage.from.Assign(MakeAddressHeaderForm(senderName, senderAddress).c_str());
    mMessage.fromDisplay.Assign(MakeAddressDisplayForm(senderName, senderAddress).c_str());

    // After a POP log-in the relay is asked for no SMTP authentication: nothing to choose.
    if (!GetUserName().isEmpty() && !GetPassword().isEmpty() && GetSecureMechanismValue() == kAutomaticMechanism &&
        !PopLogin::IsWanted(GetAuthenticationTypeValue())) {
        SetStatusText("Auto-detecting authentication types for mail server");
        // The raw source reuses what the last test found: it never connects.
        if (!inRawSource)
            TestServerPort(false);
        const SInt16 chosen = ChooseMechanism(QString::fromUtf8(detectedMechanisms.buffer, detectedMechanisms.length));
        SetSecureMechanismValue(chosen);
        static const char* const kChosenTexts[] = {"PLAIN authentication chosen", "LOGIN authentication chosen",
                                                   "CRAM-MD5 authentication chosen"};
        SetStatusText(kChosenTexts[chosen - 2]);
        Draw1Control(BuiltControl(ControlRole::SecureAuthenticationPopup));
    }
    mMessage.contentType = mContentType;
    HideProgress();
    return true;
}

SInt16 CBrevantoWindow::ChooseMechanism(const QString& inMechanisms)
{
    if (inMechanisms.contains("PLAIN", Qt::CaseInsensitive))
        return 2;
    if (inMechanisms.contains("LOGIN", Qt::CaseInsensitive))
        return 3;
    if (inMechanisms.contains("CRAM-MD5", Qt::CaseInsensitive))
        return 4;
    return 2;
}
