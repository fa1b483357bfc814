// A received document whose message source is a web page: its sheet names each address the page
// is fetched from with its port, and every connection its send causes goes there alone. The
// program's own fetch refuses a redirect to another port of the same address (the mailing is not
// sent, and where it led is said); the page imager is handed the same endpoints (--endpoints) and
// its reason for giving no image is said; the user's own documents image their pages as before.
// Real peers: an SMTP server and an HTTP server with two ports on loopback.
#include "MailingRunFixture.h"

#include "../peers/HttpPeer.h"

#include "CFPropertyListWriter.h"
#include "MailingDocumentFile.h"
#include "PageImager.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace {

constexpr const char* kReceivedTitle = "Send this mailing from a document you received?";

class WebSourceGateTest : public MailingRunTest {
protected:
    void SetUp() override
    {
        MailingRunTest::SetUp();
        ASSERT_TRUE(mSite.IsRunning());
        mServer = std::make_unique<SmtpServerPeer>(
            SmtpServerPeer::Options{SmtpServerPeer::EMode::startTLS, {"user:secret"}, "PLAIN"});
        ASSERT_TRUE(mServer->IsRunning());
        Set(kOpenDefaultEmailerKey, "false");
    }

    void TearDown() override
    {
        PageImager::SetProgramForTests(QString());
        Set(kOpenDefaultEmailerKey, nullptr);
        MailingRunTest::TearDown();
    }

    // The user's mailing of two recipients from inSource, saved (inImage: sent as the page's
    // picture), then opened as someone else's when inReceived; the window.
    CBrevantoWindow* OpenMailing(const QString& inSource, bool inImage, bool inReceived)
    {
        CBrevantoWindow* made = MakeWindow(mServer->Port(), "Ann\tLee\tann@example.org\nBob\tOrr\tbob@example.org\n");
        SetControlText(made->Control(ControlRole::PasswordField), QString());
        EXPECT_EQ(made->StoreServerPassword("127.0.0.1", mServer->Port(), "user", "secret"), noErr);
        SetControlText(made->Control(ControlRole::SourceField), inSource);
        made->mImageHTML = inImage ? 1 : 0;
        const QString path = FolderPath("Offer.bvto");
        mPresenter->QueueSaveFile(path, false);
        EXPECT_TRUE(made->SaveAs());
        made->Cleanup();
        DeleteQueued();
        if (inReceived) {
            CFPropertyList document;
            QString reason;
            EXPECT_TRUE(ReadDocumentDictionary(path, &document, &reason)) << reason.toStdString();
            CFPropertyList::Dictionary entries = document.ToDictionary();
            entries.remove("OwnerMark");
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(CFPropertyListWriter::Write(CFPropertyList(entries)));
        }
        CBrevantoWindow* opened = CBrevantoWindow::OpenDocumentFile(path);
        // Opening reads the list's file again: the send waits for that import to end.
        EXPECT_TRUE(WaitForThreads());
        return opened;
    }

    QString Told() const
    {
        for (auto request = mPresenter->Requests().rbegin(); request != mPresenter->Requests().rend(); ++request)
            if (request->message == kReceivedTitle)
                return request->explanation;
        return {};
    }

    // A page imager that writes down its arguments and makes the picture, or says why it cannot.
    void UseImager(const QString& inLastWord = {})
    {
        const QString imager = FolderPath("imager");
        const QString act = inLastWord.isEmpty()
                                ? "printf 'jpeg' > '" + PageImager::ImagePath() + "'\n"
                                : "echo '2041-03-05 10:04:00.000 pictavor[7] " + inLastWord + "' >&2\n";
        WriteText(imager, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + FolderPath("imager-arguments") + "'\n" + act);
        QFile(imager).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PageImager::SetProgramForTests(imager);
        QFile::remove(PageImager::ImagePath());
        QFile::remove(FolderPath("imager-arguments"));
    }

