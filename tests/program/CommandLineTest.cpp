// What every Linux program does with --help, --version and a mistyped option: the answers need no
// display and leave the instance to whoever runs; a mistake is one line on the error output and
// exit status 2, so that scripts can tell it from a failure to hand over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

constexpr int kFinishMilliseconds = 60000;

struct Outcome {
    int code = -1;
    QByteArray output;
    QByteArray errors;
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        ASSERT_TRUE(QDir(sandbox.path()).mkpath("runtime"));
        QFile::setPermissions(Runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString Runtime() const { return sandbox.path() + "/runtime"; }

    // The program started as from a terminal without any display.
    Outcome Run(const QStringList& inArguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(variable);
        environment.insert("XDG_RUNTIME_DIR", Runtime());
        environment.insert("TMPDIR", sandbox.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(BREVANTO_EXECUTABLE, inArguments);
        Outcome outcome;
        if (program.waitForFinished(kFinishMilliseconds) && program.exitStatus() == QProcess::NormalExit)
            outcome.code = program.exitCode();
        outcome.output = program.readAllStandardOutput();
        outcome.errors = program.readAllStandardError();
        return outcome;
    }

    // Nothing took the instance's place: no channel folder in either place it may be made.
    void ExpectNoInstanceClaimed(const QString& inWhat)
    {
        EXPECT_TRUE(QDir(Runtime()).isEmpty()) << inWhat.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sandbox.path() + QStringLiteral("/brevanto-%1").arg(getuid())))
            << inWhat.toStdString();
    }

    QTemporaryDir sandbox;
};

} // namespace

TEST_F(CommandLineTest, HelpAndVersionAnswerWithoutADisplayOrAnInstance)
{
    const struct {
        QStringList arguments;
        QByteArray start;
        QByteArray mentions;
    } cases[] = {
        {{"--help"}, "Usage: brevanto ", "--version"},
        {{"-h", "mailing.bvto"}, "Usage: brevanto ", "--import FILE"},
        {{"--version"}, "Brevanto " BREVANTO_VERSION "\n", ""},
    };
    for (const auto& c : cases) {
        const QString what = c.arguments.join(' ');
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.code, 0) << what.toStdString();
        EXPECT_TRUE(outcome.output.startsWith(c.start)) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(c.mentions)) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.toStdString();
        ExpectNoInstanceClaimed(what);
    }
}

TEST_F(CommandLineTest, AnUnknownOptionIsOneLineAndStatusTwo)
{
    for (const QStringList& arguments :
         {QStringList{"-x"}, QStringList{"--frobnicate"}, QStringList{"mailing.bvto", "-"}, QStringList{"--import"}}) {
        const QString what = arguments.join(' ');
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.code, 2) << what.toStdString();
        EXPECT_TRUE(outcome.output.isEmpty()) << what.toStdString();
        EXPECT_TRUE(outcome.errors.startsWith("brevanto: ")) << outcome.errors.toStdString();
        EXPECT_EQ(outcome.errors.count('\n'), 1) << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.errors.endsWith('\n')) << outcome.errors.toStdString();
        ExpectNoInstanceClaimed(what);
    }
}

// `--import FILE` that can give nobody with an address is refused on the spot, read as Import
// File would read it: one line naming the file and why, status 1, and no instance claimed (none
// would have a window to tell it in).
TEST_F(CommandLineTest, AnImportThatGivesNobodyIsRefusedInWordsWithStatusOne)
{
    const auto write = [this](const QString& inName, const QByteArray& inBytes) {
        QFile file(sandbox.path() + "/" + inName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(inBytes);
        return file.fileName();
    };
    const struct {
        QString path;
        QByteArray says;
    } cases[] = {
        {sandbox.path() + "/missing.csv", "The import file could not be found.\n"},
        {sandbox.path(), "The import file is a folder, not a file."},
        {write("empty.csv", ""), "No recipient could be imported from the file. The file holds no text."},
        {write("names.csv", "First Name,Last Name\nAnn,Lee\n"), "No recipient could be imported from the file."},
        {write("no-address.csv", "Email,Note\nnone,ask ann@example.org\n"), "Import line 2 holds no address: none,ask ann@example.org"},
        {write("cards.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Noah;;;\r\nTEL:1\r\nEND:VCARD\r\n"),
         "Its one card (Noah Berg) holds no e-mail address."},
        {write("people.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><dict><key>First Name</key>"
                               "<string>Ann</string></dict></array></plist>\n"),
         "None of its 1 people has an \xE2\x80\x9C" "Email Address\xE2\x80\x9D."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Outcome outcome = Run({"--import", c.path});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_TRUE(outcome.errors.startsWith("brevanto: " + c.path.toUtf8() + ": ")) << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.errors.contains(c.says)) << outcome.errors.toStdString();
        EXPECT_EQ(outcome.errors.count('\n'), 1) << outcome.errors.toStdString();
        ExpectNoInstanceClaimed(c.path);
    }
}
