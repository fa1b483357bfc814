// The logs of a mailing: the header block written to the application log and shown on the
// progress sheet when a run starts, and at its end the HTML report of every delivery and the
// raw source of the last message, both in the Reports folder.
#include "CBrevantoWindow.h"

#include "BuildSendJobMessage.h"
#include "CEnvironment.h"
#include "CMailMessage.h"
#include "Clock.h"
#include "ControlValues.h"
#include "DatesAndTimes.h"
#include "FileErrors.h"
#include "PreferenceGetters.h"
#include "Presenter.h"
#include "SheetController.h"
#include "TextEncodings.h"
#include "WholeFileWrite.h"
#include "WorkingFolders.h"

#include <QFileInfo>

namespace {

// Formats through FormatDuration's text buffer; the result may be empty, which ThrottleCaption
// treats as no delay.
QString Duration(UInt32 inSeconds)
{
    CText text;
    FormatDuration(inSeconds, text);
    return QString::fromUtf8(text.buffer, text.length);
}

// A value from the mailing as it may stand in HTML text or in a quoted attribute.
QString Escaped(const QString& inValue) { return inValue.toHtmlEscaped(); }

QString Paragraph(const char* inLabel, const QString& inValue)
{
    // The label is underlined and the value goes in as given, so callers escape mailing values
    // before passing them. Lines end with \r, as does the rest of the report.
    return QStringLiteral("<p><u>%1</u>: %2</p>\r").arg(QLatin1String(inLabel), inValue);
}

// The bytes of a file name: one name of the file system at most.
constexpr qsizetype kMaxNameBytes = 255;

// Where a report goes: the folder's path, or empty (logged) when there is none.
QString ReportsFolderPath()
{
    // No Reports folder gives an empty path, which callers report as a failure.
    FSRef folder;
    if (!GetReportsFolder(&folder))
        return QString();
    return QString::fromStdString(folder.path);
}

OSErr WriteReportFile(const QString& inPath, const QByteArray& inBytes)
{
    // The report replaces any file of the same name as a new file, written atomically and readable
    // by its owner only.
    return WriteWholeFileAtomically(inPath.toStdString(), inBytes.constData(), size_t(inBytes.size()),
                                    WholeFileMode::ReplaceAsNew, WholeFileLink::Replace,
                                    WholeFileAccess::OwnerOnly);
}

void NoteFailure(QStringList* ioFailures, const char* inWhat, const QString& inWhy)
{
    // With no list, a failure is only logged by the caller, not collected.
    if (ioFailures)
        ioFailures->append(QLatin1String(inWhat) + QStringLiteral(": ") + inWhy);
}

// One text for both reports, so the alert names the same cause twice when the folder is missing.
const char kNoReportsFolder[] = "the Reports folder could not be found or made";

} // namespace

