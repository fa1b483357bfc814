// Form pages and form-to-mail requests: the request record's parts, the form fields and their
// decoding, the required items, the reply, the HTML element writers (every name and value
// escaped) and the open-URL event.
#include "CEnvironment.h"
#include "CFormHTTPRequest.h"
#include "CFormMail.h"
#include "FormElementWriters.h"
#include "LDocApplication.h"
#include "LMainContext.h"
#include "OpenURLEvent.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string TextOf(const CText& text)
{
    return text.buffer ? std::string(text.buffer, std::size_t(text.length)) : std::string();
}

// Collects a list's items in order. Rewind moves the list's cursor to the start first, and the
// loop ends when Next returns null.
std::vector<std::string> Items(const CList<CString256>& list)
{
    std::vector<std::string> items;
    list.Rewind();
    while (const CString256* item = list.Next())
        items.emplace_back(item->text);
    return items;
}

// Returns every value stored under one field name, in the order they were added. An absent name
// gives an empty vector rather than a failure, so tests can check that nothing was read.
std::vector<std::string> FieldValues(CFormMail& formMail, const char* name)
{
    std::vector<std::string> values;
    auto* entry = formMail.fields.Find(name);
    if (entry == nullptr)
        return values;
    entry->value.Rewind();
    while (const CText* value = entry->value.Next())
        values.push_back(TextOf(*value));
    return values;
}

// The program's decoders read the environment's character tables.
class FormRequest : public ::testing::Test {
protected:
    // Lives as long as the test, so it outlasts every request and form-mail object the test
    // creates.
    CEnvironment environment;
    // Receives every byte a request writes back, appended in order. Tests clear it before each
    // request whose reply they check.
    std::string written;
    CFormHTTPRequest Request(std::string_view text)
    {
        // The writer lambda captures this, so a request made here must not outlive the fixture.
        return CFormHTTPRequest(text, [this](std::string_view bytes) { written.append(bytes); });
    }
};

