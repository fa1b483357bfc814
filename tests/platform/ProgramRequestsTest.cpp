// Invocations become events in argument order with absolute paths; events from another process
// are checked before they may be dispatched, and the wire form refuses anything malformed.
#include "ProgramRequests.h"

#include "QStringPrinter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each OSType is spelled from its most significant byte down, so 'aevt' with 'odoc' and paths /a
// and /b reads "aevt/odoc(/a,/b)"; several events are separated by spaces.
QString Describe(const std::vector<AppleEvent>& inEvents)
{
    QStringList parts;
    for (const AppleEvent& event : inEvents) {
        QString code;
        for (OSType c : {event.eventClass, event.eventID})
            for (int shift = 24; shift >= 0; shift -= 8)
                code += QChar::fromLatin1(char((c >> shift) & 0xFF));
        // code holds eight characters: the first four are the class, the rest the id.
        parts << code.left(4) + "/" + code.mid(4) + "(" + event.directObject.join(",") + ")";
    }
    return parts.join(" ");
}

TEST(ProgramRequests, ArgumentsBecomeEventsInOrderWithAbsolutePaths)
{
    const struct {
        QStringList arguments;
        QString events;
    } cases[] = {
        {{}, "aevt/oapp()"},
        {{"a.bvto"}, "aevt/odoc(/work/a.bvto)"},
        {{"/x/../y/b.bvto", "sub/c.txt"}, "aevt/odoc(/y/b.bvto,/work/sub/c.txt)"},
        {{"http://example.com/a%20b?q=1"}, "GURL/GURL(http://example.com/a%20b?q=1)"},
        {{"file:///tmp/z.bvto"}, "aevt/odoc(/tmp/z.bvto)"},
        {{"--import", "people.plist"}, "e3ML/imDL(/work/people.plist)"},
        {{"a", "mailto:x@example.com", "b"}, "aevt/odoc(/work/a,/work/b) GURL/GURL(mailto:x@example.com)"},
    };
    for (const auto& c : cases) {
        const auto invocation = ProgramRequests::FromArguments(c.arguments, "/work");
        EXPECT_TRUE(invocation.error.isEmpty()) << c.arguments.join(" ").toStdString();
        EXPECT_EQ(Describe(invocation.events), c.events) << c.arguments.join(" ").toStdString();
    }
    // A missing --import path, an unknown long option, an unknown short option after a document,
    // and a lone dash each give an error and no events at all.
    for (const QStringList& wrong : {QStringList{"--import"}, QStringList{"--verbose"}, QStringList{"a", "-x"},
                                     QStringList{"-"}}) {
        const auto invocation = ProgramRequests::FromArguments(wrong, "/work");
        EXPECT_FALSE(invocation.error.isEmpty()) << wrong.join(" ").toStdString();
        EXPECT_TRUE(invocation.events.empty()) << wrong.join(" ").toStdString();
    }
}