    QStringList ImagerArguments() const
    {
        QFile file(FolderPath("imager-arguments"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    HttpPeer mSite; // two ports of 127.0.0.1
    std::unique_ptr<SmtpServerPeer> mServer;
};

TEST_F(WebSourceGateTest, ARedirectToAnotherPortOfTheSameAddressStopsTheSend)
{
    const QString port = QString::number(mSite.Port());
    const QString other = QString::number(mSite.SecondPort());
    CBrevantoWindow* window =
        OpenMailing(QString::fromStdString(mSite.URL("/to?status=307&url=" + mSite.URL("/body", true))), false, true);
    ASSERT_NE(window, nullptr);
    mPresenter->QueueSheet(kSheetOKCommand);
    mPresenter->QueueSheet(kSheetOKCommand);
    window->StartSending();
    EXPECT_TRUE(Told().contains("\n  127.0.0.1 port " + port))
        << Told().toStdString();
    EXPECT_FALSE(window->IsSending());
    EXPECT_EQ(mPresenter->Requests().back().message, "This web page could not be downloaded:");
    EXPECT_TRUE(mPresenter->Requests().back().explanation.contains("The request led to 127.0.0.1 port " + other))
        << mPresenter->Requests().back().explanation.toStdString();
    for (const HttpPeer::Recorded& request : mSite.Requests())
        EXPECT_EQ(request.port, mSite.Port()) << request.path.toStdString();
    EXPECT_TRUE(mServer->Messages().empty());
    window->Cleanup();
    DeleteQueued();
}

// Image HTML: the imager is held to what the sheet showed, and what it says of a refusal is said.
// The user's own page is imaged as before, with no list.
TEST_F(WebSourceGateTest, ThePageImagerIsHeldToTheEndpointsShown)
{
    const QString page = QString::fromStdString(mSite.URL("/body"));
    const QString endpoints = "--endpoints=127.0.0.1,127.0.0.1," + QString::number(mSite.Port());

    CBrevantoWindow* window = OpenMailing(page, true, true);
    ASSERT_NE(window, nullptr);
    UseImager();
    mPresenter->QueueSheet(kSheetOKCommand);
    mPresenter->QueueSheet(kSheetOKCommand); // the imaging notice
    ASSERT_TRUE(SendAndWait(window, *mPresenter)) << LogLines().join("\n").toStdString();
    EXPECT_EQ(ImagerArguments(), (QStringList{endpoints, page, "jpg", "3"}));
    EXPECT_EQ(mServer->Messages().size(), 2u) << LogLines().join("\n").toStdString();

    UseImager("Load failed: The page led to 127.0.0.1 port 9, which is not where it was shown to be");
    mPresenter->QueueSheet(kSheetOKCommand); // the imaging notice
    mPresenter->QueueSheet(kSheetOKCommand); // the failure
    window->StartSending();
    EXPECT_FALSE(window->IsSending());
    EXPECT_EQ(mPresenter->Requests().back().message, "The page could not be imaged.");
    EXPECT_TRUE(mPresenter->Requests().back().explanation.contains("The page led to 127.0.0.1 port 9"))
        << mPresenter->Requests().back().explanation.toStdString();
    EXPECT_EQ(mServer->Messages().size(), 2u);
    window->Cleanup();
    DeleteQueued();

    window = OpenMailing(page, true, false);
    ASSERT_NE(window, nullptr);
    UseImager();
    mPresenter->QueueSheet(kSheetOKCommand); // the imaging notice
    ASSERT_TRUE(SendAndWait(window, *mPresenter)) << LogLines().join("\n").toStdString();
    EXPECT_EQ(ImagerArguments(), (QStringList{page, "jpg", "3"}));
    window->Cleanup();
    DeleteQueued();
}

// A received local page is imaged held to nowhere (an empty list: no connection at all), and its
// sheet says it connects only to the mail server; the user's own local page gets no list, as ever.
TEST_F(WebSourceGateTest, AReceivedLocalPageIsImagedHeldToNowhere)
{
    QDir().mkpath(FolderPath("flyer"));
    WriteText(FolderPath("flyer/page.html"), "<html><body><h1>Offer</h1></body></html>");
    const QString page = FolderPath("flyer/page.html");
    const QString url = PageImager::LocationArgument(page);
    for (const bool received : {true, false}) {
        SCOPED_TRACE(received ? "received" : "the user's own");
        CBrevantoWindow* window = OpenMailing(page, true, received);
        ASSERT_NE(window, nullptr);
        UseImager();
        if (received)
            mPresenter->QueueSheet(kSheetOKCommand);
        mPresenter->QueueSheet(kSheetOKCommand); // the imaging notice
        ASSERT_TRUE(SendAndWait(window, *mPresenter)) << LogLines().join("\n").toStdString();
        const QStringList expected =
            received ? QStringList{"--endpoints=", url, "jpg", "3"} : QStringList{url, "jpg", "3"};
        EXPECT_EQ(ImagerArguments(), expected);
        if (received)
            EXPECT_FALSE(Told().contains("fetched only from")) << Told().toStdString();
        window->Cleanup();
        DeleteQueued();
    }
}

} // namespace