TEST_F(FormRequest, ParsesMethodTargetHeadersCredentialsAndBody)
{
    // One row per raw request. The method is expected as a number: 0 for GET, 1 for POST and 2 for
    // PUT in these rows. Empty strings stand for parts the request lacks.
    struct Case {
        const char* request;
        long method;
        const char* fileName;
        const char* query;
        const char* referer;
        const char* userAgent;
        const char* user;
        const char* password;
        const char* body;
    };
    const Case cases[] = {
        {"GET /forms/join.brevanto?a=1 HTTP/1.0\r\nReferer: http://example.org/p\r\nUser-Agent: Tester/1.0\r\n"
         "Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
         0, "join.brevanto", "a=1", "http://example.org/p", "Tester/1.0", "user", "pass", ""},
        // header names in any case; a password keeps its colons; no final line break
        {"get /x.html HTTP/1.1\r\nuser-agent:  Low\r\nAUTHORIZATION: Basic dTpwOnE=\r\nreferer: r",
         0, "x.html", "", "r", "Low", "u", "p:q", ""},
        {"POST /send.brevanto HTTP/1.0\r\nContent-Length: 7\r\n\r\na=1&b=2\r\nstray", 1, "send.brevanto", "", "",
         "", "", "", "a=1&b=2"},
        {"POST /p HTTP/1.0\r\n\r\na=1", 1, "p", "", "", "", "", "", "a=1"},
        // the request line is no header; a header-like body line is no header either
        {"PUT /Referer: HTTP/1.0\r\n\r\nReferer: body", 2, "Referer:", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Labels any failure with the raw request text, so a failing row can be told apart.
        SCOPED_TRACE(c.request);
        CFormHTTPRequest request = Request(c.request);
        // Parsing fills the request's fields in place, and each expectation below reads one of
        // them back.
        ParseFormRequest(request);
        EXPECT_EQ(request.method, c.method);
        EXPECT_STREQ(request.url.fileName.text, c.fileName);
        EXPECT_STREQ(request.url.query.text, c.query);
        EXPECT_EQ(TextOf(request.referer), c.referer);
        EXPECT_EQ(TextOf(request.userAgent), c.userAgent);
        EXPECT_STREQ(request.userName.text, c.user);
        EXPECT_STREQ(request.password.text, c.password);
        EXPECT_EQ(TextOf(request.body), c.body);
    }
    // The header block starts with the request line and ends before the blank line, with no
    // trailing line break.
    CFormHTTPRequest request = Request("GET /a HTTP/1.0\r\nHost: h\r\n\r\n");
    ParseFormRequest(request);
    EXPECT_EQ(TextOf(request.headerBlock), "GET /a HTTP/1.0\r\nHost: h");
    // With no Authorization header, the scheme stays empty.
    EXPECT_STREQ(request.authorizationScheme.text, "");
}

TEST_F(FormRequest, OnlyAFormPageIsAnsweredWithTheHtmlHeader)
{
    // Copied so its length can be pinned and the whole header compared with what was written.
    const std::string header = kFormReplyHeader;
    EXPECT_EQ(header.size(), 63u);
    // A GET and a POST whose path ends in the form extension each get exactly the header, written
    // during parsing, with or without a query or a body.
    for (const char* text : {"GET /form.brevanto HTTP/1.0\r\n\r\n", "POST /a/b.brevanto?x=1 HTTP/1.0\r\n\r\nx=2"}) {
        written.clear();
        CFormHTTPRequest request = Request(text);
        ParseFormRequest(request);
        EXPECT_EQ(written, header) << text;
    }
    // Nothing is written for a name that only contains the extension, one with no dot before it,
    // or one with another extension.
    for (const char* text : {"GET /form.brevanto.html HTTP/1.0\r\n\r\n", "GET /brevanto HTTP/1.0\r\n\r\n",
                             "GET /Brevanto.bvto?Hello HTTP/1.0\r\n\r\n"}) {
        written.clear();
        CFormHTTPRequest request = Request(text);
        ParseFormRequest(request);
        EXPECT_EQ(written, "") << text;
    }
    CFormHTTPRequest request = Request("GET /f.brevanto HTTP/1.0\r\n\r\n");
    CFormMail formMail(request);
    formMail.responseText = "<p>Thanks</p>";
    written.clear();
    // The reply is the header followed by responseText as stored. The HTML in it is not escaped.
    WriteFormReply(formMail);
    EXPECT_EQ(written, header + "<p>Thanks</p>");
}

TEST_F(FormRequest, ControlFieldsListsAndTheFieldMap)
{
    CFormHTTPRequest request = Request("POST /f.brevanto HTTP/1.0\r\n\r\n");
    // These settings play the user's part, and the form data below tries to override each of them.
    FormMailSettings settings;
    settings.mailServer = CString256("smtp.user.example");
    settings.mailTo = {CString256("owner@user.example")};
    settings.mailTemplatePath = CString256("/home/user/mail.html");
    CFormMail formMail(request, settings);
    // The data mixes repeated names, a required-items list with a space after a comma, an encoded
    // non-ASCII byte, a value holding a raw '=', a name with no '=' and a look-alike control name.
    const CText data("Brevanto_subject=Q%26A+now&Brevanto_mailTo=a%40example.org,b%40example.org"
                     "&colour=red&Brevanto_requiredItems=name,+email,colour&colour=blue"
                     "&Brevanto_mailTo=c%40example.org"
                     "&Brevanto_mailServer=smtp.example.org&NotBrevanto_replyTo=x&Brevanto_replyTo=r%40example.org"
                     "&email=&name=Zo%EB&formula=a=b&flag&Brevanto_subject=second");
    ASSERT_TRUE(ParseFormFields(formMail, data));
    // The subject takes the first of its two values. '+' decodes to a space and %26 to '&'.
    EXPECT_STREQ(formMail.subject.text, "Q&A now");
    // NotBrevanto_replyTo is an ordinary field, so replyTo comes from the later, exactly named
    // control field.
    EXPECT_STREQ(formMail.replyTo.text, "r@example.org");
    // The server, the recipients and the templates are the user's, whatever the form says.
    EXPECT_STREQ(formMail.mailServer.text, "smtp.user.example");
    EXPECT_EQ(Items(formMail.mailTo), std::vector<std::string>{"owner@user.example"});
    EXPECT_STREQ(formMail.mailTemplatePath.text, "/home/user/mail.html");
    EXPECT_TRUE(Items(formMail.attachmentPaths).empty());
    // The list is split on commas, and the leading space of " email" is dropped.
    EXPECT_EQ(Items(formMail.requiredItems), (std::vector<std::string>{"name", "email", "colour"}));
    EXPECT_EQ(FieldValues(formMail, "colour"), (std::vector<std::string>{"red", "blue"}));
    EXPECT_EQ(FieldValues(formMail, "name"), std::vector<std::string>{"Zoë"}); // Windows-1252 0xEB
    // Only the first '=' separates the name from the value.
    EXPECT_EQ(FieldValues(formMail, "formula"), std::vector<std::string>{"a=b"});
    // A name with no '=' is stored with one empty value.
    EXPECT_EQ(FieldValues(formMail, "flag"), std::vector<std::string>{""});
    // Control fields are kept in the field map too, with every value in order.
    EXPECT_EQ(FieldValues(formMail, "Brevanto_subject"), (std::vector<std::string>{"Q&A now", "second"}));

    EXPECT_FALSE(CheckRequiredItems(formMail)); // "email" is there but empty
    // Only the failing names are listed, and "name" and "colour" are not among them.
    EXPECT_EQ(Items(formMail.missingItems), std::vector<std::string>{"email"});

    CFormMail complete(request);
    ParseFormFields(complete, CText("Brevanto_requiredItems=a,b&a=1&b=2&b="));
    EXPECT_TRUE(CheckRequiredItems(complete)); // only the first value counts
    EXPECT_TRUE(Items(complete.missingItems).empty());
}

// A form is written by whoever serves it: it may name no file of this computer, and no value
// may carry a line break into a header, as sent or encoded.
TEST_F(FormRequest, RequestsThatNameFilesOrCarryLineBreaksAreRefused)
{
    // Each entry must make the whole parse fail. The causes are a CR or LF in a value or a name,
    // raw or percent-encoded in either letter case, or any field that names a path or a template.
    const char* const refused[] = {
        "Brevanto_subject=Hi%0D%0ABcc:+all%40example.org",
        "Brevanto_replyTo=a%40example.org%0abcc:x",
        "Brevanto_subject=Hi%0d",
        "comment=line+one\r\nline+two",
        "name%0A=x",
        "Brevanto_mailTo=a%40example.org%0D%0Ab%40example.org",
        "Brevanto_attachmentPathnames=%2Fhome%2Fuser%2F.ssh%2Fid_rsa",
        "Brevanto_formPathname=%2Fetc%2Fpasswd",
        "Brevanto_responseTemplatePathname=..%2F..%2Fsecret",
        "Brevanto_mailTemplatePathname=x",
        "Brevanto_mailPTATemplatePathname=x",
        "Brevanto_errorTemplatePathname=x",
    };
    CFormHTTPRequest request = Request("POST /f.brevanto HTTP/1.0\r\n\r\n");
    for (const char* data : refused) {
        // A fresh object for each case, so that no state from one refused entry carries into the
        // next.
        CFormMail formMail(request);
        EXPECT_FALSE(ParseFormFields(formMail, CText(data))) << data;
        // A refused parse sets no control field and stores no ordinary field.
        EXPECT_STREQ(formMail.subject.text, "") << data;
        EXPECT_TRUE(FieldValues(formMail, "comment").empty()) << data << ": nothing read";
    }
    CFormMail fine(request);
    // These are still accepted: an encoded percent sign, an encoded 0x0B (neither CR nor LF) and
    // an incomplete escape at the end.
    EXPECT_TRUE(ParseFormFields(fine, CText("Brevanto_subject=100%25+sure&note=%0Bnot+a+break&x=%0")));
    EXPECT_STREQ(fine.subject.text, "100% sure");
}

TEST_F(FormRequest, QueryFieldsArePercentDecodedAndFormFieldsFormDecoded)
{
    CFormHTTPRequest request = Request("GET /f.brevanto HTTP/1.0\r\n\r\n");
    CFormMail formMail(request);
    // Query decoding turns %20 into a space but keeps '+', and keeps an invalid escape such as %zz
    // as literal text.
    AddQueryFields(formMail, CText("q=a+b%20c&q=%zz"));
    // The third argument selects the decoding. With 1, both '+' and %20 become spaces; with 7, the
    // value is stored exactly as sent.
    AddFormFields(formMail, CText("f=a+b%20c"), 1);
    AddFormFields(formMail, CText("raw=a+b%20c"), 7);
    EXPECT_EQ(FieldValues(formMail, "q"), (std::vector<std::string>{"a+b c", "%zz"}));
    EXPECT_EQ(FieldValues(formMail, "f"), std::vector<std::string>{"a b c"});
    EXPECT_EQ(FieldValues(formMail, "raw"), std::vector<std::string>{"a+b%20c"});
}

TEST_F(FormRequest, WritersEscapeEveryNameAndValue)
{
    // The name and the value together hold each of the characters the writers must escape: quote,
    // angle brackets and ampersand.
    const char* const name = "n\"<x>";
    const char* const value = "a\"b<c>&";
    CList<CString256> list;
    list.Append("one&");
    list.Append("</TEXTAREA>");
    CList<CText> texts;
    texts.Append(CText("x<"));
    texts.Append(CText("y"));
    const std::array<const char*, 3> options{"Red", "GREEN", "b\"lue"};

    // Starts out non-empty to show that each writer replaces out's contents rather than appending
    // to them.
    CText out("previous contents");
    // Runs one writer call and returns what it left in out.
    const auto written = [&](auto write) {
        write();
        return TextOf(out);
    };
    EXPECT_EQ(written([&] { WriteTextField(out, name, value, 30); }),
              R"(<INPUT TYPE="text" NAME="n&quot;&lt;x&gt;" VALUE="a&quot;b&lt;c&gt;&amp;" SIZE=30>)");
    EXPECT_EQ(written([&] { WriteTextField(out, "n", CText(value), 5); }),
              R"(<INPUT TYPE="text" NAME="n" VALUE="a&quot;b&lt;c&gt;&amp;" SIZE=5>)");
    // A list given to a text field is joined with commas, each item escaped.
    EXPECT_EQ(written([&] { WriteTextField(out, "n", list, 5); }),
              R"(<INPUT TYPE="text" NAME="n" VALUE="one&amp;,&lt;/TEXTAREA&gt;" SIZE=5>)");
    EXPECT_EQ(written([&] { WriteTextArea(out, name, CText(value)); }),
              R"(<TEXTAREA NAME="n&quot;&lt;x&gt;" ROWS=12 COLS=60>a&quot;b&lt;c&gt;&amp;</TEXTAREA>)");
    // In a text area, items of a string list or a text list are joined with CRLF. A closing tag
    // inside an item is escaped, so it cannot end the area early.
    EXPECT_EQ(written([&] { WriteTextArea(out, "t", list); }),
              "<TEXTAREA NAME=\"t\" ROWS=12 COLS=60>one&amp;\r\n&lt;/TEXTAREA&gt;</TEXTAREA>");
    EXPECT_EQ(written([&] { WriteTextArea(out, "t", texts); }),
              "<TEXTAREA NAME=\"t\" ROWS=12 COLS=60>x&lt;\r\ny</TEXTAREA>");
    EXPECT_EQ(written([&] { WriteLargeTextArea(out, "big", CText(value)); }),
              R"(<TEXTAREA NAME="big" ROWS=40 COLS=80>a&quot;b&lt;c&gt;&amp;</TEXTAREA>)");
    // The list form of the select writer marks no option as selected.
    EXPECT_EQ(written([&] { WriteSelect(out, name, list); }),
              R"(<SELECT NAME="n&quot;&lt;x&gt;"><OPTION>one&amp;<OPTION>&lt;/TEXTAREA&gt;</SELECT>)");
    // SELECTED goes on the option that matches the choice ignoring case, so "green" selects
    // "GREEN". When no option matches, none is marked.
    EXPECT_EQ(written([&] { WriteSelect(out, "s", options, "green"); }),
              R"(<SELECT NAME="s"><OPTION>Red<OPTION SELECTED>GREEN<OPTION>b&quot;lue</SELECT>)");
    EXPECT_EQ(written([&] { WriteSelect(out, "s", options, "none"); }),
              R"(<SELECT NAME="s"><OPTION>Red<OPTION>GREEN<OPTION>b&quot;lue</SELECT>)");
    // The checkbox always carries the value "locked", and true adds CHECKED.
    EXPECT_EQ(written([&] { WriteCheckbox(out, name, true); }),
              R"(<INPUT TYPE="checkbox" NAME="n&quot;&lt;x&gt;" VALUE="locked" CHECKED>)");
    EXPECT_EQ(written([&] { WriteCheckbox(out, "c", false); }), R"(<INPUT TYPE="checkbox" NAME="c" VALUE="locked">)");
}

// Records the direct string of each get-URL event and passes every other event to the base class.
class URLRecordingApp : public LDocApplication {
public:
    QStringList urls;
    void HandleAppleEvent(const AppleEvent& inEvent, AppleEvent& outReply, AppleEvent& outResult,
                          SInt32 inAENumber) override
    {
        if (inAENumber == ae_GetURL)
            urls << inEvent.DirectString();
        else
            LDocApplication::HandleAppleEvent(inEvent, outReply, outResult, inAENumber);
    }
};

TEST(OpenURLEvent, ReachesTheURLHandlerOnTheMainContext)
{
    URLRecordingApp app;
    // The send runs on another thread, and the join makes sure it has returned before anything is
    // checked.
    std::thread sender([] { SendOpenURLEvent(QStringLiteral("http://127.0.0.1/page.html")); });
    sender.join();
    EXPECT_TRUE(app.urls.isEmpty()); // the event waits for the main context
    // Running the main context's queued calls delivers the event, which then reaches
    // HandleAppleEvent.
    LMainContext::Get().RunQueuedCalls();
    EXPECT_EQ(app.urls, QStringList{"http://127.0.0.1/page.html"});
}

} // namespace
