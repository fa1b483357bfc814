// pictavor URL TYPE QUALITY: renders the page at URL off-screen and writes it as
// "load-url-1963.TYPE" into the user's private temporary folder, with the URL as the file's
// comment. Progress and failures go to the log; the exit status is 0 once the page was tried
// (the caller looks for the file), 1 when the browser is not installed. --help answers on
// standard output; a wrong call (a TYPE it cannot write among them) gets the usage on standard
// error and exit status 2. Both are answered before anything is logged or loaded.
#include "BrowserInstallation.h"
#include "OutputTypes.h"
#include "PictavorLog.h"
#include "TerminationSignals.h"
#include "WebViewController.h"

#include <QCoreApplication>
#include <QStringList>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr int kArgumentCount = 3;

constexpr const char* kUsage = "Usage: pictavor URL TYPE QUALITY\n";

constexpr const char* kHelp =
    "Renders the web page at URL off-screen with chromium and writes it as load-url-1963.TYPE\n"
    "into this user's private temporary folder ($TMPDIR/Brevanto-UID), with URL as the file's\n"
    "comment. Progress and failures go to standard error and the system log.\n"
    "\n"
    "  URL         a web address (\"http://\" is put in front of one without a scheme)\n"
    "              or a file:// URL\n"
    "  TYPE        tif, bmp, jpg, png, pict, psd, pntg, qtif, jp2 or pdf\n"
    "  QUALITY     1 low, 2 normal, any other number high\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status: 0 once the page was tried (the file is there only when it could be imaged),\n"
    "1 when chromium is not installed, 2 for a wrong call.\n";

enum class Call { Run, Help, Wrong };

// The types it writes, for the refusal of another: "tif, bmp, ... or pdf".
std::string WrittenTypes()
{
    std::string list;
    for (size_t i = 0; i < pictavor::kExtensions.size(); ++i)
        list += (i == 0 ? "" : i + 1 == pictavor::kExtensions.size() ? " or " : ", ") + std::string(pictavor::kExtensions[i]);
    return list;
}

// What the command line asks for; a wrong call's reason goes into `problem`.
Call ReadCall(int argc, char** argv, std::string* problem)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return Call::Help;
    }
    // A negative QUALITY is a number, not an option.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && !std::isdigit(static_cast<unsigned char>(argv[i][1]))) {
            *problem = "unknown option";
            return Call::Wrong;
        }
    }
    if (argc - 1 != kArgumentCount) {
        *problem = argc - 1 < kArgumentCount ? "missing arguments" : "too many arguments";
        return Call::Wrong;
    }
    // Refused before the page is loaded: a run would spend its time for no file.
    if (pictavor::GetImageTypeIndex(QString::fromUtf8(argv[2])) == pictavor::kImageTypeCount) {
        *problem = "unknown image type \"" + std::string(argv[2]) + "\" (it writes " + WrittenTypes() + ")";
        return Call::Wrong;
    }
    return Call::Run;
}

// "\n\n argc = N \n argv[0] = ... \n" with only the arguments that exist.
QString ArgumentBlock(int argc, char** argv)
{
    QString block = QStringLiteral("\n\n argc = %1 ").arg(argc);
    for (int i = 0; i < argc && i < 4; ++i)
        block += QStringLiteral("\n argv[%1] = %2 ").arg(i).arg(QString::fromUtf8(argv[i]));
    block.chop(1);
    return block + QStringLiteral("\n\n");
}

int Run(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    int appArgc = 1;
    QCoreApplication application(appArgc, argv);
    pictavor::LogEntry(ArgumentBlock(argc, argv));
    if (!BrowserInstallation::IsInstalled()) {
        pictavor::LogEntry(QStringLiteral("%1 %2 (%3 is missing)")
                               .arg(QLatin1StringView(BrowserInstallation::kMissingMessage),
                                    QLatin1StringView(BrowserInstallation::kInstallAdvice),
                                    BrowserInstallation::Executable()));
        return 1;
    }
    pictavor::WebViewController controller;
    pictavor::TerminationSignals stopSignals(controller);
    controller.PictavorWithParams(arguments);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string problem;
    switch (ReadCall(argc, argv, &problem)) {
    case Call::Help:
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Call::Wrong:
        std::fprintf(stderr, "pictavor: %s\n%sTry \"pictavor --help\" for more.\n", problem.c_str(), kUsage);
        return 2;
    case Call::Run:
        break;
    }
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        pictavor::LogEntry(QStringLiteral("Stopped by an error: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        pictavor::LogEntry(QStringLiteral("Stopped by an error"));
    }
    return 0;
}
