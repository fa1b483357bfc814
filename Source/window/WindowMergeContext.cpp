// What a mailing window gives its messages' merge tags: the mailing's values read from its
// fields, the context of the message being made, and its recipients' person values.
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "Clock.h"
#include "ControlValues.h"
#include "MergePersonValues.h"
#include "MessageMonitor.h"

MergeMailingValues CBrevantoWindow::ReadMergeValues() const
{
    MergeMailingValues values;
    values.importedSource = mRecipientsTab != 1;
    if (values.importedSource) {
        values.group = mImportPath;
    } else {
        ControlRef popup = Control(ControlRole::GroupPopup);
        values.group = GetPopupItemText(popup, GetControl32BitValue(popup));
        if (values.group.isEmpty())
            values.group = QStringLiteral("All");
    }
    values.senderName = QString::fromUtf8(mSenderName.text);
    values.senderAddress = GetMyEmail();
    values.subject = GetControlText(Control(ControlRole::SubjectField));
    values.documentPath = mWebPageURL;
    values.firstAttachment = mAttachmentPaths.value(0);
    values.content = QString::fromUtf8(mMessageText.buffer ? mMessageText.buffer : "", mMessageText.length);
    values.mailerID = mUniqueName;
    return values;
}

// The monitor's address is read for each message: the listener moves to a new address when the
// machine's changes.
MergeFieldContext CBrevantoWindow::MergeContext(const MergeMailingValues& inMailing) const
{
    return MergeContext(inMailing, mMergeRecipient);
}

MergeFieldContext CBrevantoWindow::MergeContext(const MergeMailingValues& inMailing,
                                                const MergeRecipient& inRecipient) const
{
    MergeFieldContext context;
    context.mailing = inMailing;
    context.recipient = inRecipient;
    context.people = this;
    if (gEnvironment && gEnvironment->monitorOn)
        context.trackingHost = CopyMessageMonitorHostAndPort();
    context.now = Clock::NowDateTime();
    return context;
}

QString CBrevantoWindow::PersonValue(SInt32 inIndex, const PersonValueRequest& inRequest) const
{
    return CopyPersonValue(*this, inIndex, inRequest);
}

std::optional<QString> CBrevantoWindow::ImportColumnValue(SInt32 inIndex, const QString& inColumn) const
{
    return CopyImportColumnValue(*this, inIndex, inColumn);
}
