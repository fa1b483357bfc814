/*
 * Run builds the preview with false as its one argument and returns null; the window reference
 * must outlive the thread.
 */
#include "CPreviewThread.h"

#include "CBrevantoWindow.h"

CPreviewThread::CPreviewThread(CBrevantoWindow& inWindow) : mWindow(inWindow) {}

void* CPreviewThread::Run()
{
    mWindow.BuildPreview(false);
    return nullptr;
}
