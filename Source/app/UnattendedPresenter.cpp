/*
 * Implements the presenter's two logging answers: an alert or sheet goes only to the log, and the
 * single-file chooser clears any path it was given.
 */
#include "UnattendedPresenter.h"

#include "CEnvironment.h"

namespace {

void LogUnshown(const QString& inMessage, const QString& inExplanation)
{
    // One log line per alert or sheet, with the explanation in parentheses when there is one.
    QString line = QStringLiteral("Not shown, the session was ending: ") + inMessage;
    if (!inExplanation.isEmpty())
        line += QStringLiteral(" (") + inExplanation + QLatin1Char(')');
    LogLine(line);
}

} // namespace

SInt16 UnattendedPresenter::ShowAlert(AlertKind, const QString& inMessage, const QString& inExplanation, AlertButtons)
{
    LogUnshown(inMessage, inExplanation);
    return kAlertNotShown;
}

void UnattendedPresenter::ShowAlertSheet(WindowRef, AlertKind, const QString& inMessage, const QString& inExplanation,
                                         AlertButtons, SheetHandler)
{
    LogUnshown(inMessage, inExplanation);
}

bool UnattendedPresenter::ChooseOneFile(OSType, QString* outPath)
{
    if (outPath)
        outPath->clear();
    return true;
}
