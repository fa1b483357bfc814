/*
 * Each conversion checks its input, makes a fresh work folder and writes its result there: PDF
 * pages through PdfDocument, archives by running zip through ProcessRunner, text through
 * RichTextPrinter. A failure at any step returns false or a null string and leaves behind whatever
 * was already written. The type questions go only by the file's extension through Qt's MIME
 * database, with RTFD folders and web archives recognised by name first.
 */
#include "AttachmentConversions.h"

#include "FileManager.h"
#include "Launcher.h"
#include "PdfDocument.h"
#include "ProcessRunner.h"
#include "RichTextPrinter.h"
#include "WorkingFolders.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// US Letter in points: 8.5 by 11 inches at 72 points per inch.
const QSizeF kDefaultPagePoints(612, 792);

QString ItemName(const FSRef& item)
{
    std::string name;
    if (FSGetName(item, &name) != noErr)
        return {};
    return QString::fromStdString(name);
}

QString ParentOf(const std::string& path)
{
    // "/Users/a/Doc" gives "/Users/a", "/Doc" gives "/", and a path with no slash gives a null
    // string.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return QString::fromStdString(slash == 0 ? std::string("/") : path.substr(0, slash));
}

QMimeType TypeByExtension(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
}

} // namespace

bool WritePDFPages(const FSRef& source, FSRef* folder)
{
    const QString name = ItemName(source);
    if (name.isEmpty() || !folder)
        return false;
    const QString work = MakeWorkFolder();
    // folder names the work folder before any page is written, so it is already set even when the
    // PDF then fails to open.
    if (work.isNull() || FSPathMakeRef(work, folder) != noErr)
        return false;
    PdfDocument document;
    if (!document.Open(QString::fromStdString(source.path)))
        return false;
    int written = 0;
    for (int page = 0; page < document.PageCount(); ++page) {
        // Pages are numbered from 1: the third page of "Report" becomes "Report [3].pdf".
        const QString fileName = QString("%1 [%2].pdf").arg(name).arg(page + 1);
        if (document.WritePage(page, work + "/" + fileName, fileName, "Brevanto"))
            ++written;
    }
    // Pages that fail to write are skipped; one written page is enough for true.
    return written > 0;
}

bool ZipItemToTempFolder(const FSRef& item, FSRef* zip)
{
    const QString name = ItemName(item);
    if (name.isEmpty() || !zip || !FSRefExists(item))
        return false;
    const QString work = MakeWorkFolder();
    if (work.isNull())
        return false;
    const QString destination = work + "/" + name + ".zip";
    // Running in the item's parent with the relative "./name" makes the archive's entries start
    // with the item's own name.
    const ProcessResult result = ProcessRunner::Run(
        "zip", {"-r", "-q", "-y", destination, "./" + name}, std::chrono::milliseconds(kZipDeadlineMs),
        ParentOf(item.path));
    if (!result.Succeeded())
        return false;
    return FSPathMakeRef(destination, zip) == noErr;
}

QString ConvertTextFileToPDF(const QString& path, const QSizeF& pageSize)
{
    const QFileInfo source(path);
    if (!source.exists())
        return {};
    // An RTFD is a folder, so its text is read from the TXT.rtf inside it.
    const QString rtf = source.isDir() ? path + "/TXT.rtf" : path;
    const QString work = MakeWorkFolder();
    if (work.isNull())
        return {};
    const QString output = work + "/" + source.fileName() + ".pdf";
    const QSizeF page = pageSize.isValid() && !pageSize.isEmpty() ? pageSize : kDefaultPagePoints;
    if (!RichTextPrinter::PrintToPDF(rtf, output, page))
        return {};
    return output;
}

void PreviewWithQuickLook(const QString& path)
{
    Launcher::Current().Open(path);
}

bool IsTextFileType(const QString& given)
{
    QString path = given;
    // Trailing slashes are dropped so that "Notes.rtfd/" still ends in .rtfd; a lone "/" is kept.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const QString lower = path.toLower();
    if (lower.endsWith(".rtfd") || lower.endsWith(".webarchive"))
        return true;
    const QMimeType type = TypeByExtension(path);
    // An unknown extension maps to Qt's default type, which counts here as no type.
    if (!type.isValid() || type.isDefault())
        return false;
    return type.inherits("text/plain") || type.inherits("text/rtf") || type.inherits("application/rtf")
        || type.inherits("message/rfc822");
}

QString GetUTIForExtension(const QString& path)
{
    const QMimeType type = TypeByExtension(path);
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name();
}
