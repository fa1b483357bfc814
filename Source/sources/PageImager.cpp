/*
 * Makes a JPEG image of a page by running an auxiliary imager program within a deadline, and
 * attaches that image to a message. MakeImage must come first: it clears and then checks the fixed
 * image path, and AddImagePart later reads the file at that same path. The program path and the
 * deadline come from function-local statics that tests can override.
 */
#include "PageImager.h"

#include "Attachment.h"
#include "CFBundle.h"
#include "Message.h"
#include "ProcessRunner.h"
#include "WorkingFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The imager gives up after 110 s; a little more lets it end by itself.
constexpr std::chrono::milliseconds kDefaultDeadline{120000};

// Empty means the bundled auxiliary executable is used.
QString& ProgramOverride()
{
    static QString program;
    return program;
}

std::chrono::milliseconds& Deadline()
{
    static std::chrono::milliseconds deadline = kDefaultDeadline;
    return deadline;
}

// The imager's last log line without its time and process ("2026-... pictavor[12] Load failed:
// ..." gives "Load failed: ..."); it says why a run gave no image.
QString LastWord(const QByteArray& inLog)
{
    const QList<QByteArray> lines = inLog.trimmed().split('\n');
    const QString last = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.back().trimmed());
    const qsizetype mark = last.indexOf(QLatin1String("] "));
    return mark < 0 ? last : last.mid(mark + 2);
}

} // namespace

QString PageImager::ProgramPath()
{
    if (!ProgramOverride().isEmpty()) {
        const QFileInfo program(ProgramOverride());
        // An override that is not an executable file gives an empty path, so the run fails rather
        // than falling back to the bundled program.
        return program.isFile() && program.isExecutable() ? program.filePath() : QString();
    }
    return CFBundle::Main().AuxiliaryExecutablePath(QStringLiteral("pictavor"));
}

void PageImager::SetProgramForTests(const QString& inPath) { ProgramOverride() = inPath; }

void PageImager::SetDeadlineForTests(std::chrono::milliseconds inDeadline)
{
    // A zero or negative deadline restores the 120 s default.
    Deadline() = inDeadline.count() > 0 ? inDeadline : kDefaultDeadline;
}

QString PageImager::LocationArgument(const QString& inLocation)
{
    if (inLocation.startsWith(QLatin1Char('/')))
        return QString::fromLatin1(QUrl::fromLocalFile(inLocation).toEncoded(QUrl::FullyEncoded));
    return inLocation;
}

QStringList PageImager::Arguments(const QString& inLocation, const AllowedEndpoints& inEndpoints)
{
    QStringList arguments;
    if (inEndpoints.IsHeld())
        arguments << QStringLiteral("--endpoints=") + QString::fromStdString(inEndpoints.ToText());
    // The endpoints option comes first and only when endpoints are held, then the location and the
    // fixed output arguments.
    return arguments << LocationArgument(inLocation) << QStringLiteral("jpg") << QStringLiteral("3");
}

bool PageImager::MakeImage(const QString& inLocation, const AllowedEndpoints& inEndpoints, QString* outFailure)
{
    const QString image = ImagePath();
    if (image.isEmpty())
        return false;
    // The old image is removed so that a file found after the run proves this run made it.
    QFile::remove(image);
    const ProcessResult run = ProcessRunner::Run(ProgramPath(), Arguments(inLocation, inEndpoints), Deadline());
    if (QFile::exists(image))
        return true;
    if (outFailure)
        *outFailure = run.outcome == ProcessResult::Outcome::Exited ? LastWord(run.standardError) : run.errorText;
    return false;
}

QString PageImager::ImagePath()
{
    std::string root;
    if (!GetTemporaryRoot(&root))
        return QString();
    // The file name is fixed, so each run overwrites the previous image.
    return QString::fromStdString(root) + QStringLiteral("/load-url-1963.jpg");
}

bool PageImager::AddImagePart(Message& ioMessage)
{
    const QString path = ImagePath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    attachment part;
    MakeAttachmentFromData(part, file.readAll(), "image.jpg", "image/jpeg");
    ioMessage.attachments.Append(part);
    return true;
}
