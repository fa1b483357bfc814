/*
 * Keeps one document's received-or-own state in a shared State and drives the sheets that change
 * it. Ask records what the user confirmed, AskToAdopt hands over to the caller's adopting step,
 * and MarksWrite decides each write from that state.
 */
#include "ReceivedMailingGuard.h"

#include "CEnvironment.h"
#include "DocumentTrustMark.h"
#include "Presenter.h"

void ReceivedMailingGuard::SetReceived(bool inReceived)
{
    mState->received = inReceived;
    // Setting the state drops any earlier confirmation, so a confirmation never outlives the state
    // it was given for.
    mState->confirmed.reset();
}

bool ReceivedMailingGuard::MarksWrite(DocumentWrite inWrite, const std::function<MailingDisclosure()>& inNow,
                                      bool inFileMarked) const
{
    switch (inWrite) {
    case DocumentWrite::adopting: return true;
    case DocumentWrite::layout: return inFileMarked;
    // inNow is called only when a confirmation exists, because the && skips it otherwise.
    case DocumentWrite::userSave: return IsOwn() || (mState->confirmed && Allows(inNow()));
    case DocumentWrite::closeQuestion:
    case DocumentWrite::autoSave:
    case DocumentWrite::sessionEnd: return IsOwn();
    }
    // Reached only for a value outside the enum, and such a write never marks.
    return false;
}

void ReceivedMailingGuard::Ask(WindowRef inParent, MailingDisclosure inWhat, std::function<void()> inConfirmed)
{
    if (mState->asking)
        return;
    mState->asking = true;
    const FormSheet form = inWhat.Form();
    Presenter::Get().ShowFormSheet(inParent, form,
                                   [state = mState, what = std::move(inWhat), then = std::move(inConfirmed)](
                                       CommandT inCommand) {
                                       // asking clears on any answer, so a later request can show
                                       // a sheet. On OK, confirmed is stored before then() runs,
                                       // so the continuation finds it already set.
                                       state->asking = false;
                                       if (inCommand != kSheetOKCommand)
                                            return;
                                       for (const QString& line : what.FileLines())
                                            LogLine(QStringLiteral("Confirmed to send: ") + line);
                                       state->confirmed = what;
                                       then();
                                    });
}

void ReceivedMailingGuard::AskToAdopt(WindowRef inParent, const MailingDisclosure& inWhat, std::function<void()> inAdopt)
{
    if (mState->asking || IsOwn())
        return;
    mState->asking = true;
    Presenter::Get().ShowFormSheet(inParent, inWhat.Form(MailingDisclosure::FormPurpose::adopting),
                                   [state = mState, then = std::move(inAdopt)](CommandT inCommand) {
                                       state->asking = false;
                                       // The adopt step runs only if the document is still
                                       // received when OK arrives.
                                       if (inCommand == kSheetOKCommand && state->received)
                                           then();
                                   });
}

void ReceivedMailingGuard::TellKeyTrouble(WindowRef inParent, bool inMarkedDocument)
{
    const QString trouble = DocumentTrustMark::KeyTroubleToTell(inMarkedDocument);
    // An empty text means there is nothing to tell.
    if (trouble.isEmpty())
        return;
    LogLine(trouble);
    Presenter::Get().ShowAlertSheet(inParent, AlertKind::caution,
                                    QStringLiteral("Brevanto cannot tell your own documents from received ones."),
                                    trouble, AlertButtons::ok, {});
}
