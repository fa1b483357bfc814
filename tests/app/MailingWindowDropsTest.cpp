// Drags on a real mailing window: synthetic drag events sent to the widget at each field's
// centre, as a desktop would send them; the HTTP peer serves the pages whose titles become
// subjects.
#include "MailingWindowFixture.h"

#include "../peers/HttpPeer.h"
#include "CEnvironment.h"
#include "ControlValues.h"
#include "DragLayer.h"
#include "LThread.h"
#include "MailingWindowDrops.h"
#include "WindowAttributes.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QFile>
#include <QStringEncoder>
#include <QWidget>

namespace {

const QByteArray kAnn = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cox;Ann;;;\r\nFN:Ann Cox\r\n"
                        "EMAIL;TYPE=HOME,pref:ann@home.test\r\nEMAIL;TYPE=WORK:ann@x.test\r\nEND:VCARD\r\n";
const QByteArray kAcme = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nORG:Acme Ltd\r\nEMAIL;TYPE=WORK:sales@acme.test\r\nEND:VCARD\r\n";
const QByteArray kBare = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nEMAIL;TYPE=WORK:who@x.test\r\nEND:VCARD\r\n";

QMimeData* VCard(const QByteArray& inCards)
{
    auto* data = new QMimeData;
    data->setData("text/vcard", inCards);
    return data;
}

QMimeData* Text(const QString& inText)
{
    auto* data = new QMimeData;
    data->setText(inText);
    return data;
}

QMimeData* Files(const QStringList& inPaths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : inPaths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

class DropTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // Cleared in TearDown only after the base class has closed and deleted every window, so
        // the environment stays set while those windows are cleaned up.
        gEnvironment = &mEnvironment;
        // Cleared so each test starts without folder zipping or the subject rules; the tests that
        // need one set it themselves.
        for (const char* key : {kZipFoldersKey, kSetSubjectToFilenameKey, kSetSubjectToTitleKey})
            SetPreference(nullptr, CString256(key));
        // Not deleted here: the base TearDown cleans up every window in the window list and then
        // flushes deferred deletes.
        mWindow = new CBrevantoWindow();
        mWindow->SelectSenderTab(2);
        // Both extra windows are shown so that drops can be sent to the recipient and option
        // fields inside them.
        for (auto which : {CBrevantoWindow::ENibWindow::addRecipient, CBrevantoWindow::ENibWindow::otherOptions})
            mWindow->Window(which)->show();
        // All three popups start on 'WORK', so a dropped card gives its work address even when
        // another address is marked preferred, as Ann's home address is.
        for (ControlRole popup : {ControlRole::SenderAddressTypePopup, ControlRole::AddAddressTypePopup,
                                  ControlRole::OptionsAddressTypePopup})
            SelectAddressType(popup, 'WORK');
    }

    void TearDown() override
    {
        MailingWindowTest::TearDown();
        gEnvironment = nullptr;
    }

    void SelectAddressType(ControlRole inPopup, CommandT inType)
    {
        ControlRef popup = mWindow->Control(inPopup);
        // A type of 0 sets the popup value to 0, so no item is chosen; the vCard test uses this to
        // check what a drop does with no type.
        SetControl32BitValue(popup, inType == 0 ? 0 : FindPopupItemWithCommand(popup, inType));
    }

    // The widget at the field's centre, and that centre in its coordinates.
    static std::pair<QWidget*, QPoint> Under(ControlRef inField)
    {
        QWidget* window = inField->window();
        const QPoint centre = inField->mapTo(window, inField->rect().center());
        // childAt returns null where no child covers the point, so the window itself then receives
        // the events.
        QWidget* widget = window->childAt(centre);
        if (!widget)
            widget = window;
        // The point is mapped back from window to widget coordinates because the drag events are
        // sent to that widget, not to the window.
        return {widget, widget->mapFrom(window, centre)};
    }

