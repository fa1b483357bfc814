// What a local page may load: the files of its folder it names by a relative path, followed
// through its style sheets and frames, links resolved; never a path out of the folder, a link
// that leads out, a folder (its listing) or a file it does not name.
#include "LocalPageFiles.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Parent folders are made first. ASSERT_TRUE in a void helper returns from the helper only, so a
// failed open leaves the calling test running.
void Write(const QString& inPath, const QByteArray& inText)
{
    QDir().mkpath(QFileInfo(inPath).absolutePath());
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(inText);
}

} // namespace

// Only references with no scheme, no leading '/' and no leading '//' are listed, in the order the
// text gives them. Fragment-only links and unrecognised attributes such as data-src yield nothing.
TEST(LocalPageFilesTest, AReferenceIsRelativeOnlyWithoutSchemeOrRoot)
{
    const QString page = QStringLiteral(
        "<img src=\"logo.png\"><img src='a b.png'><img src=plain.gif><a href=\"#top\"></a>"
        "<img srcset=\"small.png 1x, big.png 2x\"><body background=\"bg.jpg\"><video poster=\"still.jpg\">"
        "<object data=\"doc.svg\"></object><iframe src=\"/etc/passwd\"></iframe><img src=\"file:///home/key\">"
        "<img src=\"https://example.org/x.png\"><img src=\"//example.org/y.png\"><img data-src=\"lazy.png\">"
        "<style>@import \"style.css\"; body { background: url( 'dots.png' ) } i { background: url(x.png) }</style>");
    // srcset gives one entry per candidate without its descriptor. url( 'dots.png' ) loses the
    // spaces and quotes inside the parentheses, and @import inside a style element counts too.
    EXPECT_EQ(LocalPageFiles::References(page),
              (QStringList{"logo.png", "a b.png", "plain.gif", "small.png", "big.png", "bg.jpg", "still.jpg", "doc.svg",
                           "style.css", "dots.png", "x.png"}));
}

TEST(LocalPageFilesTest, APageLoadsTheFilesOfItsFolderItNamesAndNothingElse)
{
    // The site sits two levels below a home folder holding a key, so "../../.ssh/id_rsa" from the
    // site reaches that key.
    QTemporaryDir home;
    const QString site = home.path() + "/Downloads/offer";
    Write(home.path() + "/.ssh/id_rsa", "PRIVATE KEY\n");
    Write(site + "/statement.txt", "not named by the page\n");
    Write(site + "/logo.png", "png");
    Write(site + "/img/photo%201.jpg", "jpg");
    Write(site + "/style.css", "body { background: url(img/dots.png) } @import 'more.css';");
    // more.css, named by style.css, tries to climb out of the folder. The climb is not followed,
    // even from a style sheet.
    Write(site + "/more.css", "i { background: url(\"../../.ssh/id_rsa\") }");
    Write(site + "/img/dots.png", "png");
    Write(site + "/frame.html", "<img src=\"logo.png\"><iframe src=\"secret.html\"></iframe>");
    Write(site + "/secret.html", "framed");
    // key.txt lies inside the folder by name, but it is a link leading out, so it stays refused.
    ASSERT_TRUE(QFile::link(home.path() + "/.ssh/id_rsa", site + "/key.txt"));
    ASSERT_TRUE(QDir().mkpath(site + "/sub"));
    // "?v=2" and "#x" are cut before lookup. "%2520" decodes once to "%20", which names the file
    // literally called "photo%201.jpg".
    Write(site + "/page.html",
          "<link rel=stylesheet href=\"style.css?v=2\"><img src=\"logo.png#x\"><img src=\"img/photo%25201.jpg\">"
          "<iframe src=\"frame.html\"></iframe><iframe src=\"sub/\"></iframe><iframe src=\"key.txt\"></iframe>"
          "<iframe src=\"../../.ssh/id_rsa\"></iframe><img src=\"missing.png\">");

    const LocalPageFiles files(site + "/page.html");
    // Folder is the canonical path, so a temporary folder reached through a link still compares
    // equal.
    EXPECT_EQ(files.Folder(), QFileInfo(site).canonicalFilePath());
    QStringList expected;
    // Each file comes right after the file that names it, before that file's next reference. So
    // style.css is followed by dots.png and more.css, and logo.png, named again by frame.html,
    // appears only once.
    for (const char* name : {"page.html", "style.css", "img/dots.png", "more.css", "logo.png", "img/photo%201.jpg",
                             "frame.html", "secret.html"})
        expected << QFileInfo(site + "/" + name).canonicalFilePath();
    EXPECT_EQ(files.Files(), expected);
    // Refused are a file no page names, a folder, the link that leads out, the key outside and a
    // named file that does not exist.
    for (const QString& refused : {site + "/statement.txt", site + "/sub", site + "/key.txt",
                                   home.path() + "/.ssh/id_rsa", site + "/missing.png"})
        EXPECT_FALSE(files.Allows(refused)) << refused.toStdString();
    // A path with '..' that resolves to a listed file is allowed, so the check is made on the
    // resolved path.
    EXPECT_TRUE(files.Allows(site + "/img/../logo.png"));
    // A page that does not exist allows nothing, not even itself.
    EXPECT_TRUE(LocalPageFiles(site + "/none.html").Files().isEmpty());
}
