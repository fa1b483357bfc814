#include "CThread.h"

CList<CThread*> gThreadList;

CThread::CStopException::CStopException()
    : LException(-1, "CStopException")
{
}

CThread::CStopException::~CStopException() = default;

CThread::CThread() { gThreadList.Append(this); }

CThread::~CThread() { gThreadList.Remove(this); }

void CThread::RequestStop() { mStopRequested.store(true); }

Boolean CThread::IsStopRequested() const { return mStopRequested.load(); }

void CThread::CheckStop()
{
    LThread::Yield();
    if (mStopRequested.load())
        throw CStopException();
}

void CThread::StopAllAndWait()
{
    // A thread cannot end while it waits here: the caller, when listed, is asked but not waited for.
    CThread* self = dynamic_cast<CThread*>(LThread::GetCurrentThread());
    const SInt32 left = self && gThreadList.Contains(self) ? 1 : 0;
    gThreadList.Rewind();
    while (CThread** thread = gThreadList.Next())
        (*thread)->RequestStop();
    LThread::WaitUntil([left] { return gThreadList.Count() <= left; }, kNoDeadline);
}
