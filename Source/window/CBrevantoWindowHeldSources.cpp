// What a received document's send reads besides its attachments, held to what its confirmed
// sheet showed: the message source file, the web page's addresses, and the files a local page
// loads into its image. The user's own documents read as they are. Each refusal stops the send
// and is said, in a sheet and the log, with its reason.
#include "CBrevantoWindow.h"

#include "CEnvironment.h"
#include "LocalPageFiles.h"

namespace {

constexpr const char* kNotSent = "The mailing was not sent.";

} // namespace

bool CBrevantoWindow::SourceFileAsShown(const QString& inPath, QString* outReadPath)
{
    *outReadPath = inPath;
    const MailingDisclosure* shown = mReceivedGuard.Confirmed();
    QString why;
    if (!shown || shown->Permits(inPath, outReadPath, &why, QStringLiteral("The message source")))
        return true;
    LogLine(why);
    ShowAlertSheet(kNotSent, why);
    return false;
}

bool CBrevantoWindow::WebSourceAsShown(const QString& inURL, AllowedEndpoints* outEndpoints)
{
    // A received document not (yet) confirmed fetches from nowhere: nothing was shown.
    *outEndpoints = mReceivedGuard.IsOwn() ? AllowedEndpoints() : AllowedEndpoints::Nowhere();
    const MailingDisclosure* shown = mReceivedGuard.Confirmed();
    QString why;
    if (!shown || shown->HoldsWebSource(inURL, outEndpoints, &why))
        return true;
    LogLine(why);
    ShowAlertSheet(kNotSent, why);
    return false;
}

// Asked before the page is imaged and again once its image is made, so that a file swapped
// while the imager ran does not go out in the picture either.
bool CBrevantoWindow::PageFilesAsShown(const QString& inPage)
{
    const MailingDisclosure* shown = mReceivedGuard.Confirmed();
    if (!shown)
        return true;
    QString read;
    QString why;
    bool held = shown->Permits(inPage, &read, &why, QStringLiteral("The page"));
    // Kept in a variable: a loop over Files() of a temporary would read a list already gone.
    const LocalPageFiles loads(inPage);
    for (const QString& file : loads.Files()) {
        if (!held)
            break;
        held = shown->Permits(file, &read, &why, QStringLiteral("The file the page loads"));
    }
    if (held)
        return true;
    LogLine(why);
    ShowAlertSheet(kNotSent, why);
    return false;
}