TEST(ProgramRequests, HelpAndVersionAnswerWithoutEventsAndDashFilesStayDocuments)
{
    const struct {
        QStringList arguments;
        ProgramRequests::Answer answer;
    } cases[] = {
        {{"--help"}, ProgramRequests::Answer::Help},
        {{"a.bvto", "-h"}, ProgramRequests::Answer::Help},
        {{"--version", "b.bvto"}, ProgramRequests::Answer::Version},
    };
    for (const auto& c : cases) {
        const auto invocation = ProgramRequests::FromArguments(c.arguments, "/work");
        EXPECT_EQ(invocation.answer, c.answer) << c.arguments.join(" ").toStdString();
        EXPECT_TRUE(invocation.error.isEmpty() && invocation.events.empty()) << c.arguments.join(" ").toStdString();
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A real file whose name starts with a dash is created, so this argument is read as a document
    // rather than an unknown option.
    QFile file(folder.filePath("-notes.bvto"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto invocation = ProgramRequests::FromArguments({"-notes.bvto"}, folder.path());
    EXPECT_TRUE(invocation.error.isEmpty());
    EXPECT_EQ(Describe(invocation.events), "aevt/odoc(" + folder.filePath("-notes.bvto") + ")");
}

TEST(ProgramRequests, ARunningInstanceIsAskedToReopenNotToStartAgain)
{
    // A start without arguments makes oapp, which a running instance receives as rapp.
    const auto events = ProgramRequests::ForRunningInstance(ProgramRequests::FromArguments({}, "/").events);
    EXPECT_EQ(Describe(events), "aevt/rapp()");
}

TEST(ProgramRequests, EventsFromOutsideKeepOnlyWhatIsSafe)
{
    const struct {
        AppleEvent event;
        QString accepted; // empty: ignored
    } cases[] = {
        {AppleEvent::Make('aevt', 'odoc', {"relative.bvto", "/ok/a.bvto", "/ok/../b.bvto"}), "aevt/odoc(/ok/a.bvto,/b.bvto)"},
        {AppleEvent::Make('aevt', 'odoc', {"relative.bvto"}), ""},
        {AppleEvent::Make('aevt', 'odoc', {}), ""},
        {AppleEvent::Make('aevt', 'oapp', {"ignored"}), "aevt/rapp()"},
        {AppleEvent::Make('aevt', 'quit'), "aevt/quit()"},
        {AppleEvent::Make('GURL', 'GURL', {"http://example.com/"}), "GURL/GURL(http://example.com/)"},
        {AppleEvent::Make('GURL', 'GURL', {"http://example.com/\nX-Evil: 1"}), ""},
        {AppleEvent::Make('GURL', 'GURL', {QString(ProgramRequests::kMaxTextLength + 1, u'a')}), ""},
        {AppleEvent::Make('GURL', 'GURL', {"a", "b"}), ""},
        {AppleEvent::Make('e3ML', 'imDL', {"/tmp/people.plist"}), "e3ML/imDL(/tmp/people.plist)"},
        {AppleEvent::Make('e3ML', 'imDL', {"people.plist"}), ""},
        {AppleEvent::Make('xxxx', 'yyyy', {"/tmp/a"}), ""},
    };
    for (const auto& c : cases) {
        const auto accepted = ProgramRequests::Accept(c.event);
        // An empty expected string means Accept returned nothing.
        EXPECT_EQ(accepted ? Describe({*accepted}) : QString(), c.accepted) << Describe({c.event}).toStdString();
    }
}

TEST(ProgramRequests, WireFormRoundTripsAndRefusesMalformedInput)
{
    // The path with a space and a non-ASCII letter checks that text survives encoding unchanged.
    const std::vector<AppleEvent> events = {AppleEvent::Make('aevt', 'odoc', {"/a b/ç.bvto", "/x"}),
                                            AppleEvent::Make('GURL', 'GURL', {"http://h/"})};
    const auto decoded = ProgramRequests::Decode(ProgramRequests::Encode(events));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(Describe(*decoded), Describe(events));

    QByteArray tooMany = "{\"events\":[";
    // The loop runs from 0 through kMaxEvents, making one event more than allowed.
    for (int i = 0; i <= ProgramRequests::kMaxEvents; ++i)
        tooMany += QByteArray(i ? "," : "") + "{\"class\":\"aevt\",\"id\":\"rapp\",\"direct\":[]}";
    tooMany += "]}";
    // Refused: text that is not JSON, a top-level array, events as an object, a three-letter
    // class, a number among the paths, and an event with no direct list.
    for (const QByteArray& bad : {QByteArray("garbage"), QByteArray("[]"), QByteArray("{\"events\":{}}"),
                                  QByteArray("{\"events\":[{\"class\":\"aev\",\"id\":\"odoc\",\"direct\":[]}]}"),
                                  QByteArray("{\"events\":[{\"class\":\"aevt\",\"id\":\"odoc\",\"direct\":[1]}]}"),
                                  QByteArray("{\"events\":[{\"class\":\"aevt\",\"id\":\"odoc\"}]}"), tooMany})
        EXPECT_FALSE(ProgramRequests::Decode(bad).has_value()) << bad.left(80).constData();
}

} // namespace
