// LocalPageFiles: the files of its own folder that a local page draws, as the page imager lets
// the browser load them and as the program lists them before someone else's document sends the
// page's image: the page file itself and every file it names by a relative path (an attribute
// such as src, href, srcset, background, poster or data, a CSS url() or @import, in the page and
// in the style sheets and frames of the folder it names, followed a few levels) that leads, links
// resolved, to a readable regular file inside the page's folder or below it. Absolute paths and
// file: URLs, paths that climb out of the folder, folders (their listings) and files the page does
// not name are not among them.
//
// A page is read to at most kLargestPage bytes, and at most kMostFiles files are found: what a page
// names beyond that is not loaded. Any thread; it reads the files it follows.
#pragma once

#include <QString>
#include <QStringList>

class LocalPageFiles {
public:
    static constexpr qint64 kLargestPage = 8 << 20;
    static constexpr int kMostFiles = 500;
    static constexpr int kDeepestFollow = 4;

    // The page's folder and the real paths (links followed) of the files the page may load, the
    // page first; empty when inPage is no readable file.
    explicit LocalPageFiles(const QString& inPage);

    const QString& Folder() const { return mFolder; }
    const QStringList& Files() const { return mFiles; }
    // Whether the browser may load the local file inPath (a path, not a URL).
    bool Allows(const QString& inPath) const;

    // The relative references of a page or style sheet's text, as written (undecoded).
    static QStringList References(const QString& inText);

private:
    void Follow(const QString& inFile, int inDepth);

    QString mFolder;
    QStringList mFiles;
};
