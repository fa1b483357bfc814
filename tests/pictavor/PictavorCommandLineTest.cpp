// pictavor's command line as a user or a script meets it: --help answers on standard output with
// status 0, a wrong call (an image type it cannot write among them) gets the usage on standard
// error with status 2, and neither starts a browser, logs a run or asks for the page. Without the browser, a run says in words what to install, with status 1,
// and writes nothing.
#include "PictavorRunner.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

namespace {

// Starts at -1 and keeps it unless the program ends normally within the timeout, so a hang or a
// crash can never match an expected status of 0, 1 or 2.
struct Outcome {
    int code = -1;
    QByteArray output;
    QByteArray errors;
};

// Standard input is the null device, so a program that tried to read a reply would get end of file
// rather than block. Both output channels are read only after the wait, whether or not the program
// finished.
Outcome RunPictavor(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(QStringLiteral(PICTAVOR_EXECUTABLE), arguments);
    Outcome outcome;
    // The exit code counts only for a normal exit, because a killed or crashed process has no
    // meaningful one.
    if (program.waitForFinished(PictavorRunner::kTimeoutMs) && program.exitStatus() == QProcess::NormalExit)
        outcome.code = program.exitCode();
    outcome.output = program.readAllStandardOutput();
    outcome.errors = program.readAllStandardError();
    return outcome;
}

TEST(PictavorCommandLineTest, HelpAndWrongCallsAreAnsweredWithoutARun)
{
    // Every run gets an empty folder as TMPDIR, so any file a started run left there makes the
    // emptiness check at the end of each case fail.
    ShortTempFolder temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp.Path());
    // A listening server that no case should reach. Its URL is used in the cases that get as far
    // as checking the image type, so a request sent before the refusal would show up as a pending
    // connection.
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(page.serverPort());
    const QByteArray kEndpointsProblem = "pictavor: --endpoints needs one list of HOST,ADDRESS,PORT joined by \";\"\n";
    const QByteArray types = " (it writes tif, bmp, jpg, png, pict, psd, pntg, qtif, jp2 or pdf)\n";
    const struct {
        QStringList arguments;
        int code;
        // An empty problem selects the help branch below, which expects the usage text on standard
        // output.
        QByteArray problem; // empty for help
    } cases[] = {
        { { "--help" }, 0, "" },
        { { "-h" }, 0, "" },
        { { "http://127.0.0.1/", "jpg", "--help" }, 0, "" },
        { {}, 2, "pictavor: missing arguments\n" },
        { { "http://127.0.0.1/", "jpg" }, 2, "pictavor: missing arguments\n" },
        { { "http://127.0.0.1/", "jpg", "3", "4" }, 2, "pictavor: too many arguments\n" },
        { { "--version" }, 2, "pictavor: unknown option\n" },
        { { "-x", "jpg", "3" }, 2, "pictavor: unknown option\n" },
        { { url, "gif", "2" }, 2, "pictavor: unknown image type \"gif\"" + types },
        { { url, "JPG", "3" }, 2, "pictavor: unknown image type \"JPG\"" + types },
        { { url, "", "3" }, 2, "pictavor: unknown image type \"\"" + types },
        { { "--endpoints=a.test,127.0.0.1", url, "jpg", "3" }, 2, kEndpointsProblem },
        { { "--endpoints=a.test,127.0.0.1,1", url, "jpg", "3", "--endpoints=a.test,127.0.0.1,1" }, 2, kEndpointsProblem },
        { { "--endpoints=a.test,127.0.0.1,1", url, "jpg" }, 2, "pictavor: missing arguments\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome outcome = RunPictavor(c.arguments, environment);
        EXPECT_EQ(outcome.code, c.code);
        if (c.problem.isEmpty()) {
            // Help must begin with the usage line and mention each of these words. Nothing may go
            // to standard error.
            EXPECT_TRUE(outcome.output.startsWith("Usage: pictavor URL TYPE QUALITY\n")) << outcome.output.toStdString();
            for (const char* told : { "TYPE ", "QUALITY ", "--help", "Exit status: " })
                EXPECT_TRUE(outcome.output.contains(told)) << told;
            EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.toStdString();
        } else {
            EXPECT_TRUE(outcome.output.isEmpty()) << outcome.output.toStdString();
            // A wrong call must print exactly the problem, then the usage line, then the pointer
            // to --help, and nothing on standard output.
            EXPECT_EQ(outcome.errors, c.problem + "Usage: pictavor URL TYPE QUALITY\n"
                                                  "Try \"pictavor --help\" for more.\n");
        }
        EXPECT_TRUE(QDir(temp.Path()).isEmpty()) << "a run was started";
        // A zero wait only asks whether a connection is already queued. The program has exited by
        // then, so any attempt it made is already pending.
        EXPECT_FALSE(page.waitForNewConnection(0)) << "the page was asked for";
    }
}

TEST(PictavorCommandLineTest, WithoutTheBrowserARunSaysWhatToInstall)
{
    PictavorRunner runner;
    // A browser path inside the runner's own temporary folder, which this test never creates.
    const QString missing = runner.TempDir() + "/chromium";
    runner.Set("PICTAVOR_BROWSER", missing);
    const PictavorResult result = runner.Run({ "http://127.0.0.1:9/", "jpg", "3" });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.Logged("Page imaging needs chromium, which is not installed. Install it with \"sudo apt "
                              "install chromium\"")) << result.log.toStdString();
    EXPECT_TRUE(result.Logged(missing + " is missing")) << result.log.toStdString();
    // The run must stop before it starts processing the URL, so no page load is attempted.
    EXPECT_FALSE(result.Logged("Processing URL: ")) << result.log.toStdString();
    // Even the output folder must not be created.
    EXPECT_FALSE(QFileInfo::exists(runner.OutputFolder())) << "the run went on";
}

} // namespace
