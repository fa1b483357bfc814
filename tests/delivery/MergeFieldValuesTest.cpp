// The merge fields of a message's context alone, with no window: the recipient and the
// mailing's values come from the context, person values from a small recipient source that
// says what it was asked; label forms follow the source kind; the tracking image needs the
// monitor's address and an HTML text.
#include "CText.h"
#include "MailingRecipientSource.h"
#include "MergeFieldValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers each person value with what was asked ("phone:mobile@2"), and one imported column.
class AskedSource : public MailingRecipientSource {
public:
    SInt32 RecipientCount() const override { return 3; }
    bool HasSendFlags() const override { return true; }
    bool IsFlagged(SInt32) const override { return true; }
    void GetRecipientNameAndAddresses(SInt32, QString&, QString&) const override {}
    QString GetRecipientFirstName(SInt32) const override { return QString(); }
    QString GetRecipientLastName(SInt32) const override { return QString(); }
    QString GetRecipientEmail(SInt32) const override { return QString(); }
    const std::vector<bool>* RunSendFlags() const override { return nullptr; }
    QString PersonValue(SInt32 index, const PersonValueRequest& request) const override
    {
        static const char* const kinds[] = {"address", "email", "phone", "related", "date", "birthday", "uid", "property"};
        return QStringLiteral("%1:%2%3@%4")
            .arg(kinds[int(request.kind)], request.label, request.part.isEmpty() ? QString() : "/" + request.part)
            .arg(index);
    }
    std::optional<QString> ImportColumnValue(SInt32 index, const QString& column) const override
    {
        if (column != "Company")
            return std::nullopt;
        return QStringLiteral("Acme@%1").arg(index);
    }
};

class MergeFieldValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallMergeFieldValues(); // as the program's start-up does
        context.recipient = {2, "Ann Lee", "Ann", "Lee", "ann@example.org"};
        context.mailing.senderName = "Zoë Ærø Extra";
        context.mailing.senderAddress = "zoe@example.org";
        context.mailing.subject = "Q&A {ToNameFirst}";
        context.mailing.group = "Friends";
        context.mailing.content = "<p>{ToName}</p>";
        context.mailing.documentPath = "/data/letter.html";
        context.mailing.firstAttachment = "/data/a b.pdf";
        context.mailing.mailerID = "m1";
        context.people = &source;
        context.now = QDateTime(QDate(2026, 12, 11), QTime(10, 20, 30));
    }

    std::string Expand(const char* inText, bool inPlain = true)
    {
        CText text(inText);
        if (inPlain)
            ExpandPlainMergeTags(context, text);
        else
            ExpandMergeTags(context, text);
        return std::string(text.buffer, size_t(text.length));
    }

    AskedSource source;
    MergeFieldContext context;
};

} // namespace

TEST_F(MergeFieldValuesTest, FieldsComeFromTheContextAndPersonValuesFromItsSource)
{
    const struct {
        bool imported;
        const char* text;
        const char* expected;
    } cases[] = {
        {true, "{CurrentIndex}|{ToName}|{ToNameFirst}|{ToNameLast}|{ToAddress}", "2|Ann Lee|Ann|Lee|ann@example.org"},
        {true, "{FromName}|{FromNameFirst}|{FromNameLast}|{FromAddress}", "Zoë Ærø Extra|Zoë|Ærø|zoe@example.org"},
        // Values are not expanded again.
        {true, "{Subject}|{ToGroup}|{Content}", "Q&A {ToNameFirst}|Friends|<p>{ToName}</p>"},
        {true, "{DocumentFilename}|{DocumentURL}|{AttachmentPosixPath}",
         "letter.html|file:///data/letter.html|/data/a b.pdf"},
        // The card fields ask the source, whatever it is: it knows what an imported recipient has.
        {true, "{PhoneMobile}|{HomeAddressZip}|{OtherJobTitle}",
         "phone:mobile@2|address:home/ZIP@2|property:JobTitle@2"},
        // Label forms: the card forms for the address book only, the column form for imported.
        {true, "{Phone=Fax}|{ImportFileTag=Company}|{ImportFileTag=Missing}|{Nope}",
         "{Phone=Fax}|Acme@2|{ImportFileTag=Missing}|{Nope}"},
        {false, "{Phone=Fax}|{Email=work}|{ImportFileTag=Company}", "phone:Fax@2|email:work@2|{ImportFileTag=Company}"},
    };
    for (const auto& c : cases) {
        context.mailing.importedSource = c.imported;
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    }
    // The user's own card (index -1) takes the card forms from any source.
    context.recipient.index = -1;
    EXPECT_EQ(Expand("{Email=home}"), "email:home@-1");

    context.people = nullptr;
    EXPECT_EQ(Expand("[{PhoneMobile}]{Email=home}"), "[]{Email=home}");

    CText quoted;
    EXPECT_TRUE(ResolveMergeTag(0, context, "ToName", quoted));
    EXPECT_STREQ(quoted.buffer, "\"Ann Lee\"");
}

TEST_F(MergeFieldValuesTest, TheTrackingImageNeedsTheMonitorsAddressAndAnHTMLText)
{
    EXPECT_EQ(Expand("<body>{ToNameFirst}</body>", false), "<body>Ann</body>");
    context.trackingHost = "192.0.2.1:8080";
    EXPECT_EQ(Expand("<body>{ToNameFirst}</body>", true), "<body>Ann</body>");
    EXPECT_EQ(Expand("<body>{ToNameFirst}</body>", false),
              "<body>Ann<img src=\"http://192.0.2.1:8080/Brevanto.bvto?MessageMonitor=Ann%20Lee%20%3cann%40example.org%3e"
              "&subject=Q%26A%20%7bToNameFirst%7d&mailerID=m1\">\r\n</body>");
}
