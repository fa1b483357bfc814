// The mailing's message source as a mailing is prepared: a page from the HTTP peer relinked
// (read back by Python's html.parser against urljoin) or given a base element, the content
// type settled, local files and their failures, and a local page's images sent as content-ID
// parts (the built message read back by Python's email package).
#include "MailingWindowFixture.h"

#include "../peers/HttpPeer.h"
#include "BuildSendJobMessage.h"
#include "CEnvironment.h"
#include "CMailMessage.h"
#include "ControlValues.h"
#include "Drawer.h"
#include "HTMLRewriting.h"
#include "Message.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Creates the file's parent folders first, so a test can write straight into nested paths such as
// site/img. The ASSERT only leaves this helper, not the calling test. The file is flushed and
// closed when the QFile goes out of scope at the end.
void WriteFile(const QString& inPath, const QByteArray& inBytes)
{
    QDir().mkpath(QFileInfo(inPath).absolutePath());
    QFile file(inPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inBytes);
}

// Copies exactly `length` bytes from the buffer, so the comparison covers the whole text and does
// not depend on a terminating NUL.
QByteArray Bytes(const CText& inText) { return QByteArray(inText.buffer, inText.length); }

// Runs one of the Python checkers; its output when it found problems.
QString RunChecker(const char* inScript, const QStringList& inArguments)
{
    // An empty result means the checker passed, which is why callers compare it with QString(): on
    // failure, the checker's own report appears in the test's failure message.
    QProcess python;
    python.start(QStringLiteral(BREVANTO_PYTHON), QStringList {QStringLiteral(BREVANTO_TEST_DATA "/") + inScript} + inArguments);
    if (!python.waitForFinished(60000))
        return QStringLiteral("the checker did not end");
    // On a non-zero exit, standard output and standard error are joined, so the report holds
    // whatever the script printed on either stream.
    if (python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    return {};
}

// A page of every kind of reference, in a sub-folder the peer serves as an index.
QByteArray RelinkPage()
{
    // A relative link of more than 400 characters, so the rewriting also meets a reference far
    // longer than the others on the page.
    const QByteArray longLink = "long/" + QByteArray(400, 'a') + ".html";
    // Mixes double-quoted, single-quoted, unquoted and upper-case attributes, climbs above the
    // site root, a root-relative link, a scheme-relative link, fragments and scheme references,
    // and references in background and option value. The checker judges every one of them against
    // urljoin.
    return "<html>\n<head><title>Sub</title></head>\n<body>\n"
           "<a href=\"./x\">x</a>\n"
           "<img src=\"img/y.png\">\n"
           "<img src='img/single.gif'>\n"
           "<img src=a.gif alt=\"unquoted\">\n"
           "<A HREF=\"../z.html\">up</A>\n"
           "<a href=\"../../../../w.html\">far</a>\n"
           "<link rel=\"stylesheet\" href=\"/root.css\">\n"
           "<script src=\"//cdn.test/s.js\"></script>\n"
           "<a href=\"http://other.test/abs.html\">abs</a>\n"
           "<a href=\"#top\">top</a>\n"
           "<a href=\"mailto:ann@x.test\">mail</a>\n"
           "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">\n"
           "<a href=\"javascript:void(0)\">js</a>\n"
           "<a href=\"tel:+15551234\">call</a>\n"
           "<table background=\"bg.jpg\"><tr><td>cell</td></tr></table>\n"
           "<select><option value=\"opt.html\">one</option></select>\n"
           "<a href=\"" + longLink + "\">long</a>\n"
           "</body>\n</html>\n";
}

class MessageSourcesTest : public MailingWindowTest {
protected:
    // Points the global environment at this fixture's environment and clears both preferences.
    // Each test therefore starts from the default relative-URL behaviour and content-ID setting,
    // and sets only what it needs.
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        gEnvironment = &mEnvironment;
        for (const char* key : {kRelativeURLsKey, kInsertContentIDTagsKey})
            SetPreference(nullptr, CString256(key));
    }

    void TearDown() override
    {
        // The base teardown runs while gEnvironment still points at this fixture's environment;
        // the pointer is cleared only afterwards, and it never outlives the member it points to.
        MailingWindowTest::TearDown();
        gEnvironment = nullptr;
    }

    // A new window whose source field holds `inURL`, normalised.
    CBrevantoWindow* WindowFor(const QString& inURL)
    {
        auto* window = new CBrevantoWindow();
        window->SetWebPageURLText(inURL);
        // The address is normalised the way the field would be before a load, so tests load
        // exactly what a user who typed `inURL` would get.
        window->NormalizeURL();
        return window;
    }

    CEnvironment mEnvironment;
};

