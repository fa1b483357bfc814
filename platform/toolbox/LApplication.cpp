/*
 * Runs the toolbox's own event loop over the Qt application. The constructor makes an
 * LQtApplication only when no Qt application exists and both argc and argv are given, then records
 * itself as the one instance. Run reports and survives exceptions from BuildMenuBar and StartUp,
 * then calls ProcessNextEvent until the state is quitting. Each pass waits briefly, then runs
 * queued calls, due timers, a deferred quit and next-pass work, in that order, and then feeds the
 * pass's EventRecord to the attachments, repeaters and idlers. mInPass rejects a pass started
 * inside another.
 */
#include "LApplication.h"

#include "LAttachment.h"
#include "LEventLoopTimer.h"
#include "LExceptionReporter.h"
#include "LMainContext.h"
#include "LPeriodical.h"
#include "LQtApplication.h"
#include "LThread.h"
#include "ToolboxAssert.h"
#include "ToolboxCommands.h"

#include <QThread>

LApplication* LApplication::sApplication = nullptr;

namespace {
// The cap on one wait, so an idle pass still comes regularly when no events arrive.
constexpr LTicks kLongestWait{6};
}

LApplication::LApplication(int* ioArgc, char** ioArgv)
{
    Assert_(LMainContext::OnGuiThread());
    Assert_(sApplication == nullptr);
    if (!QCoreApplication::instance() && ioArgc && ioArgv)
        new LQtApplication(*ioArgc, ioArgv);
    LMainContext::Get(); // makes the Qt application when none was given
    // Qt would otherwise end its loop when the last window closes; quitting goes through DoQuit
    // instead.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    sApplication = this;
}

LApplication::~LApplication()
{
    if (sApplication == this)
        sApplication = nullptr;
}

void LApplication::Run()
{
    Assert_(LThread::InMainContext() && !mInPass);
    LExceptionReporter::CallReporting("BuildMenuBar", [this] { BuildMenuBar(); });
    LExceptionReporter::CallReporting("StartUp", [this] { StartUp(); });
    // StartUp may already have moved the state; if it set quitting, the loop below runs no pass at
    // all.
    if (mState == EProgramState::startingUp)
        mState = EProgramState::processingEvents;
    while (mState != EProgramState::quitting)
        ProcessNextEvent();
}

void LApplication::ProcessNextEvent()
{
    // A loop level above 0 means a nested Qt loop, such as a modal dialog's, is running.
    Assert_(LThread::InMainContext() && !mInPass && QThread::currentThread()->loopLevel() == 0);
    mInPass = true;
    LMainContext& context = LMainContext::Get();
    // The wait ends at whichever comes first: kLongestWait from now or the context's next due
    // deadline, so a timer due in 2 ticks cuts the wait to 2.
    const LDeadline until = std::min(DeadlineAfter(kLongestWait), context.NextDue());
    const bool hadEvents = context.WaitForEvents(until, false);

    context.RunQueuedCalls();
    LEventLoopTimer::FireDue();
    RunDeferredQuit();
    RunNextPassWork();

    EventRecord event;
    event.what = hadEvents ? osEvt : nullEvent;
    event.when = TickCount();
    // Any attachment answering false skips this pass's idlers; the repeaters still run.
    const Boolean executeHost = ExecuteAttachments(msg_Event, &event);
    LPeriodical::DevoteTimeToRepeaters(event);
    if (executeHost && !hadEvents)
        LPeriodical::DevoteTimeToIdlers(event);
    mInPass = false;
    context.RearmDriver();
}

void LApplication::DoQuit(SInt32 inSaveOption)
{
    if (!LThread::InMainContext()) {
        // Off the main context only the request is kept; a later request's save option replaces an
        // earlier one. RunDeferredQuit carries it out on the next pass.
        mQuitDeferred = true;
        mDeferredSaveOption = inSaveOption;
        return;
    }
    if (AttemptQuit(inSaveOption))
        mState = EProgramState::quitting;
}

void LApplication::RunDeferredQuit()
{
    if (!mQuitDeferred)
        return;
    // Cleared before the call, so a quit that throws is reported once rather than retried on every
    // pass.
    mQuitDeferred = false;
    LExceptionReporter::CallReporting("quit", [this] { DoQuit(mDeferredSaveOption); });
}

void LApplication::AtNextPass(std::function<void()> inWork)
{
    mNextPassWork.push_back(std::move(inWork));
}

void LApplication::RunNextPassWork()
{
    std::vector<std::function<void()>> work;
    // Swapping out the list sends work queued by these items to the following pass instead of this
    // one.
    work.swap(mNextPassWork);
    for (const auto& each : work)
        LExceptionReporter::CallReporting("work for the next pass", each);
}

void LApplication::StartUp() { Initialize(); }

void LApplication::Initialize() {}

void LApplication::BuildMenuBar() {}

void LApplication::OpenDocumentFile(const QString&) {}

Boolean LApplication::ObeyCommand(CommandT inCommand, void* ioParam)
{
    if (inCommand == cmd_Quit) {
        PerformQuit(kAEAsk);
        return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void LApplication::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                     QString& outName)
{
    if (inCommand == cmd_Quit) {
        outEnabled = true;
        outUsesMark = false;
        return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void LApplication::PerformQuit(SInt32 inSaveOption) { DoQuit(inSaveOption); }

Boolean LApplication::ConfirmQuitSelf(SInt32) { return true; }

void LApplication::CleanUp() {}

// Final, so subclasses decide through ConfirmQuitSelf.
Boolean LApplication::AttemptQuitSelf(SInt32 inSaveOption) { return ConfirmQuitSelf(inSaveOption); }