// Builds "subject [date]extension" within kMaxNameBytes UTF-8 bytes. Subject "Sale: A/B" with
// ".html" gives "Sale. A-B [date].html", the date's colons also turned to dots.
QString CBrevantoWindow::ReportFileName(const QString& inSubject, const QString& inDate, const char* inExtension)
{
    QString tail = QStringLiteral("[%1]%2").arg(inDate, QLatin1String(inExtension));
    // The tail is cleaned too, because an ISO date holds colons.
    tail.replace(QLatin1Char(':'), QLatin1Char('.')).replace(QLatin1Char('/'), QLatin1Char('-'));
    QString subject = inSubject;
    subject.replace(QLatin1Char(':'), QLatin1Char('.')).replace(QLatin1Char('/'), QLatin1Char('-'));
    // A subject from a received document may hold line breaks and other control characters:
    // no file name carries them.
    for (QChar& character : subject) {
        // Line breaks, tabs and other control characters become spaces.
        if (character.category() == QChar::Other_Control)
            character = QLatin1Char(' ');
    }
    // A long subject is cut, character by character, until the whole name fits.
    while (!subject.isEmpty() && (subject + QLatin1Char(' ') + tail).toUtf8().size() > kMaxNameBytes) {
        // When the last unit is the second half of a surrogate pair, both halves go, so no half
        // character remains.
        subject.chop(subject.size() >= 2 && subject.at(subject.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    // Trimming after the cut drops a space left at the cut and spaces that came from control
    // characters at either end.
    subject = subject.trimmed();
    return subject.isEmpty() ? tail : subject + QLatin1Char(' ') + tail;
}

// Batch mode with size 50 and type 2 gives " (Size = 50, Copy by Cc)". Otherwise a positive delay
// gives " (Delay = …)", and anything else gives "None".
QString CBrevantoWindow::ThrottleCaption(const ThrottleSettings& inThrottle)
{
    if (inThrottle.batchMode) {
        static const char* const kCopyModes[] = {", No copying)", ", Copy by Cc)", ", Copy by Bcc)"};
        QString caption = QStringLiteral(" (Size = %1").arg(inThrottle.batchSize);
        if (inThrottle.batchType >= 1 && inThrottle.batchType <= 3)
            caption += QLatin1String(kCopyModes[inThrottle.batchType - 1]);
        return caption;
    }
    // A negative delay is clamped to 0 before formatting, so it reads as no delay.
    const QString delay = Duration(UInt32(std::max<SInt32>(inThrottle.delaySeconds, 0)));
    return delay.isEmpty() || inThrottle.delaySeconds <= 0 ? QStringLiteral("None")
                                                           : QStringLiteral(" (Delay = %1)").arg(delay);
}

void CBrevantoWindow::ClearProgressCaptions()
{
    for (ControlRole role : {ControlRole::SummaryDocumentCaption, ControlRole::SummarySubjectCaption,
                             ControlRole::SummaryServerCaption, ControlRole::SummaryMonitorCaption,
                             ControlRole::SummarySenderCaption, ControlRole::SummarySourceCaption}) {
        // Each caption is cleared and redrawn at once, before the new values of the next run are
        // set.
        SetControlTitleWithCFString(Control(role), QString());
        Draw1Control(Control(role));
    }
}

// The recipient source as the logs name it: label and value; both empty when there is none.
static std::pair<QString, QString> RecipientSourceOf(const CBrevantoWindow& inWindow)
{
    // Tab 1 is the address book. A group with no name is shown as "All".
    if (inWindow.mRecipientsTab == 1) {
        const QString group = inWindow.GetGroupName();
        return {QStringLiteral("Address Book Group"), group.isEmpty() ? QStringLiteral("All") : group};
    }
    // An import path is named only while its file still exists; otherwise the label stands with an
    // empty value.
    if (!inWindow.mImportPath.isEmpty())
        return {QStringLiteral("Import File"), QFileInfo::exists(inWindow.mImportPath) ? inWindow.mImportPath : QString()};
    if (!inWindow.mEntourageGroup.isEmpty())
        return {QStringLiteral("Entourage Group"), inWindow.mEntourageGroup};
    // No source gives both empty; callers then log nothing and show no label.
    return {};
}

// With inShowOnly the captions are filled and the sheet shown, but nothing is cleared or logged.
void CBrevantoWindow::LogMailingHeader(Boolean inShowOnly)
{
    const QString subject = GetControlText(Control(ControlRole::SubjectField));
    const QString server = GetServerName();
    const QString sender = QString::fromUtf8(mSenderText.text);
    if (!inShowOnly) {
        ClearProgressCaptions();
        // Starting with "\r" puts the timestamp on a fresh line of the log.
        CText when("\r");
        AppendDateTime(when);
        LogLine(QString::fromUtf8(when.buffer, when.length) + " Sending mail");
        LogLine("\tDocument: " + mWebPageURL);
        LogLine("\tSubject: " + subject);
        LogLine("\tServer: " + server);
        LogLine("\tSender: " + sender);
        LogLine("\tCC: " + FieldText(ControlRole::CcField));
        LogLine("\tBCC: " + FieldText(ControlRole::BccField));
        LogLine("\tReturn Path: " + FieldText(ControlRole::ReturnPathField));
        LogLine("\tReply To: " + FieldText(ControlRole::ReplyToField));
        LogLine("_______________________");
    }
    SetControlTitleWithCFString(Control(ControlRole::SummaryDocumentCaption), mWebPageURL);
    SetControlTitleWithCFString(Control(ControlRole::SummarySubjectCaption), subject);
    // The caption always says SSL, with the port GetServerPort gives.
    SetControlTitleWithCFString(Control(ControlRole::SummaryServerCaption),
                                QStringLiteral("%1 (SSL; port %2)").arg(server, QString::number(GetServerPort())));
    // Without an environment the monitor reads OFF.
    SetControlTitleWithCFString(Control(ControlRole::SummaryMonitorCaption),
                                gEnvironment && gEnvironment->monitorOn ? QStringLiteral("ON") : QStringLiteral("OFF"));
    SetControlTitleWithCFString(Control(ControlRole::SummarySenderCaption), sender);
    const auto [label, value] = RecipientSourceOf(*this);
    // The colon is added only to a present label, so no source leaves the label empty.
    SetControlTitleWithCFString(Control(ControlRole::SummarySourceLabel), label.isEmpty() ? label : label + ':');
    SetControlTitleWithCFString(Control(ControlRole::SummarySourceCaption), value);
    // The source line is logged after the separator, not with the header fields.
    if (!inShowOnly && !label.isEmpty())
        LogLine("\t" + label + ": " + value);
    SetControlTitleWithCFString(Control(ControlRole::SummaryThrottleCaption), ThrottleCaption(mThrottle));
    if (WindowRef progress = Window(ENibWindow::progress))
        SheetController::ShowSheetWindow(progress, GetMainWindow());
}

void CBrevantoWindow::ShowProgressSummary() { LogMailingHeader(true); }

// Errors are recounted from the delivered list itself, not taken from the count shown in the
// window.
void CBrevantoWindow::AppendLogSummary(CText& ioText, UInt32 inElapsedSeconds)
{
    SInt32 errors = 0;
    deliveredList.Rewind();
    while (const DeliveredRecipient* record = deliveredList.Next())
        errors += record->errorCode != 0 ? 1 : 0;

    QString html = QStringLiteral("<h2>Brevanto Log</h2><blockquote> ");
    html += Paragraph("Mailer ID", Escaped(mUniqueName));
    html += Paragraph("Date-Time", Escaped(QLocale().toString(Clock::NowDateTime(), QLocale::ShortFormat)));
    // The URL is escaped once and used both as the link's target and as its text.
    html += Paragraph("Document", QStringLiteral("<a href=\"%1\" target=_blank>%1</a>").arg(Escaped(mWebPageURL)));
    html += Paragraph("Subject", Escaped(GetControlText(Control(ControlRole::SubjectField))));
    html += Paragraph("Server", Escaped(GetServerName()) + QStringLiteral(" (SSL; port %1)").arg(GetServerPort()));
    html += Paragraph("Message Monitor", gEnvironment && gEnvironment->monitorOn ? " ON" : " OFF");
    html += Paragraph("Sender", Escaped(QString::fromUtf8(mSenderName.text)) + " (" +
                                    Escaped(QString::fromUtf8(mSenderAddress.text)) + ")");
    if (!mAttachmentPaths.isEmpty()) {
        QStringList paths;
        for (const QString& path : mAttachmentPaths)
            paths.append(Escaped(path));
        // Each attachment gets its own line in the paragraph.
        html += Paragraph("Attachments", paths.join(QStringLiteral(", <br>\r")));
    }
    html += Paragraph("Time Elapsed", Escaped(Duration(inElapsedSeconds)));
    html += Paragraph("Number Errors", QString::number(errors));
    if (mRun.blacklisted > 0)
        html += Paragraph("Not Sent (Blacklist)", QString::number(mRun.blacklisted));
    const auto [label, value] = RecipientSourceOf(*this);
    // The address book source is headed "Group". Other sources keep the heading their label gives.
    if (mRecipientsTab == 1)
        html += Paragraph("Group", Escaped(value));
    else if (!label.isEmpty())
        html += Paragraph(label == QLatin1String("Import File") ? "Import File" : "Entourage Group", Escaped(value));
    if (mThrottle.batchMode)
        html += Paragraph("Batch size", QString::number(mThrottle.batchSize));
    else
        html += Paragraph("Message delay", Escaped(Duration(UInt32(std::max<SInt32>(mThrottle.delaySeconds, 0)))));
    html += QStringLiteral("</blockquote>\r");
    ioText.AppendCFString(html);
}

QString CBrevantoWindow::WriteReport(UInt32 inElapsedSeconds, QStringList* ioFailures)
{
    // The records are copied, so the sort below reorders the copy and not the delivered list.
    CList<DeliveredRecipient> records;
    deliveredList.Rewind();
    while (const DeliveredRecipient* record = deliveredList.Next())
        records.Append(*record);
    LogLine("Generating report...");
    const QString folder = ReportsFolderPath();
    // Without a folder the run beeps and logs, and the failure is kept for the alert; no path is
    // returned.
    if (folder.isEmpty()) {
        Presenter::Get().Beep();
        LogLine("The report log folder could not be found or created.");
        NoteFailure(ioFailures, "Report", kNoReportsFolder);
        return QString();
    }
    const QString subject = GetControlText(Control(ControlRole::SubjectField));
    const QString name = ReportFileName(subject, Clock::NowDateTime().toString(Qt::ISODate), ".html");

    CText text;
    text.AppendCFString(QStringLiteral("<html>\r<head>\r"
                                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r"
                                       "<title>%1</title>\r"
                                       "<meta name=\"Author\" content=\"Brevanto %2\">\r"
                                       "</head>\r<body>\r")
                            .arg(Escaped(subject), Escaped(QStringLiteral(BREVANTO_VERSION))));
    // The summary block goes between the head and the recipients table.
    AppendLogSummary(text, inElapsedSeconds);
    text.Append("\r<h3>Recipients</h3><hr><table  cellspacing=\"10\" cellpadding=\"1\">\r"
                "<tr>\r<td>Index</td> <td>First Name</td> <td>Last Name</td> <td>Email</td> <td>Error</td> "
                "<td>Retries</td>\r</tr>\r");
    // With ReadFalseRuleFlag giving true for kSortErrorsKey (true is passed as its default), the
    // rows are ordered by SortByLastNameDescending; otherwise they stay in delivery order.
    if (ReadFalseRuleFlag(kSortErrorsKey, true))
        SortByLastNameDescending(records);
    records.Rewind();
    while (const DeliveredRecipient* record = records.Next()) {
        // Joined, not substituted: a "%1" in a name stays as it is.
        const QString row = "<tr>\r<td>" + QString::number(record->recipientIndex + 1) + "</td><td>" +
                            Escaped(record->firstName) + "</td><td>" + Escaped(record->lastName) + "</td><td>" +
                            Escaped(record->emailAddress) + "</td><td>" +
                            Escaped(QString::fromUtf8(record->errorText.text)) + "</td><td>" +
                            QString::number(record->retries) + "</td>\r</tr>\r<tr><td colspan=\"6\"><hr></td></tr>\r";
        text.AppendCFString(row);
    }
    text.Append("</table>\r</body>\r</html>");
    const QString path = folder + QLatin1Char('/') + name;
    // The bytes are written as built, matching the charset utf-8 declared in the head.
    const OSErr written = WriteReportFile(path, QByteArray(text.buffer, text.length));
    if (written != noErr) {
        Presenter::Get().Beep();
        const QString why = QString::fromStdString(FileErrorText(written, path.toStdString()));
        LogLine("The report log file could not be created: " + why);
        NoteFailure(ioFailures, "Report", why);
        return QString();
    }
    // Only the file name is logged; the folder is the Reports folder.
    LogLine("Log file is: " + name);
    return path;
}

// Writes the raw source of the message as built for sending, next to the report. Unlike the
// report, it does not beep on failure.
QString CBrevantoWindow::WriteRawSourceLog(QStringList* ioFailures)
{
    LogLine("Generating raw source log...");
    const QString folder = ReportsFolderPath();
    if (folder.isEmpty()) {
        NoteFailure(ioFailures, "Raw source", kNoReportsFolder);
        return QString();
    }
    const QString name = ReportFileName(GetControlText(Control(ControlRole::SubjectField)),
                                        Clock::NowDateTime().toString(Qt::ISODate), ".eml");
    CMailMessage mail;
    // If the message cannot be built, the source stays empty and an empty .eml file is still
    // written.
    const std::string source = BuildSendJobMessage(MessageBuildSettings::Read(*this), mMessage, mail) ? mail.WriteSource() : std::string();
    const QString path = folder + QLatin1Char('/') + name;
    const OSErr written = WriteReportFile(path, QByteArray::fromStdString(source));
    if (written != noErr) {
        const QString why = QString::fromStdString(FileErrorText(written, path.toStdString()));
        LogLine("The raw source log file could not be created: " + why);
        NoteFailure(ioFailures, "Raw source", why);
        return QString();
    }
    LogLine("Raw source log file is: " + name);
    return path;
}

// A run often ends with nobody watching; a report lost to a full disk must still be noticed
// when the user comes back, not only in a log that may not have been written either.
void CBrevantoWindow::WriteRunLogs(UInt32 inElapsedSeconds)
{
    // Both files are attempted even when the first fails, so one alert can name both failures.
    QStringList failures;
    WriteReport(inElapsedSeconds, &failures);
    WriteRawSourceLog(&failures);
    if (failures.isEmpty())
        return;
    // The failures are listed one per line, each as "what: why".
    ShowAlertSheet(QStringLiteral("The report of this mailing could not be saved."),
                   failures.join(QLatin1Char('\n'))
                       + QStringLiteral("\n\nThe mailing itself ran: the recipients list shows what was sent. Make "
                                        "room on the disk to keep the reports of the next mailings."));
}
