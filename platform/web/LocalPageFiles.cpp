#include "LocalPageFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The real path of a readable regular file, or empty.
QString RealFile(const QString& inPath)
{
    const QFileInfo file(inPath);
    if (!file.exists())
        return {};
    const QFileInfo real(file.canonicalFilePath());
    return real.isFile() && real.isReadable() ? real.filePath() : QString();
}

// Pages and style sheets are read for what they name in turn; images and the like are not.
bool NamesMore(const QString& inFile)
{
    static const QRegularExpression kinds(QStringLiteral("\\.(html?|xhtml|svg|css)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return kinds.match(inFile).hasMatch();
}

// A reference a browser resolves against the page's own place: no scheme, not from the root.
bool IsRelative(const QString& inReference)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !inReference.isEmpty() && !inReference.startsWith(QLatin1Char('/')) &&
           !inReference.startsWith(QLatin1Char('\\')) && !inReference.startsWith(QLatin1Char('#')) &&
           !scheme.match(inReference).hasMatch();
}

} // namespace

QStringList LocalPageFiles::References(const QString& inText)
{
    // The attribute's name, then its value in one of three quotings.
    static const QRegularExpression attribute(
        QStringLiteral("(?<![\\w:.-])(src|href|srcset|background|poster|data|xlink:href)\\s*=\\s*"
                       "(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression css(
        QStringLiteral("(?:url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\\s]*))\\s*\\)|@import\\s+(?:\"([^\"]*)\"|'([^']*)'))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const auto take = [&found](const QString& inValue) {
        if (const QString path = inValue.trimmed(); IsRelative(path))
            found << path;
    };
    for (auto match = attribute.globalMatch(inText); match.hasNext();) {
        const QRegularExpressionMatch each = match.next();
        const QString value = each.captured(2) + each.captured(3) + each.captured(4);
        if (each.captured(1).compare(QLatin1String("srcset"), Qt::CaseInsensitive) != 0) {
            take(value);
            continue;
        }
        // "a.png 1x, b.png 2x": each candidate's address, before its size.
        for (const QString& candidate : value.split(QLatin1Char(',')))
            take(candidate.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    for (auto match = css.globalMatch(inText); match.hasNext();) {
        const QRegularExpressionMatch each = match.next();
        take(each.captured(1) + each.captured(2) + each.captured(3) + each.captured(4) + each.captured(5));
    }
    found.removeDuplicates();
    return found;
}

LocalPageFiles::LocalPageFiles(const QString& inPage)
{
    const QString page = RealFile(inPage);
    if (page.isEmpty())
        return;
    mFolder = QFileInfo(page).absolutePath();
    mFiles << page;
    Follow(page, 0);
}

void LocalPageFiles::Follow(const QString& inFile, int inDepth)
{
    QFile file(inFile);
    if (inDepth >= kDeepestFollow || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.read(kLargestPage));
    const QUrl base = QUrl::fromLocalFile(inFile);
    for (const QString& reference : References(text)) {
        if (mFiles.size() >= kMostFiles)
            return;
        // As a browser resolves it: percent-escapes decoded, the query and fragment dropped.
        const QUrl resolved = base.resolved(QUrl(reference));
        const QString real = resolved.isLocalFile() ? RealFile(resolved.toLocalFile()) : QString();
        if (real.isEmpty() || !real.startsWith(mFolder + QLatin1Char('/')) || mFiles.contains(real))
            continue;
        mFiles << real;
        if (NamesMore(real))
            Follow(real, inDepth + 1);
    }
}

bool LocalPageFiles::Allows(const QString& inPath) const
{
    const QString real = RealFile(inPath);
    return !real.isEmpty() && mFiles.contains(real);
}
