#include "ReceivedMailingGuard.h"

#include "Presenter.h"

QString MailingDisclosure::Explanation() const
{
    const QString none = QStringLiteral("(none)");
    QString text = QStringLiteral("Brevanto did not save this document for you: it may come from someone else. "
                                  "Sending it mails as user \"%1\" through the server \"%2\" to %3 recipient(s).\n\n"
                                  "Cc: %4\nBcc: %5\n\n")
                       .arg(user.isEmpty() ? none : user, server.isEmpty() ? none : server)
                       .arg(recipients)
                       .arg(cc.isEmpty() ? none : cc, bcc.isEmpty() ? none : bcc);
    if (localFiles.isEmpty())
        text += QStringLiteral("It sends no file from this computer.");
    else
        text += QStringLiteral("Files from this computer it sends:\n") + localFiles.join(QLatin1Char('\n'));
    text += QStringLiteral("\n\nYour stored password for this server is used only if you click OK. "
                           "Saving the document makes it yours.");
    return text;
}

void ReceivedMailingGuard::SetReceived(bool inReceived)
{
    mState->received = inReceived;
    mState->confirmed = false;
}

void ReceivedMailingGuard::Ask(WindowRef inParent, const MailingDisclosure& inWhat, std::function<void()> inConfirmed)
{
    if (mState->asking)
        return;
    mState->asking = true;
    Presenter::Get().ShowAlertSheet(inParent, AlertKind::caution,
                                    QStringLiteral("Send this mailing from a document you received?"),
                                    inWhat.Explanation(), AlertButtons::okCancelDefaultCancel,
                                    [state = mState, then = std::move(inConfirmed)](CommandT inCommand) {
                                        state->asking = false;
                                        if (inCommand != kSheetOKCommand)
                                            return;
                                        state->confirmed = true;
                                        then();
                                    });
}