class WebSourceTest : public MessageSourcesTest {
protected:
    void SetUp() override
    {
        MessageSourcesTest::SetUp();
        // Stops every web test at setup when the peer could not start, rather than letting each
        // one fail later on a fetch.
        ASSERT_TRUE(mPeer.IsRunning());
    }

    // Turns a peer path into a full address on the peer's host and port.
    QString URL(const std::string& inPath) const { return QString::fromStdString(mPeer.URL(inPath)); }

    HttpPeer mPeer;
};

} // namespace

// "../../../x.html" from /a/b/c/p.html climbs c, b and a and lands on the root. Four climbs also
// stop at the root rather than failing. The scheme-relative case with 4 as the second argument
// expects https although the base is http.
TEST(ResolveRelativeURL, ClimbsOnlyTheLeadingFoldersAndKeepsSchemes)
{
    struct Case {
        const char* base;
        SInt32 scheme;
        const char* token;
        const char* expected;
    } cases[] = {
        {"http://h.test/a/b/c/p.html", 4, "//cdn.test/s.js", "https://cdn.test/s.js"},
        {"http://h.test/a/b/c/p.html", 2, "../../x.html", "http://h.test/a/x.html"},
        {"http://h.test/a/b/c/p.html", 2, "../../../../x.html", "http://h.test/x.html"},
        {"http://h.test/a/b/c/p.html", 2, "../../../x.html", "http://h.test/x.html"},
        {"http://h.test/p.html", 2, "./img/x.png", "http://h.test/img/x.png"},
        {"http://h.test:8080/a/p.html", 2, "/root.css", "http://h.test:8080/root.css"},
        {"http://h.test/a/b/p.html", 2, "img/y.png", "http://h.test/a/b/img/y.png"},
        // Only leading "../" climb; a later one stays for the reader.
        {"http://h.test/a/b/c/p.html", 2, "../d/../x.html", "http://h.test/a/b/d/../x.html"},
        // References with a scheme are absolute.
        {"http://h.test/a/p.html", 2, "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
        {"http://h.test/a/p.html", 2, "javascript:void(0)", "javascript:void(0)"},
        {"http://h.test/a/p.html", 2, "cid:a.png", "cid:a.png"},
        {"http://h.test/a/p.html", 2, "ftp://f.test/x", "ftp://f.test/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativeURL(c.base, c.scheme, c.token), c.expected) << c.token;
}

// The second case shows that the CR and LF each become one blank, giving two blanks before "Bcc".
// The last case has no head element and is left unread.
TEST(ReadContentTypeMeta, TakesTheDeclarationAsWrittenWithoutLineBreaks)
{
    struct Case {
        const char* page;
        const char* expected;
    } cases[] = {
        {"<html><head><META HTTP-EQUIV=\"Content-Type\" content=\"Text/HTML; charset=ISO-8859-1\"></head>",
         "Text/HTML; charset=ISO-8859-1"},
        {"<head><meta http-equiv=\"content-type\" content=\"text/html;\r\nBcc: evil@x.test\"></head>",
         "text/html;  Bcc: evil@x.test"},
        // The content attribute first: not read.
        {"<head><meta content=\"text/html\" http-equiv=\"content-type\"></head>", "unchanged"},
        {"<meta http-equiv=\"content-type\" content=\"text/html\">", "unchanged"},
    };
    for (const Case& c : cases) {
        // Preset to "unchanged" so that, in the cases the function does not read, the expected
        // text shows it left the value alone.
        CString256 type("unchanged");
        ReadContentTypeMeta(CText(c.page), type);
        EXPECT_STREQ(type.text, c.expected) << c.page;
    }
}

// The page is typed without its trailing slash but served as /static/site/sub/. Resolving against
// the typed address would send "./x" to /static/site/x instead of /static/site/sub/x, so the
// checker's base is the served address.
TEST_F(WebSourceTest, RelinkedPageMatchesUrljoinOfTheAddressFinallyServed)
{
    WriteFile(mPeer.Root() + "/site/sub/index.html", RelinkPage());
    // Preference value 2 is the mode whose output the checker compares against urljoin.
    SetPreference("2", CString256(kRelativeURLsKey));
    CBrevantoWindow* window = WindowFor(URL("/static/site/sub"));

    ASSERT_TRUE(window->LoadWebDocument());
    EXPECT_STREQ(window->mContentType.text, "text/html");
    const QString rewritten = mFolder.filePath("rewritten.html");
    WriteFile(rewritten, Bytes(window->mMessageText));
    WriteFile(mFolder.filePath("original.html"), RelinkPage());
    EXPECT_EQ(RunChecker("check_links.py", {mFolder.filePath("original.html"), rewritten,
                                             URL("/static/site/sub/")}),
              QString());
    // The field keeps what was typed.
    EXPECT_EQ(window->mWebPageURL, URL("/static/site/sub"));

    // HEAD then GET, both with the user agent.
    const std::vector<HttpPeer::Recorded> requests = mPeer.Requests();
    // Only the first and last of the recorded requests are pinned down; the count is a lower
    // bound, not an exact number.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests.front().method, "HEAD");
    EXPECT_EQ(requests.back().method, "GET");
    // The final GET asks for the slash-ended path, which is the address the rewritten links must
    // be relative to.
    EXPECT_EQ(requests.back().path, "/static/site/sub/");
    for (const HttpPeer::Recorded& request : requests)
        EXPECT_FALSE(request.Header("User-Agent").isEmpty());
}

TEST_F(WebSourceTest, BaseModeOpensTheHeadWithTheServedAddress)
{
    // One page with an upper-case head to receive a base element, one that already has its own
    // BASE, and one with no head at all.
    WriteFile(mPeer.Root() + "/site/sub/index.html", "<html><HEAD><title>T</title></HEAD><body><a href=\"x.html\">x</a></body></html>");
    WriteFile(mPeer.Root() + "/based.html", "<html><head><BASE HREF=\"http://elsewhere.test/\"></head><a href=\"x.html\">x</a></html>");
    WriteFile(mPeer.Root() + "/headless.html", "<html><body><a href=\"x.html\">x</a></body></html>");

    // No preference has been set here (SetUp cleared it). In that default, a page with a head gets
    // a base element with the served address.
    CBrevantoWindow* window = WindowFor(URL("/static/site/sub"));
    ASSERT_TRUE(window->LoadWebDocument());
    // The inserted base and the rewritten head tags are written in lower case and separated by CR
    // characters, with the original title kept between them.
    EXPECT_EQ(Bytes(window->mMessageText), "<html><head>\r<base href=\"" + URL("/static/site/sub/").toUtf8() +
                                                "\">\r<title>T</title>\r</head><body><a href=\"x.html\">x</a></body></html>");

    struct Case {
        const char* path;
        const char* mode;
        QByteArray expected;
    } cases[] = {
        {"/static/based.html", "1", "<html><head><BASE HREF=\"http://elsewhere.test/\"></head><a href=\"x.html\">x</a></html>"},
        {"/static/headless.html", nullptr, "<html><body><a href=\"" + URL("/static/x.html").toUtf8() + "\">x</a></body></html>"},
        {"/static/headless.html", "3", "<html><body><a href=\"x.html\">x</a></body></html>"},
    };
    // The same window is reused: each case resets and normalises the address before loading, so a
    // load sees only its own case's address and preference.
    for (const Case& c : cases) {
        SetPreference(c.mode, CString256(kRelativeURLsKey));
        window->SetWebPageURLText(URL(c.path));
        window->NormalizeURL();
        ASSERT_TRUE(window->LoadWebDocument()) << c.path;
        EXPECT_EQ(Bytes(window->mMessageText), c.expected) << c.path << " " << (c.mode ? c.mode : "absent");
    }
}

TEST_F(WebSourceTest, ContentTypeComesLowerCasedFromTheServerAndAsWrittenFromTheHead)
{
    WriteFile(mPeer.Root() + "/plain.txt", "hello");
    WriteFile(mPeer.Root() + "/declared.html",
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"></head></html>");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/static/plain.txt?type=Text/Plain", "text/plain"},
        {"/static/declared.html?type=TEXT/HTML", "text/html; charset=ISO-8859-1"},
    };
    // The first case expects the server's mixed-case type lower-cased. The second expects the
    // page's own meta declaration, kept as written, instead of the server's type.
    for (const Case& c : cases) {
        CBrevantoWindow* window = WindowFor(URL(c.path));
        ASSERT_TRUE(window->LoadWebDocument()) << c.path;
        EXPECT_STREQ(window->mContentType.text, c.expected) << c.path;
    }

    // A missing page is no body: the user is told which address failed, and why.
    mPresenter->QueueSheet(kSheetOKCommand);
    // The OK answer was queued just above, so the download-failure sheet shown during this load is
    // answered rather than left waiting.
    CBrevantoWindow* missing = WindowFor(URL("/static/none.html"));
    EXPECT_FALSE(missing->LoadWebDocument());
    ASSERT_FALSE(mPresenter->Requests().empty());
    EXPECT_EQ(mPresenter->Requests().back().message, "This web page could not be downloaded:");
    EXPECT_TRUE(mPresenter->Requests().back().explanation.startsWith(URL("/static/none.html")));
    EXPECT_TRUE(mPresenter->Requests().back().explanation.contains("404"))
        << mPresenter->Requests().back().explanation.toStdString();
    // A failed download leaves the message text empty instead of holding the server's error page.
    EXPECT_EQ(missing->mMessageText.length, 0);
}

// With no fetch: an empty source is plain text; ftp fails silently unless imaging, which alerts;
// imaging an https address or a local page yields text/plain without a download. A .eml file is
// message/rfc822 even though its meta declares x/y. A folder alerts; an absent file fails without
// an alert.
TEST_F(MessageSourcesTest, LocalFilesAndAddressesWithoutAFetch)
{
    WriteFile(FolderPath("note.eml"), "Content-Type: text/html\r\n\r\n<head><meta http-equiv=\"content-type\" content=\"x/y\"></head>");
    WriteFile(FolderPath("page.html"), "<html><head></head><body>page</body></html>");
    WriteFile(FolderPath("data.unknownext"), "bytes");
    QDir().mkpath(FolderPath("folder"));
    struct Case {
        QString url;
        bool image;
        bool result;
        const char* type;
        const char* alert; // null: none
    } cases[] = {
        {"", false, true, "text/plain", nullptr},
        {"ftp://127.0.0.1/page.html", false, false, nullptr, nullptr},
        {"ftp://127.0.0.1/page.html", true, false, nullptr,
         "Brevanto can only image URLs that use the \"http\" or \"https\" protocol."},
        {"https://127.0.0.1:1/never-fetched", true, true, "text/plain", nullptr},
        {FolderPath("page.html"), true, true, "text/plain", nullptr},
        {FolderPath("note.eml"), false, true, "message/rfc822", nullptr},
        {FolderPath("page.html"), false, true, "text/html", nullptr},
        {FolderPath("data.unknownext"), false, true, "text/plain", nullptr},
        {FolderPath("folder"), false, false, nullptr, "This file could not be loaded:"},
        {FolderPath("absent.html"), false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CBrevantoWindow* window = WindowFor(c.url);
        window->mImageHTML = c.image;
        // Counting requests before each load lets the check below demand exactly one new alert, or
        // none, for this case alone.
        const size_t before = mPresenter->Requests().size();
        if (c.alert)
            mPresenter->QueueSheet(kSheetOKCommand);
        EXPECT_EQ(window->LoadWebDocument(), c.result) << c.url.toStdString();
        // A case with no expected type is a failing load, and its type is not checked.
        if (c.type) {
            EXPECT_STREQ(window->mContentType.text, c.type) << c.url.toStdString();
        }
        ASSERT_EQ(mPresenter->Requests().size(), before + (c.alert ? 1 : 0)) << c.url.toStdString();
        if (c.alert) {
            EXPECT_EQ(mPresenter->Requests().back().message, c.alert);
        }
    }
}

// Only a.png and the escaped "img/b%20b.png" become cid references, the second keeping its escaped
// name while the file read is "b b.png". The repeated a.png gives one part. other/a.png, whose
// file name matches the first, stays as written, as do remote, data, missing, empty and
// out-of-folder references.
TEST_F(MessageSourcesTest, LocalPageImagesTravelAsContentIDPartsAMailReaderMatches)
{
    // A Latin-1 page; its images, one of them twice, one with a blank in its name.
    const QByteArray page = "<html><head><title>Caf\xE9</title></head><body>\n"
                            "<img src=\"a.png\"> <img src=\"a.png\">\n"
                            "<IMG SRC=\"img/b%20b.png\">\n"
                            "<img src=\"other/a.png\">\n"
                            "<img src=\"http://remote.test/r.png\">\n"
                            "<img src=\"data:image/png;base64,iVBORw0KGgo=\">\n"
                            "<img src=\"missing.png\">\n"
                            "<img src=\"\">\n"
                            "<img src=\"../secret\">\n"
                            "<img src=\"../scan.jpg\"> <img src=\"logo.png\"> <img src=\"img/../../scan.jpg\">\n"
                            "</body></html>";
    WriteFile(FolderPath("site/page.html"), page);
    // A received page's folder reaching out: up the tree, and a link to a private file.
    WriteFile(FolderPath("scan.jpg"), QByteArray("\xFF\xD8\xFF private scan", 16));
    // logo.png inside the page's folder is a symbolic link to a file outside it, and its reference
    // stays as written. The link is made before its target exists, and the target is written
    // further down.
    ASSERT_TRUE(QFile::link(FolderPath("secret"), FolderPath("site/logo.png")));
    WriteFile(FolderPath("site/a.png"), QByteArray("\x89PNG\r\n\x1a\n first", 15));
    WriteFile(FolderPath("site/img/b b.png"), QByteArray("\x89PNG\r\n\x1a\n second", 16));
    WriteFile(FolderPath("site/other/a.png"), QByteArray("\x89PNG\r\n\x1a\n third", 15));
    WriteFile(FolderPath("secret"), "private key");

    CBrevantoWindow* window = WindowFor(FolderPath("site/page.html"));
    window->mAttachmentPaths.append("/earlier/attachment.pdf");
    // The load is done with the Embedded disposition chosen in the window.
    SetControl32BitValue(window->Control(ControlRole::DispositionPopup), Message::kEmbedded);
    ASSERT_TRUE(window->LoadWebDocument());

    const QByteArray expected = "<html><head><title>Caf\xE9</title></head><body>\n"
                                "<img src=\"cid:a.png\"> <img src=\"cid:a.png\">\n"
                                "<IMG SRC=\"cid:b%20b.png\">\n"
                                "<img src=\"other/a.png\">\n"
                                "<img src=\"http://remote.test/r.png\">\n"
                                "<img src=\"data:image/png;base64,iVBORw0KGgo=\">\n"
                                "<img src=\"missing.png\">\n"
                                "<img src=\"\">\n"
                                "<img src=\"../secret\">\n"
                                "<img src=\"../scan.jpg\"> <img src=\"logo.png\"> <img src=\"img/../../scan.jpg\">\n"
                                "</body></html>";
    EXPECT_EQ(Bytes(window->mMessageText), expected);
    // The attachment list ends up as exactly the two embedded files, by canonical path and in the
    // order first referenced. The earlier attachment is no longer in it.
    const QStringList attached = window->mAttachmentPaths;
    const QString a = QFileInfo(FolderPath("site/a.png")).canonicalFilePath();
    const QString b = QFileInfo(FolderPath("site/img/b b.png")).canonicalFilePath();
    EXPECT_EQ(attached, (QStringList {a, b}));
    // After the load, the window's drawer is in the open state.
    EXPECT_EQ(Drawer::GetDrawerState(window->Window(CBrevantoWindow::ENibWindow::drawer)), UInt32(kWindowDrawerOpen));

    // A message is built apart from the window from its loaded text and type, attached to the same
    // two files with the Embedded disposition, and then passed through the send-job builder.
    // check_cid.py then matches each cid reference to a part holding one of the files.
    Message message;
    message.from = "sender@example.com";
    message.to = "ann@example.org";
    message.body = window->mMessageText;
    message.contentType = window->mContentType;
    message.attachmentDisposition = Message::kEmbedded;
    for (const QString& path : attached)
        ASSERT_EQ(message.AddAttachment(path.toUtf8().constData()), noErr);
    CMailMessage mail;
    ASSERT_TRUE(BuildSendJobMessage(MessageBuildSettings::Read(*window), message, mail));
    WriteFile(FolderPath("built.eml"), QByteArray::fromStdString(mail.WriteSource()));
    EXPECT_EQ(RunChecker("check_cid.py", {FolderPath("built.eml"), a, b}), QString());
}
