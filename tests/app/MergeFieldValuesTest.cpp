// The merge fields of a mailing window for its current recipient, under a fixed clock.
#include "MailingWindowFixture.h"

#include "Clock.h"
#include "ControlValues.h"
#include "DatesAndTimes.h"
#include "MergeFieldValues.h"

#include <QFile>

class MergeFieldValuesTest : public MailingWindowTest {
protected:
    void SetUp() override
    {
        // The recipient's index, names and address, and the sender fields below, are what the
        // first two cases expect back; ResolveSender runs only after both sender texts are set,
        // and the expected "Zoë" and "Ærø" show the first and second words of the three-word name
        // becoming the first and last names.
        MailingWindowTest::SetUp();
        // Pinning the clock makes {DateTime} and {Time} expand to known values; TearDown puts the
        // system clock back so later tests do not inherit the fixed time.
        Clock::SetForTests(QDateTime(QDate(2026, 12, 11), QTime(10, 20, 30)));
        window = new CBrevantoWindow();
        window->mMergeRecipient = {2, "Ann Lee", "Ann", "Lee", "ann@example.org"};
        window->mSenderTab = 2;
        SetControlText(window->Control(ControlRole::SenderNameField), "Zoë Ærø Extra");
        SetControlText(window->Control(ControlRole::SenderEmailField), "zoe@example.org");
        window->ResolveSender();
        SetControlText(window->Control(ControlRole::SubjectField), "Q&A {ToNameFirst}");
        // With recipients tab 2 and an import path, {ToGroup} expands to that path, as the fourth
        // case expects.
        window->mRecipientsTab = 2;
        window->mImportPath = "/data/list.txt";
    }
    void TearDown() override
    {
        Clock::UseSystemClock();
        MailingWindowTest::TearDown();
    }

    std::string Expand(const char* inText)
    {
        CText text(inText);
        // Expansion rewrites the CText in place, and the result is copied by its recorded length
        // rather than up to a terminator.
        ExpandPlainMergeTags(window->MergeContext(), text);
        return std::string(text.buffer, size_t(text.length));
    }

    CBrevantoWindow* window = nullptr;
};

TEST_F(MergeFieldValuesTest, FieldsOfAnImportedRecipientAndTheSender)
{
    const QDateTime now = Clock::NowDateTime();
    // Built from the same clock reading the window uses, joined by a comma, so the expected text
    // follows the fixed time rather than a literal.
    const std::string dateTime = (LongDateText(now.date()) + "," + TimeTextWithSeconds(now.time())).toStdString();
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"{CurrentIndex}|{ToName}|{ToNameFirst}|{ToNameLast}|{ToAddress}", "2|Ann Lee|Ann|Lee|ann@example.org"},
        {"{FromName}|{FromNameFirst}|{FromNameLast}|{FromAddress}", "Zoë Ærø Extra|Zoë|Ærø|zoe@example.org"},
        // The subject's own tag is not expanded again.
        {"{Subject}", "Q&A {ToNameFirst}"},
        {"{ToGroup}", "/data/list.txt"},
        {"{DateTime}", dateTime},
        {"{Time}", TimeTextWithSeconds(QTime(10, 20, 30)).toStdString()},
        // Address-card fields are empty for imported recipients; their label forms stay.
        {"[{EmailWork}{PhoneMobile}{RelatedNamesSpouse}]", "[]"},
        {"{Phone=Fax} {Email=work} {ImportFileTag=Company} {Nope}",
         "{Phone=Fax} {Email=work} {ImportFileTag=Company} {Nope}"},
    };
    // Streaming the case's text after the check names the failing template in the failure message.
    for (const auto& one : cases)
        EXPECT_EQ(Expand(one.text), one.expected) << one.text;

    CText quoted;
    // Called directly with 0 as its first argument, the ToName tag resolves to the name inside
    // double quotes, a form plain expansion does not produce.
    EXPECT_TRUE(ResolveMergeTag(0, window->MergeContext(), "ToName", quoted));
    EXPECT_STREQ(quoted.buffer, "\"Ann Lee\"");
}

TEST_F(MergeFieldValuesTest, ScriptFileTagsAndBlocksGiveTheScriptErrorText)
{
    // A script file holding tag-like text is written into the test folder; its full path inside
    // braces is then used as a merge tag.
    const QString script = FolderPath("greeting.applescript");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("return __ToName");
    file.close();
    const std::string error = "Script error: the script contains an error.";
    // The braced path runs the file as a script, and the script's error text replaces the whole
    // tag while the text around it stays.
    EXPECT_EQ(Expand(("Hi {" + script.toStdString() + "}!").c_str()), "Hi " + error + "!");
    EXPECT_EQ(Expand("<APPLESCRIPT>return __ToName</APPLESCRIPT>"), error);
}

TEST_F(MergeFieldValuesTest, TheTrackingImageNeedsTheMonitorAndAListenerAddress)
{
    // Without a listener address (or with the monitor off) HTML stays as it was.
    EXPECT_EQ(Expand("<body>{ToNameFirst}</body>"), "<body>Ann</body>");
}
