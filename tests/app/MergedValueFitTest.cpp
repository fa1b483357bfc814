// A merged value fits where it lands. Generated names (markup characters, quotes, ampersands,
// every script, long ones) are merged for one recipient at a time into bodies of each kind — a
// plain text, an HTML page with the name as text, in attributes of each quoting, in links, in a
// title, a text area, a comment, a script and a style sheet; pages declaring their set in each
// way; message sources whose parts are in several sets and transfer encodings — and every
// message is read back by Python's email package and html.parser (data/fit_oracle.py): the
// text a reader sees is the name itself, the page's markup is the page's own, its words arrive
// in its own set, and no header line is longer than 78 characters.
#include "MailingWindowFixture.h"

#include "BuildSendJobMessage.h"
#include "CEnvironment.h"
#include "CharsetConversion.h"
#include "CMailMessage.h"
#include "ControlValues.h"
#include "MailingPlan.h"
#include "Message.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <random>

namespace {

// Re-exports the protected PrepareRecipientMessage so Write can run the per-recipient merge step
// directly, without a full send.
class BuildingWindow : public CBrevantoWindow {
public:
    using CBrevantoWindow::PrepareRecipientMessage;
};

// Names as people are imported with them, then names drawn from their characters.
std::vector<QString> Names()
{
    // Fixed names cover markup, quotes, ampersands, entity-like text, text that closes a textarea,
    // title, comment or script, scheme-like and unquoted-attribute text, several scripts, emoji
    // sequences, a merge tag inside a name and text shaped like an encoded header word.
    std::vector<QString> names = {
        QStringLiteral("<b>Bo</b>"),
        QStringLiteral("O\"Hare & Co"),
        QStringLiteral("it's Ann"),
        QStringLiteral("a&amp;b &lt;x&gt; &#39;"),
        QStringLiteral("</textarea></title><script>alert(1)</script>"),
        QStringLiteral("--> <!-- x"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("x onmouseover=alert(1) y=`z`"),
        QStringLiteral("\"; alert(1); var x=\""),
        QStringLiteral("Ωμέγα Łukasz 山田"),
        QStringLiteral("Иван Петров"),
        QStringLiteral("Jörg Müller"),
        QStringLiteral("👨‍👩‍👧 🇯🇵"),
        QStringLiteral("back\\slash / slash"),
        QStringLiteral("100% {ToName} #x ?y=1"),
        QStringLiteral("Ann Lee"),
        QStringLiteral("=?UTF-8?B?Zm9v?="),
    };
    // The pool is taken as code points, so each draw picks a whole character, an emoji included,
    // never half of a surrogate pair.
    const QList<uint> pool = QStringLiteral("<>&\"'=`/\\;:%#?{}()[]abcXYZ019éΩЖ山👍 ").toUcs4();
    // A fixed seed makes the 30 generated names the same on every run, so a failure can be
    // reproduced.
    std::mt19937 random(66);
    for (int i = 0; i < 30; ++i) {
        QList<uint> characters;
        // Each generated name has 1 to 24 code points before whitespace is tidied.
        const int length = 1 + int(random() % 24);
        for (int k = 0; k < length; ++k)
            characters.append(pool.at(qsizetype(random() % pool.size())));
        // simplified() trims and collapses runs of spaces; a draw of only spaces becomes empty and
        // is replaced by "x".
        const QString name = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                               characters.size()).simplified();
        names.push_back(name.isEmpty() ? QStringLiteral("x") : name);
    }
    // Long names: as an import keeps them (255 bytes) and as an address book card holds them.
    names.push_back(QString(QStringLiteral("Ωμέγα Łukasz <b>\"Bo\"</b> & 山田 ")).repeated(8).left(127).trimmed());
    // A 17-character unit repeated 30 times and trimmed gives a 509-character name in three
    // scripts, long enough that the To header must be folded to stay within 78 characters.
    names.push_back(QString(QStringLiteral("Łukasz Ωμέγα 山田 ")).repeated(30).trimmed());
    // 660 characters of repeated ASCII, trimmed to 659, test folding where no encoding is needed.
    names.push_back(QString(QStringLiteral("Anne-Marie ")).repeated(60).trimmed());
    return names;
}

// The name lands in a title, in double-quoted, single-quoted and unquoted attributes, in body
// text, in a link's query, as a whole href, in a textarea, a comment, a script string and a style
// string; the brackets mark exactly where the merged value starts and ends.
const char kPage[] = "<html><head><title>[{ToName}]</title></head><body>"
                     "<p title=\"[{ToName}]\" lang='[{ToName}]' dir=[{ToName}]>Dear [{ToName}],</p>"
                     "<a href=\"https://example.org/?n={ToName}&amp;k=1\">q</a>"
                     "<a href=\"{ToName}\">s</a>"
                     "<textarea>[{ToName}]</textarea>"
                     "<!-- [{ToName}] -->"
                     "<script>var n = \"[{ToName}]\";</script>"
                     "<style>@import \"[{ToName}].css\";</style>"
                     "</body></html>";

// Writes the paths as a JSON array file, runs the Python oracle on it and returns the JSON object
// it prints, keyed by message path.
QJsonObject RunOracle(const QStringList& inPaths, const QString& inFolder)
{
    const QString path = inFolder + QStringLiteral("/fit-cases.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray::fromStringList(inPaths)).toJson());
    file.close();
    QProcess python;
    python.start(QStringLiteral(BREVANTO_PYTHON), {QStringLiteral(BREVANTO_TEST_DATA "/fit_oracle.py"), path});
    // The oracle gets up to 180 seconds, since it parses every message in one run; its standard
    // error is attached if it exits non-zero.
    EXPECT_TRUE(python.waitForFinished(180000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Comparing in composed form makes a letter written as base plus combining mark equal to its
// precomposed form.
QString Composed(const QString& inText) { return inText.normalized(QString::NormalizationForm_C); }

// A script's "\xHH" and a style sheet's "\HH " read back.
QString ScriptRead(const QString& inText)
{
    QString out;
    for (qsizetype i = 0; i < inText.size(); ++i) {
        // An escape is a backslash, "x" and two hex digits; e.g. "\x3c" becomes "<", and i += 3
        // plus the loop step skips all four characters.
        if (inText.at(i) == '\\' && i + 3 < inText.size() && inText.at(i + 1) == 'x') {
            out += QChar(inText.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += inText.at(i);
        }
    }
    return out;
}
QString StyleRead(const QString& inText)
{
    QString out;
    for (qsizetype i = 0; i < inText.size(); ++i) {
        // An escape here is a backslash, two hex digits and a space; e.g. "\3c " becomes "<", with
        // the same four-character skip.
        if (inText.at(i) == '\\' && i + 3 < inText.size() && inText.at(i + 3) == ' ') {
            out += QChar(inText.mid(i + 1, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            out += inText.at(i);
        }
    }
    return out;
}

QString First(const QJsonObject& inObject, const char* inKey)
{
    // Returns the first value listed under the key, or an empty string when the key or its array
    // is missing.
    return inObject.value(QLatin1String(inKey)).toArray().at(0).toString();
}

class MergedValueFitTest : public MailingWindowTest {
protected:
    // The environment the program's start-up builds: it knows a file's type by its extension.
    void SetUp() override
    {
        MailingWindowTest::SetUp();
        // Code under test reaches the environment through this global; it points at the fixture's
        // member and is cleared in TearDown, so it never outlives the fixture.
        gEnvironment = &mEnvironment;
    }
    void TearDown() override
    {
        MailingWindowTest::TearDown();
        gEnvironment = nullptr;
    }

    BuildingWindow* MakeWindow()
    {
        auto* window = new BuildingWindow();
        // The window is put on the imported-recipients tab with one imported person and a sender
        // address, so a message can be built for a single recipient.
        window->SelectRecipientsTab(2);
        window->mRecipientsTab = 2;
        window->mImported.Append(Person("Ann", "Lee", "ann@example.org"));
        window->ShowImportedRecipients();
        window->mMessage.from = "sender@example.com";
        return window;
    }

    // The message for one recipient named `name`, written where the oracle reads it.
    QString Write(BuildingWindow* inWindow, const QString& inName, const QString& inFile)
    {
        // The plan is read from the window before the recipient is set, so every name is merged
        // with the same build and merge settings.
        MailingPlan plan;
        plan.build = MessageBuildSettings::Read(*inWindow);
        plan.merge = inWindow->ReadMergeValues();
        // The name serves as both the full and the first name, with an empty last name, so
        // {ToName} and the To header both carry it.
        inWindow->mMergeRecipient = MergeRecipient{0, inName, inName, QString(), QStringLiteral("p@example.org")};
        // Merges the recipient into the window's message; BuildSendJobMessage then turns that into
        // a full mail whose source is written out byte for byte.
        inWindow->PrepareRecipientMessage(plan);
        CMailMessage mail;
        EXPECT_TRUE(BuildSendJobMessage(plan.build, inWindow->mMessage, mail));
        const QString path = mFolder.filePath(inFile);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string source = mail.WriteSource();
        file.write(source.data(), qint64(source.size()));
        return path;
    }

    void ChooseCharset(BuildingWindow* inWindow, const QString& inSet)
    {
        ControlRef popup = inWindow->Control(ControlRole::CharsetPopup);
        // Popup items count from 1; each is selected in turn until the window reports the wanted
        // set name, compared without case. If none matches, the test fails with the popup left on
        // its last item.
        for (SInt32 item = 1; item <= CountPopupItems(popup); ++item) {
            SetControl32BitValue(popup, item);
            if (inWindow->GetCharsetName().compare(inSet, Qt::CaseInsensitive) == 0)
                return;
        }
        ADD_FAILURE() << "no set " << inSet.toStdString();
    }

    CEnvironment mEnvironment;

    // What a reader sees of the page kPage for `name`.
    static void ExpectPageRead(const QJsonObject& inPage, const QString& inName)
    {
        // Brackets from kPage let each reading be compared whole, catching both a lost and a
        // leaked character.
        const QString marked = "[" + inName + "]";
        const QStringList tags = inPage.value("tags").toVariant().toStringList();
        // The tag list must be exactly the page's own, so a name that became markup would add or
        // remove an entry; the comment and text are not tags.
        EXPECT_EQ(tags, (QStringList{"html", "head", "title", "body", "p", "a", "a", "textarea", "script", "style"}));
        const QJsonObject attrs = inPage.value("attrs").toObject();
        const QJsonObject data = inPage.value("data").toObject();
        EXPECT_EQ(data.value("title").toString(), marked);
        EXPECT_EQ(First(attrs, "p.title"), marked);
        EXPECT_EQ(First(attrs, "p.lang"), marked);
        EXPECT_EQ(First(attrs, "p.dir"), marked);
        EXPECT_EQ(data.value("p").toString(), "Dear " + marked + ",");
        const QJsonArray links = attrs.value("a.href").toArray();
        ASSERT_EQ(links.size(), 2);
        // Percent-decoded, the query link must hold the name with "&amp;" read as "&".
        EXPECT_EQ(Composed(QUrl::fromPercentEncoding(links.at(0).toString().toUtf8())),
                  "https://example.org/?n=" + inName + "&k=1");
        EXPECT_EQ(Composed(QUrl::fromPercentEncoding(links.at(1).toString().toUtf8())), inName);
        // A name filling a whole href must not gain a colon, which would let it read as a scheme
        // such as javascript.
        EXPECT_FALSE(links.at(1).toString().contains(':')) << "a name is never a link's scheme";
        EXPECT_EQ(data.value("textarea").toString(), marked);
        // Exactly one comment shows a name holding "-->" or "<!--" neither ended nor opened one.
        EXPECT_EQ(inPage.value("comments").toInt(), 1);
        // Script and style text are read through their escape forms, so an escaped quote or angle
        // bracket still compares equal to the name.
        EXPECT_EQ(ScriptRead(data.value("script").toString()), "var n = \"" + marked + "\";");
        EXPECT_EQ(StyleRead(data.value("style").toString()), "@import \"" + marked + ".css\";");
    }
};

TEST_F(MergedValueFitTest, EveryNameReadsAsItselfWhereverItLandsInAPlainTextAndAPage)
{
    BuildingWindow* window = MakeWindow();
    window->mMessage.contentType = "text/html";
    window->mMessageText.Assign(kPage);
    window->mPlainTextAlternative.Assign("Dear [{ToName}],");
    const std::vector<QString> names = Names();
    QStringList paths;
    // Each name gets its own file, page-0.eml upward, and the paths stay in the same order as
    // names for the checks below.
    for (size_t i = 0; i < names.size(); ++i)
        paths << Write(window, names[i], QStringLiteral("page-%1.eml").arg(i));

    const QJsonObject read = RunOracle(paths, mFolder.path());
    // One result per written message; a missing or failed oracle run shows up here as a size
    // mismatch.
    ASSERT_EQ(read.size(), paths.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const QString name = Composed(names[i]);
        SCOPED_TRACE(name.toStdString());
        const QJsonObject got = read.value(paths[qsizetype(i)]).toObject();
        EXPECT_TRUE(got.value("defects").toArray().isEmpty()) << paths[qsizetype(i)].toStdString();
        // No header line, a folded long name included, may pass 78 characters.
        EXPECT_LE(got.value("longest").toInt(), 78);
        EXPECT_EQ(got.value("to").toString(), name);
        // One plain and one HTML part each: the name must not create or break a MIME part.
        ASSERT_EQ(got.value("plain").toArray().size(), 1);
        EXPECT_EQ(got.value("plain").toArray().at(0).toString(), "Dear [" + name + "],");
        ASSERT_EQ(got.value("html").toArray().size(), 1);
        ExpectPageRead(got.value("html").toArray().at(0).toObject(), name);
    }
}

// A name of letters and digits changes no byte of what was sent before: the page as written
// with the name put in as it is.
TEST_F(MergedValueFitTest, PlainNamesLeaveThePageAsItAlwaysWas)
{
    BuildingWindow* window = MakeWindow();
    window->mMessage.contentType = "text/html";
    window->mMessageText.Assign(kPage);
    window->mMergeRecipient = MergeRecipient{0, "AnnLee2", "Ann", "Lee", "p@example.org"};
    MailingPlan plan;
    plan.build = MessageBuildSettings::Read(*window);
    plan.merge = window->ReadMergeValues();
    window->PrepareRecipientMessage(plan);
    // For a name of only letters and digits the merged body is byte-identical to kPage with the
    // tag replaced by the name.
    EXPECT_EQ(std::string(window->mMessage.body.buffer, size_t(window->mMessage.body.length)),
              QByteArray(kPage).replace("{ToName}", "AnnLee2").toStdString());
}

// A page's set as its reader finds it, in each way a page declares it: the page's own words and
// every name arrive, the part labelled with that set, or in UTF-8 when the set cannot hold a
// name (after the question the run asks).
TEST_F(MergedValueFitTest, APageDeclaringItsSetInAnyFormKeepsItsWordsAndItsNames)
{
    const QString words = QStringLiteral("Привет");
    // More than a thousand bytes of comment come before the meta, so the declaration is found only
    // well into the page.
    const QByteArray padding = "<!-- " + QByteArray(1100, 'x') + " -->";
    struct Declaration {
        const char* what;
        QByteArray head;
        const char* bytesIn; // the set the page's bytes are in
        const char* label;   // the label a reader goes by
    } declarations[] = {
        {"meta charset quoted", "<meta charset=\"iso-8859-5\">", "ISO-8859-5", "iso-8859-5"},
        {"meta charset bare", "<meta charset=iso-8859-5>", "ISO-8859-5", "iso-8859-5"},
        {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-5\">", "ISO-8859-5",
         "iso-8859-5"},
        {"http-equiv single-quoted, capitals",
         "<META HTTP-EQUIV='content-type' CONTENT='text/html;charset=ISO-8859-5'>", "ISO-8859-5", "iso-8859-5"},
        {"after a long comment", padding + "<meta charset='koi8-r'>", "KOI8-R", "koi8-r"},
        {"byte-order mark over the meta", "<meta charset=\"iso-8859-5\">", "UTF-8", "utf-8"},
        {"windows-1251", "<meta charset=\"windows-1251\">", "windows-1251", "windows-1251"},
    };
    const std::vector<QString> names = {QStringLiteral("Иван <Петров>"), QStringLiteral("O\"Hare & Co"),
                                        QStringLiteral("山田 & Ωμέγα")};
    BuildingWindow* window = MakeWindow();
    QStringList paths;
    std::vector<std::pair<size_t, size_t>> cases;
    for (size_t d = 0; d < std::size(declarations); ++d) {
        const Declaration& declaration = declarations[d];
        // The markup is ASCII, and only the body text is encoded into the set named by bytesIn.
        const QString text = "<p>" + words + " [{ToName}]</p></body></html>";
        QByteArray page = "<html><head>" + declaration.head + "</head><body>";
        page += *EncodeInCharset(text, QString::fromLatin1(declaration.bytesIn));
        // Here the page's bytes are UTF-8 behind a byte-order mark while its meta says iso-8859-5;
        // the mark is what the reader goes by, so the label expected is utf-8.
        if (std::string_view(declaration.what) == "byte-order mark over the meta")
            page.prepend("\xEF\xBB\xBF");
        const QString file = mFolder.filePath(QStringLiteral("page-%1.html").arg(d));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(page);
        out.close();
        // Each page is loaded as a web document, and the message's content type is taken from what
        // the load found.
        window->SetWebPageURLText(file);
        window->NormalizeURL();
        ASSERT_TRUE(window->LoadWebDocument());
        window->mMessage.contentType = window->mContentType.text;
        for (size_t n = 0; n < names.size(); ++n) {
            // cases records (declaration, name) in the same order as paths, so index c below finds
            // both the file and what it should hold.
            paths << Write(window, names[n], QStringLiteral("declared-%1-%2.eml").arg(d).arg(n));
            cases.emplace_back(d, n);
        }
    }
    const QJsonObject read = RunOracle(paths, mFolder.path());
    for (size_t c = 0; c < cases.size(); ++c) {
        const auto [d, n] = cases[c];
        SCOPED_TRACE(std::string(declarations[d].what) + ": " + names[n].toStdString());
        const QJsonObject got = read.value(paths[qsizetype(c)]).toObject();
        ASSERT_EQ(got.value("html").toArray().size(), 1) << QJsonDocument(got).toJson().toStdString();
        const QJsonObject page = got.value("html").toArray().at(0).toObject();
        EXPECT_EQ(page.value("data").toObject().value("p").toString(), words + " [" + Composed(names[n]) + "]");
        const QString label = got.value("labels").toArray().at(0).toString();
        // The expected label is the declared set when it can encode the name and UTF-8 otherwise;
        // e.g. "Иван <Петров>" fits iso-8859-5, while "山田 & Ωμέγα" does not, so its part must be
        // labelled utf-8.
        const bool held = EncodeInCharset(names[n], QString::fromLatin1(declarations[d].label)).has_value();
        EXPECT_EQ(label.toLower(), held ? QString::fromLatin1(declarations[d].label) : QStringLiteral("utf-8"));
    }
}

// A message source sent as the body: each text part gets its names in its own set and its own
// transfer encoding; a part whose set cannot hold a name makes every text part UTF-8.
TEST_F(MergedValueFitTest, AMessageSourceGetsEachNameInEachPartsOwnSet)
{
    const QString latin = QStringLiteral("Grüße [{ToName}], Café");
    const QString russian = QStringLiteral("<html><body><p title=\"[{ToName}]\">Привет [{ToName}]</p></body></html>");
    const QString japanese = QStringLiteral("こんにちは [{ToName}]");
    // Three text parts, each in a different set and transfer encoding: the Latin text in
    // ISO-8859-1 quoted-printable, the Russian page in KOI8-R base64, and the Japanese text in
    // ISO-2022-JP as 7bit.
    QByteArray source = "MIME-Version: 1.0\r\nSubject: Hello\r\n"
                        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                        "--b1\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                        "Gr=FC=DFe [{ToName}], Caf=E9\r\n"
                        "--b1\r\nContent-Type: text/html; charset=koi8-r\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    source += EncodeInCharset(russian, "KOI8-R")->toBase64() + "\r\n";
    source += "--b1\r\nContent-Type: text/plain; charset=iso-2022-jp\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    source += *EncodeInCharset(japanese, "ISO-2022-JP") + "\r\n--b1--\r\n";
    const QString file = mFolder.filePath("source.eml");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(source);
    out.close();

    const std::vector<QString> names = {QStringLiteral("Ann Lee"), QStringLiteral("Jörg Müller"),
                                        QStringLiteral("Иван <b>Петров</b>"), QStringLiteral("O\"Hare & Co"),
                                        QStringLiteral("山田")};
    QStringList paths;
    std::vector<std::pair<size_t, QString>> cases;
    // The source is loaded once under each chosen window set in a fresh window; the expectations
    // are the same for both, since each part keeps its own set.
    for (const char* chosen : {"UTF-8", "ISO-8859-1"}) {
        BuildingWindow* window = MakeWindow();
        ChooseCharset(window, QString::fromLatin1(chosen));
        window->SetWebPageURLText(file);
        window->NormalizeURL();
        ASSERT_TRUE(window->LoadWebDocument());
        window->mMessage.contentType = window->mContentType.text;
        for (size_t n = 0; n < names.size(); ++n) {
            paths << Write(window, names[n], QStringLiteral("source-%1-%2.eml").arg(chosen).arg(n));
            cases.emplace_back(n, QString::fromLatin1(chosen));
        }
    }
    const QJsonObject read = RunOracle(paths, mFolder.path());
    for (size_t c = 0; c < cases.size(); ++c) {
        const QString name = Composed(names[cases[c].first]);
        SCOPED_TRACE((cases[c].second + ": " + name).toStdString());
        const QJsonObject got = read.value(paths[qsizetype(c)]).toObject();
        EXPECT_TRUE(got.value("defects").toArray().isEmpty());
        const QJsonArray plain = got.value("plain").toArray();
        // The two plain parts are the Latin and Japanese ones, in source order, each with the name
        // merged into its own text.
        ASSERT_EQ(plain.size(), 2);
        EXPECT_EQ(plain.at(0).toString().trimmed(), QString(latin).replace("{ToName}", name));
        EXPECT_EQ(plain.at(1).toString().trimmed(), QString(japanese).replace("{ToName}", name));
        ASSERT_EQ(got.value("html").toArray().size(), 1);
        const QJsonObject page = got.value("html").toArray().at(0).toObject();
        EXPECT_EQ(page.value("data").toObject().value("p").toString(), "Привет [" + name + "]");
        EXPECT_EQ(First(page.value("attrs").toObject(), "p.title"), "[" + name + "]");
        // Labels come in part order: Latin, Russian, Japanese.
        const QStringList labels = got.value("labels").toVariant().toStringList();
        // Parts keep their own sets only if every one of them can hold the name; e.g. "Ann Lee"
        // fits all three, while "山田" does not fit ISO-8859-1, so all three parts become UTF-8.
        const bool everyPartHolds = EncodeInCharset(name, "ISO-8859-1") && EncodeInCharset(name, "KOI8-R")
                                    && EncodeInCharset(name, "ISO-2022-JP");
        const QStringList own = {"iso-8859-1", "koi8-r", "iso-2022-jp"};
        const QStringList unicode = {"utf-8", "utf-8", "utf-8"};
        EXPECT_EQ(labels, everyPartHolds ? own : unicode);
    }
}

} // namespace