    // Moves the drag over the field; the data stays the test's.
    static void DragOver(ControlRef inField, QMimeData* inData)
    {
        const auto [widget, point] = Under(inField);
        // Enter comes before move, the order a desktop sends; both carry the same point, copy
        // action and data.
        QDragEnterEvent enter(point, Qt::CopyAction, inData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, inData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    static void Drop(ControlRef inField, QMimeData* inData)
    {
        // The data is deleted when Drop returns, after the drop event has been handled; callers
        // therefore pass a freshly made QMimeData each time.
        std::unique_ptr<QMimeData> owned(inData);
        DragOver(inField, inData);
        // The widget is looked up again, so the drop goes to the same place as the drag that
        // preceded it.
        const auto [widget, point] = Under(inField);
        QDropEvent drop(point, Qt::CopyAction, inData, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
    }

    QString Field(ControlRole inRole) const { return GetControlText(mWindow->Control(inRole)); }
    ControlRef Control(ControlRole inRole) const { return mWindow->Control(inRole); }

    QStringList Attachments() const { return mWindow->mAttachmentPaths; }

    // Runs the cooperative threads and events until the condition holds or 10 seconds pass.
    static bool RunUntil(const std::function<bool()>& inDone)
    {
        QElapsedTimer clock;
        clock.start();
        // Elapsed time is in milliseconds, so the limit of 10000 is the 10 seconds; each turn lets
        // the cooperative threads run and then handles pending events.
        while (!inDone() && clock.elapsed() < 10000) {
            LThread::Yield();
            QCoreApplication::processEvents();
        }
        // The condition is tested once more after the loop, so a result that arrives on the last
        // turn still counts.
        return inDone();
    }

    CEnvironment mEnvironment;
    CBrevantoWindow* mWindow = nullptr;
};

} // namespace

TEST_F(DropTest, AcceptableDragsHighlightTheFieldUnderThem)
{
    WindowRef main = mWindow->GetMainWindow();
    ControlRef name = Control(ControlRole::SenderNameField);
    std::unique_ptr<QMimeData> card(VCard(kAnn));
    DragOver(name, card.get());
    QRect bounds;
    GetControlBounds(name, &bounds);
    // The highlight is the field's bounds inset by one pixel on every side, for example bounds of
    // (10, 10, 100×20) give (11, 11, 98×18).
    EXPECT_EQ(DragHiliteRect(main), bounds.adjusted(1, 1, -1, -1));
    // Grabbing the window paints it while the highlight is shown; the test requires only that the
    // paint gives an image.
    const QImage grab = main->grab().toImage();
    EXPECT_FALSE(grab.isNull());

    // Leaving hides it; so does a drop.
    QDragLeaveEvent leave;
    QApplication::sendEvent(Under(name).first, &leave);
    EXPECT_TRUE(DragHiliteRect(main).isEmpty());
    DragOver(Control(ControlRole::SourceField), card.get());
    // The source field highlights under a card although a card dropped there leaves it empty, as
    // the vCard test shows.
    EXPECT_FALSE(DragHiliteRect(main).isEmpty());
    DragOver(Control(ControlRole::SubjectField), card.get());
    // The subject field takes no vCard, so moving the drag there drops the highlight.
    EXPECT_TRUE(DragHiliteRect(main).isEmpty());

    // Two files: never acceptable.
    QFile(FolderPath("one.txt")).open(QIODevice::WriteOnly);
    QFile(FolderPath("two.txt")).open(QIODevice::WriteOnly);
    std::unique_ptr<QMimeData> two(Files({FolderPath("one.txt"), FolderPath("two.txt")}));
    DragOver(Control(ControlRole::SourceField), two.get());
    EXPECT_TRUE(DragHiliteRect(main).isEmpty());
    // A new QMimeData is passed because Drop takes ownership, while the one held by two is still
    // owned by this test.
    Drop(Control(ControlRole::SourceField), Files({FolderPath("one.txt"), FolderPath("two.txt")}));
    EXPECT_TRUE(Field(ControlRole::SourceField).isEmpty());
}

TEST_F(DropTest, VCardsFillTheSenderRecipientAndOptionFields)
{
    Drop(Control(ControlRole::SenderEmailField), VCard(kAnn));
    EXPECT_EQ(Field(ControlRole::SenderNameField), "Ann Cox");
    EXPECT_EQ(Field(ControlRole::SenderEmailField), "ann@x.test");
    // 'PRIM' takes the address marked pref, so the same card now gives the home address.
    SelectAddressType(ControlRole::SenderAddressTypePopup, 'PRIM');
    Drop(Control(ControlRole::SenderNameField), VCard(kAnn));
    EXPECT_EQ(Field(ControlRole::SenderEmailField), "ann@home.test");
    SelectAddressType(ControlRole::SenderAddressTypePopup, 0);
    // With no type chosen, the drop leaves both sender fields empty although they held Ann's name
    // and home address before.
    Drop(Control(ControlRole::SenderNameField), VCard(kAnn));
    EXPECT_TRUE(Field(ControlRole::SenderNameField).isEmpty());
    EXPECT_TRUE(Field(ControlRole::SenderEmailField).isEmpty());

    // The card's N line (last name Cox, first name Ann) is split between the two name fields of
    // the add-recipient window.
    Drop(Control(ControlRole::AddLastNameField), VCard(kAnn));
    EXPECT_EQ(Field(ControlRole::AddFirstNameField), "Ann");
    EXPECT_EQ(Field(ControlRole::AddLastNameField), "Cox");
    EXPECT_EQ(Field(ControlRole::AddEmailField), "ann@x.test");

    struct Case {
        QByteArray card;
        const char* bcc;
    } cases[] = {{kAnn, "Ann Cox <ann@x.test>"}, {kAcme, "Acme Ltd <sales@acme.test>"}, {kBare, "who@x.test"}};
    for (const Case& c : cases) {
        Drop(Control(ControlRole::BccField), VCard(c.card));
        EXPECT_EQ(Field(ControlRole::BccField), c.bcc);
    }
    // Cards dropped on Bcc never reach the Cc field.
    EXPECT_TRUE(Field(ControlRole::CcField).isEmpty());

    // Refused or ignored: two cards, a card on the source, text on the sender name.
    SetControlText(Control(ControlRole::BccField), "kept");
    // Two cards in one drop are refused, so the text set just before stays.
    Drop(Control(ControlRole::BccField), VCard(kAnn + kAcme));
    EXPECT_EQ(Field(ControlRole::BccField), "kept");
    Drop(Control(ControlRole::SourceField), VCard(kAnn));
    EXPECT_TRUE(Field(ControlRole::SourceField).isEmpty());
    SetControlText(Control(ControlRole::SenderNameField), "Me");
    Drop(Control(ControlRole::SenderNameField), Text("http://example.test/"));
    EXPECT_EQ(Field(ControlRole::SenderNameField), "Me");
    EXPECT_TRUE(Field(ControlRole::SourceField).isEmpty());

    // A drop on the main window where the Bcc field lies in its own sheet reaches no Bcc.
    WindowRef main = mWindow->GetMainWindow();
    ControlRef bcc = Control(ControlRole::BccField);
    // The point is taken in the coordinates of the Bcc field's own window and then sent to the
    // main window, where no Bcc field lies.
    const QPoint spot = bcc->mapTo(bcc->window(), bcc->rect().center());
    std::unique_ptr<QMimeData> card(VCard(kAnn));
    QDropEvent drop(spot, Qt::CopyAction, card.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main, &drop);
    EXPECT_EQ(Field(ControlRole::BccField), "kept");
}

// Cards other programs wrote outside UTF-8 without a CHARSET, dropped as data or as a .vcf file
// on every field that takes a vCard, read their names as the address book and the import do.
TEST_F(DropTest, LegacyCardsDroppedAsDataOrFilesReadTheirNamesInTheirOwnEncoding)
{
    // Builds a version 2.1 card with no CHARSET parameter: %1 is the first name, %2 the last name
    // and %3 the address, and the text is encoded with the named encoder.
    const auto card = [](const QString& inFirst, const QString& inLast, const char* inAddress, const char* inEncoding) {
        const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:2.1\r\nN:%2;%1;;;\r\nFN:%1 %2\r\nEMAIL;WORK:%3\r\nEND:VCARD\r\n")
                                 .arg(inFirst, inLast, QString::fromLatin1(inAddress));
        QStringEncoder encoder(inEncoding);
        return QByteArray(encoder.encode(text));
    };
    // KOI8-R bytes read as UTF-8 would garble the Cyrillic names, so the full Cc text checks that
    // the encoding was detected.
    Drop(Control(ControlRole::CcField), VCard(card(QStringLiteral("Евгений"), QStringLiteral("Соколов"), "e@x.test", "KOI8-R")));
    EXPECT_EQ(Field(ControlRole::CcField), QStringLiteral("Евгений Соколов <e@x.test>"));
    Drop(Control(ControlRole::SenderNameField), VCard(card(QStringLiteral("Наталья"), QStringLiteral("Соколова"), "n@x.test", "windows-1251")));
    EXPECT_EQ(Field(ControlRole::SenderNameField), QStringLiteral("Наталья Соколова"));

    // The same legacy card written to a .vcf file, so the file-drop path is checked as well as the
    // data path.
    QFile file(FolderPath("jiri.vcf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(card(QStringLiteral("Jiří"), QStringLiteral("Dvořák"), "jiri@x.test", "windows-1250"));
    file.close();
    Drop(Control(ControlRole::AddLastNameField), Files({FolderPath("jiri.vcf")}));
    EXPECT_EQ(Field(ControlRole::AddFirstNameField), QStringLiteral("Jiří"));
    EXPECT_EQ(Field(ControlRole::AddLastNameField), QStringLiteral("Dvořák"));
    // The file is read again for Bcc, which gives name and address in one text.
    Drop(Control(ControlRole::BccField), Files({FolderPath("jiri.vcf")}));
    EXPECT_EQ(Field(ControlRole::BccField), QStringLiteral("Jiří Dvořák <jiri@x.test>"));
}

TEST_F(DropTest, FoldersBecomeAttachmentsAndFilesTheSource)
{
    QDir(mFolder.path()).mkpath("drop/sub");
    // The folder holds two visible files, one hidden file and a subfolder with a file of its own.
    for (const char* name : {"b.txt", "a.pdf", ".hidden", "sub/inner.txt"})
        QFile(FolderPath(QStringLiteral("drop/") + name)).open(QIODevice::WriteOnly);
    const QString folder = FolderPath("drop");
    Drop(Control(ControlRole::SourceField), Files({folder}));
    // A second drop of the same folder adds nothing, so each file appears once.
    Drop(Control(ControlRole::SourceField), Files({folder}));
    // Only the visible files at the top level are added, in name order; the hidden file and the
    // subfolder's file are left out.
    EXPECT_EQ(Attachments(), (QStringList {folder + "/a.pdf", folder + "/b.txt"}));
    EXPECT_TRUE(WindowAttributes::IsWindowModified(mWindow->GetMainWindow()));
    // A folder becomes attachments only; it never becomes the source.
    EXPECT_TRUE(Field(ControlRole::SourceField).isEmpty());

    SetPreference("true", CString256(kZipFoldersKey));
    mWindow->ClearAttachments();
    // With zipping on, the folder itself is attached, and a second drop again adds no duplicate.
    Drop(Control(ControlRole::SourceField), Files({folder}));
    Drop(Control(ControlRole::SourceField), Files({folder}));
    EXPECT_EQ(Attachments(), QStringList {folder});

    // A single file becomes the source, and its name becomes the subject while the
    // subject-from-filename preference is unset.
    Drop(Control(ControlRole::SourceField), Files({folder + "/b.txt"}));
    EXPECT_EQ(Field(ControlRole::SourceField), folder + "/b.txt");
    EXPECT_EQ(Field(ControlRole::SubjectField), "b.txt");
    // Turning the preference off keeps the subject from the previous drop.
    SetPreference("false", CString256(kSetSubjectToFilenameKey));
    Drop(Control(ControlRole::SourceField), Files({folder + "/a.pdf"}));
    EXPECT_EQ(Field(ControlRole::SourceField), folder + "/a.pdf");
    EXPECT_EQ(Field(ControlRole::SubjectField), "b.txt");

    QFile webloc(FolderPath("Site.webloc"));
    ASSERT_TRUE(webloc.open(QIODevice::WriteOnly));
    webloc.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
                 "\t<key>URL</key>\n\t<string>http://127.0.0.1:1/site/</string>\n</dict>\n</plist>\n");
    webloc.close();
    // Subject-from-title is turned off before the drop, so the webloc's address becomes the source
    // without its title being fetched.
    SetPreference("false", CString256(kSetSubjectToTitleKey));
    Drop(Control(ControlRole::SourceField), Files({FolderPath("Site.webloc")}));
    EXPECT_EQ(Field(ControlRole::SourceField), "http://127.0.0.1:1/site/");
}

TEST_F(DropTest, ADroppedAddressOfAnHTMLPageGivesItsTitleWhenFetched)
{
    HttpPeer peer;
    ASSERT_TRUE(peer.IsRunning());
    QFile home(peer.Root() + "/home.html");
    ASSERT_TRUE(home.open(QIODevice::WriteOnly));
    home.write("<html><head><TITLE>Home</TITLE></head><body>hi</body></html>");
    home.close();
    QFile plain(peer.Root() + "/plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("<title>Not a page</title>");
    plain.close();

    // The peer serves files under its root at the /static/ path.
    const QString page = QString::fromStdString(peer.URL("/static/home.html"));
    bool fired = false;
    // A zero-delay timer queued before the drop must have fired by the time the title arrives,
    // which shows queued events ran during the wait.
    QTimer::singleShot(0, [&fired] { fired = true; });
    Drop(Control(ControlRole::SourceField), Text(page));
    EXPECT_EQ(Field(ControlRole::SourceField), page);
    // The title comes from an uppercase TITLE tag, so the tag is matched regardless of case.
    ASSERT_TRUE(RunUntil([this] { return Field(ControlRole::SubjectField) == "Home"; }));
    EXPECT_TRUE(fired);

    // Counts the requests of that method and path so far.
    const auto served = [&peer](const char* inMethod, const char* inPath) {
        int count = 0;
        for (const HttpPeer::Recorded& request : peer.Requests())
            count += request.method == inMethod && request.path == inPath;
        return count;
    };
    // Lets a fetch that has had its last answer end.
    const auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) {
            LThread::Yield();
            QCoreApplication::processEvents();
        }
    };
    SetControlText(Control(ControlRole::SubjectField), "unchanged");
    Drop(Control(ControlRole::SourceField), Text(QString::fromStdString(peer.URL("/static/plain.txt"))));
    // The text file is checked with one HEAD request, and its title tag is never used because the
    // answer is not an HTML page.
    ASSERT_TRUE(RunUntil([&] { return served("HEAD", "/static/plain.txt") == 1; }));
    // The 300 milliseconds let any late answer arrive before the subject is checked.
    settle();
    EXPECT_EQ(Field(ControlRole::SubjectField), "unchanged");

    // A source changed before the page came leaves the subject too (the site icon is known by
    // now: the one new GET is the title's).
    const int before = served("GET", "/static/home.html");
    Drop(Control(ControlRole::SourceField), Text(page));
    // The source is changed at once, before the page's GET can be answered.
    SetControlText(Control(ControlRole::SourceField), "typed meanwhile");
    // Waiting for exactly one more GET of the page shows that the title was fetched even though
    // the subject stays the same.
    ASSERT_TRUE(RunUntil([&] { return served("GET", "/static/home.html") == before + 1; }));
    settle();
    EXPECT_EQ(Field(ControlRole::SubjectField), "unchanged");
}
