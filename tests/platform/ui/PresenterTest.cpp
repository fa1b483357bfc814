// The scripted presenter the program's tests answer dialogs with, and the application tile.
#include "UiTestSupport.h"

#include "ApplicationTile.h"
#include "ScriptedPresenter.h"

TEST(ScriptedPresenterTest, AnswersInOrderAndRecordsEveryRequestAndBeep)
{
    ScriptedPresenter presenter;
    // Constructing a ScriptedPresenter makes it the one Presenter::Get returns, and destroying it
    // brings the default back, as the next test checks.
    EXPECT_EQ(&Presenter::Get(), &presenter);
    // Each request takes the answer at the front of the queue, so answers are queued in the order
    // the calls below are made.
    presenter.QueueAlert(kAlertStdAlertCancelButton);
    presenter.QueueSheet(kSheetOKCommand);
    presenter.QueueChooseOneFile(std::nullopt);
    presenter.QueueSaveFile(QStringLiteral("/tmp/out.txt"), true);
    presenter.QueueSaveChanges(SaveChangesAnswer::dontSave);

    Presenter::Get().Beep();
    EXPECT_EQ(Presenter::Get().ShowAlert(AlertKind::caution, QStringLiteral("Quit?"), QString(),
                                         AlertButtons::okCancel),
              kAlertStdAlertCancelButton);
    CommandT sheetAnswer = 0;
    // The callback has already run when ShowAlertSheet returns, so the answer can be checked on
    // the next line.
    Presenter::Get().ShowAlertSheet(nullptr, AlertKind::note, QStringLiteral("Done"), QString(), AlertButtons::ok,
                                    [&](CommandT command) { sheetAnswer = command; });
    EXPECT_EQ(sheetAnswer, CommandT('ok  '));
    QString path = QStringLiteral("untouched");
    EXPECT_TRUE(Presenter::Get().ChooseOneFile('TEXT', &path)); // true: nothing chosen
    // With no file scripted, the path is cleared, not left as it was.
    EXPECT_TRUE(path.isEmpty());
    bool replacing = false;
    EXPECT_EQ(Presenter::Get().AskSaveFile(QStringLiteral("Save"), QStringLiteral("out.txt"), &replacing),
              QStringLiteral("/tmp/out.txt"));
    EXPECT_TRUE(replacing);
    EXPECT_EQ(Presenter::Get().AskSaveChanges(nullptr, QStringLiteral("Mailing")), SaveChangesAnswer::dontSave);

    // A beep is counted on its own and is not a request: five answers, five requests, one beep.
    EXPECT_EQ(presenter.Beeps(), 1);
    ASSERT_EQ(presenter.Requests().size(), 5u);
    EXPECT_EQ(presenter.Requests()[0].message, QStringLiteral("Quit?"));
    EXPECT_EQ(presenter.Requests()[0].alertKind, AlertKind::caution);
    // Requests[2] is the ChooseOneFile call, and it records the file type asked for.
    EXPECT_EQ(presenter.Requests()[2].fileType, OSType('TEXT'));
    EXPECT_EQ(presenter.PendingAnswers(), 0u);
}

TEST(ScriptedPresenterTest, UnscriptedOrMismatchedRequestFailsAndCancels)
{
    std::vector<QString> failures;
    {
        ScriptedPresenter presenter;
        // The handler collects each failure message instead of failing the test, so the failures
        // can be checked after the presenter is gone.
        presenter.SetFailureHandler([&](const QString& message) { failures.push_back(message); });
        EXPECT_EQ(presenter.ShowAlert(AlertKind::stop, QStringLiteral("Boom"), QString(), AlertButtons::ok),
                  kAlertStdAlertCancelButton);
        presenter.QueueChooseFiles(QStringList{QStringLiteral("/a")});
        // The queued answer is for choose-files, so an open-file request does not match: it
        // reports a failure, gives nullopt and leaves the answer queued.
        EXPECT_EQ(presenter.AskOpenFile(QStringLiteral("Open"), QString(), 0, QString()), std::nullopt);
        EXPECT_EQ(presenter.PendingAnswers(), 1u); // the mismatched answer stays queued
    }
    // The answer still queued when the presenter is destroyed adds no third failure.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Boom")));
    EXPECT_TRUE(failures[1].contains(QStringLiteral("choose-files")));
    EXPECT_EQ(dynamic_cast<ScriptedPresenter*>(&Presenter::Get()), nullptr); // the default is back
}

TEST_F(NibTest, ApplicationTileShowsAnImageAndRestoresTheOriginal)
{
    const QIcon original(QPixmap(16, 16));
    QApplication::setWindowIcon(original);
    // The cache key identifies the very icon set here, so it can be compared after Restore.
    const qint64 originalKey = QApplication::windowIcon().cacheKey();
    QImage tile(127, 127, QImage::Format_ARGB32);
    tile.fill(Qt::red);
    ApplicationTile::SetImage(tile);
    // Restore after two images still brings back the icon from before the first one.
    ApplicationTile::SetImage(tile); // a second image keeps the first original
    EXPECT_TRUE(ApplicationTile::IsReplaced());
    EXPECT_EQ(ApplicationTile::CurrentImage().pixelColor(60, 60), QColor(Qt::red));
    EXPECT_NE(QApplication::windowIcon().cacheKey(), originalKey);
    ApplicationTile::Restore();
    EXPECT_FALSE(ApplicationTile::IsReplaced());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), originalKey);
}
