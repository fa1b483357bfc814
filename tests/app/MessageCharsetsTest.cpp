// Merged names in every set the charset pop-up offers, read back by Python's email package
// (policy.default) decoding each text part by its own label: a name the set holds arrives as
// the list shows it, in a part labelled with the set; any other is told before the run (the
// alert names how many people) and its message goes in UTF-8, never "?" or foreign bytes.
// A set holds a name when the program's converter writes it and Python's codec reads those
// bytes back as the name (charset_oracle.py says why both must agree).
#include "MailingWindowFixture.h"

#include "BuildSendJobMessage.h"
#include "CMailMessage.h"
#include "ControlValues.h"
#include "MailingPlan.h"
#include "Message.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <random>

namespace {

// The run's observer call the engine makes for each message, within reach of the test.
class BuildingWindow : public CBrevantoWindow {
public:
    using CBrevantoWindow::PrepareRecipientMessage;
};

const char* const kFirstNames[] = {
    "Ann", "Jörg", "François", "Zoë", "Łukasz", "Žofie", "Иван", "Ольга", "Γιάννης", "Ελένη", "דוד", "محمد",
    "山田", "さくら", "王", "李小龙", "陳", "김", "민준", "สมชาย", "Nguyễn", "👨‍👩‍👧", "🇯🇵",
    "Jo\u0308rg", "Rene\u0301e",
};
const char* const kLastNames[] = {
    "Lee", "Müller", "Ærø", "Dvořák", "Петров", "Παπαδόπουλος", "כהן", "علي", "太郎", "伟", "張", "박", "Trần", "O'Brien",
};

QJsonValue RunOracle(const char* inMode, const QJsonDocument& inCases, const QString& inFolder)
{
    const QString path = inFolder + QStringLiteral("/cases-%1.json").arg(inMode);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(inCases.toJson());
    file.close();
    QProcess python;
    python.start(QStringLiteral(BREVANTO_PYTHON),
                 {QStringLiteral(BREVANTO_TEST_DATA "/charset_oracle.py"), QString::fromLatin1(inMode), path});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QString Composed(const QString& inText) { return inText.normalized(QString::NormalizationForm_C); }

class MessageCharsetsTest : public MailingWindowTest {
protected:
    // Every name of both lists, then names drawn at random from them.
    static std::vector<std::pair<QString, QString>> People()
    {
        std::vector<std::pair<QString, QString>> people;
        for (const char* first : kFirstNames)
            people.emplace_back(QString::fromUtf8(first), QString());
        for (const char* last : kLastNames)
            people.emplace_back(QString(), QString::fromUtf8(last));
        std::mt19937 random(60);
        for (int i = 0; i < 20; ++i)
            people.emplace_back(QString::fromUtf8(kFirstNames[random() % std::size(kFirstNames)]),
                                QString::fromUtf8(kLastNames[random() % std::size(kLastNames)]));
        return people;
    }

    BuildingWindow* MakeWindow(const std::vector<std::pair<QString, QString>>& inPeople)
    {
        auto* window = new BuildingWindow();
        window->SelectRecipientsTab(2);
        window->mRecipientsTab = 2;
        for (size_t i = 0; i < inPeople.size(); ++i)
            window->mImported.Append(Person(inPeople[i].first.toUtf8().constData(),
                                            inPeople[i].second.toUtf8().constData(),
                                            QStringLiteral("p%1@example.org").arg(i).toUtf8().constData()));
        window->ShowImportedRecipients();
        window->mMessage.contentType = "text/html";
        window->mMessage.from = "sender@example.com";
        window->mMessageText.Assign("<html><body><p>Dear {ToName},</p></body></html>");
        window->mPlainTextAlternative.Assign("Dear {ToName},");
        return window;
    }
};

TEST_F(MessageCharsetsTest, EveryNameArrivesAsTheListShowsItInEverySetOrInUTF8AfterBeingTold)
{
    const std::vector<std::pair<QString, QString>> people = People();
    BuildingWindow* window = MakeWindow(people);
    ControlRef popup = window->Control(ControlRole::CharsetPopup);
    std::vector<QString> sets;
    for (SInt32 item = 1; item <= CountPopupItems(popup); ++item) {
        SetControl32BitValue(popup, item);
        sets.push_back(window->GetCharsetName());
    }
    ASSERT_EQ(sets.size(), 12u);

    QJsonArray names;
    std::vector<QString> shown;
    for (SInt32 index = 0; index < SInt32(people.size()); ++index) {
        QString name;
        QString address;
        window->GetRecipientNameAndAddress(window->CurrentSource(), index, name, address);
        shown.push_back(name);
        names.append(name);
    }
    QJsonArray setNames;
    for (const QString& set : sets)
        setNames.append(set);
    const QJsonObject holds =
        RunOracle("hold", QJsonDocument(QJsonObject{{"sets", setNames}, {"names", names}}), mFolder.path()).toObject();

    QJsonArray cases;
    std::map<QString, std::pair<QString, QString>> expected; // path: set, name
    for (SInt32 item = 1; item <= SInt32(sets.size()); ++item) {
        const QString set = sets[size_t(item - 1)];
        SCOPED_TRACE(set.toStdString());
        SetControl32BitValue(popup, item);
        const QJsonArray held = holds.value(set).toArray();
        const qsizetype unheld = std::count(held.begin(), held.end(), QJsonValue(false));
        // Before the run: the people whose names the set lacks are told, and the user agrees.
        if (unheld > 0)
            mPresenter->QueueAlert(kAlertStdAlertOKButton);
        const size_t asked = mPresenter->Requests().size();
        EXPECT_TRUE(window->ConfirmUnheldValues());
        if (unheld > 0) {
            ASSERT_EQ(mPresenter->Requests().size(), asked + 1);
            const QString title = mPresenter->Requests().back().message;
            EXPECT_TRUE(title.contains(QStringLiteral(" %1 recipient").arg(unheld)) ||
                        (unheld == 1 && title.contains(QStringLiteral("1 recipient"))))
                << title.toStdString();
            EXPECT_TRUE(mPresenter->Requests().back().explanation.startsWith("Please try another encoding"));
        } else {
            EXPECT_EQ(mPresenter->Requests().size(), asked);
        }
        MailingPlan plan;
        plan.build = MessageBuildSettings::Read(*window);
        plan.merge = window->ReadMergeValues();
        for (SInt32 index = 0; index < SInt32(people.size()); ++index) {
            window->mMergeRecipient = MergeRecipient{index, shown[size_t(index)], people[size_t(index)].first,
                                                     people[size_t(index)].second,
                                                     QStringLiteral("p%1@example.org").arg(index)};
            window->PrepareRecipientMessage(plan);
            CMailMessage mail;
            ASSERT_TRUE(BuildSendJobMessage(plan.build, window->mMessage, mail));
            const QString path = mFolder.path() + QStringLiteral("/%1-%2.eml").arg(item).arg(index);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const std::string source = mail.WriteSource();
            file.write(source.data(), qint64(source.size()));
            cases.append(QJsonObject{{"path", path}});
            expected[path] = {set, shown[size_t(index)]};
        }
    }

    const QJsonObject read = RunOracle("read", QJsonDocument(cases), mFolder.path()).toObject();
    ASSERT_EQ(read.size(), cases.size());
    for (const auto& [path, want] : expected) {
        const auto& [set, name] = want;
        const QJsonObject got = read.value(path).toObject();
        const QJsonArray held = holds.value(set).toArray();
        const qsizetype at = std::find(shown.begin(), shown.end(), name) - shown.begin();
        const bool setHolds = held.at(at).toBool();
        SCOPED_TRACE((set + ": " + name).toStdString());
        EXPECT_TRUE(got.value("defects").toArray().isEmpty()) << path.toStdString();
        const QJsonArray texts = got.value("texts").toArray();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts.at(0).toString(), Composed("Dear " + name + ","));
        // In the page the name is text: its markup characters written as the page reads them.
        EXPECT_EQ(texts.at(1).toString(), Composed("<html><body><p>Dear " + name.toHtmlEscaped().replace("'", "&#39;") +
                                                   ",</p></body></html>"));
        for (const QJsonValue& label : got.value("labels").toArray()) {
            if (setHolds)
                EXPECT_EQ(label.toString().toUpper(), set.toUpper());
            else
                EXPECT_EQ(label.toString().toUpper(), "UTF-8");
        }
    }
}

// The user who will not have those messages in UTF-8 cancels: nothing is sent.
TEST_F(MessageCharsetsTest, CancellingTheQuestionSendsNothing)
{
    BuildingWindow* window = MakeWindow({{"Иван", "Петров"}, {"王", "伟"}, {"Ann", "Lee"}});
    ControlRef popup = window->Control(ControlRole::CharsetPopup);
    for (SInt32 item = 1; item <= CountPopupItems(popup); ++item) {
        SetControl32BitValue(popup, item);
        if (window->GetCharsetName() == "ISO-8859-5")
            break;
    }
    ASSERT_EQ(window->GetCharsetName(), "ISO-8859-5");
    mPresenter->QueueAlert(kAlertStdAlertCancelButton);
    EXPECT_FALSE(window->ConfirmUnheldValues());
    const auto& asked = mPresenter->Requests().back();
    EXPECT_EQ(asked.message, "The message to 1 recipient holds characters ISO-8859-5 can not hold.");
    EXPECT_TRUE(asked.explanation.contains("王 伟 <p1@example.org>: 王 伟")) << asked.explanation.toStdString();
    EXPECT_FALSE(asked.explanation.contains("Иван"));

    // A run the schedule started asks nothing: those messages go in UTF-8.
    window->mStartedBySchedule = 1;
    EXPECT_TRUE(window->ConfirmUnheldValues());
    window->mStartedBySchedule = 0;
}

} // namespace
