/*
 * Links a CURL to a CDownloadThread. The constructor clears the CURL's result and listens to it,
 * and Run creates, listens to and resumes the download. Its broadcasts copy the header and data
 * into the CURL, and the wait ends once 'Cmpl' or 'DAbt' clears mDownload.
 */
#include "CGrabThread.h"

#include "CDownloadThread.h"
#include "CURL.h"

namespace {

const char* OrNull(const CString256& text)
{
    // Empty text becomes null, so the download falls back to the environment's user agent and
    // sends no credentials.
    return text.Length() > 0 ? text.text : nullptr;
}

} // namespace

CGrabThread::CGrabThread(CURL* url, const char* userAgent, const char* userName, const char* password,
                         SInt32 mode)
    : mUserAgent(userAgent)
    , mUserName(userName)
    , mPassword(password)
    , mURL(url)
    , mMode(mode)
{
    mURL->loaded = false;
    mURL->statusCode = 0;
    mURL->AddListener(this);
}

void* CGrabThread::Run()
{
    mDownload = new CDownloadThread(mURL->GetURLText().c_str(), kIdleTimeoutSeconds, mMode, OrNull(mUserAgent),
                                    OrNull(mUserName), OrNull(mPassword));
    mDownload->AddListener(this);
    mDownload->Resume();
    WaitForDownload();
    return nullptr;
}

void CGrabThread::WaitForDownload()
{
    while (mDownload)
        CheckStop();
}

void CGrabThread::ListenToMessage(MessageT message, void* param)
{
    switch (message) {
    case 'PHdr': {
        const auto* info = static_cast<const CDownloadInfo*>(param);
        mURL->headerText = info->headerText;
        mURL->statusLine.Assign(info->statusLine.text);
        mURL->statusCode = info->statusCode;
        break;
    }
    case 'Cmpl':
        mURL->loaded = true;
        // The buffer is emptied before the copy, so a reused CURL holds only this download's
        // bytes; headerText is overwritten with the raw header.
        if (mDownload) {
            mURL->data.ResetBuffer();
            mURL->data.ConcatenateBuffer(mDownload->data);
            mURL->headerText = mDownload->responseHeader;
        }
        mDownload = nullptr;
        break;
    case 'DAbt':
        mURL->loaded = false;
        mDownload = nullptr;
        break;
    case 'SKIP':
        // The stop request is acted on by the CheckStop in WaitForDownload.
        RequestStop();
        break;
    default:
        break;
    }
}
