// pictavor [--endpoints=LIST] URL TYPE QUALITY: renders the page at URL off-screen and writes it
// as "load-url-1963.TYPE" into the user's private temporary folder, with the URL as the file's
// comment. With --endpoints every connection of the run (the title's fetch, the page and all it
// loads) goes only to the addresses and ports listed (nowhere for an empty list), and no name is
// looked up. Progress and failures go to the log; the exit status is 0 once the page was tried
// (the caller looks for the file), 1 when the browser is not installed. --help answers on
// standard output; a wrong call (a TYPE it cannot write among them) gets the usage on standard
// error and exit status 2. Both are answered before anything is logged or loaded.
#include "AllowedEndpoints.h"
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
#include <optional>
#include <string>

namespace {

constexpr int kArgumentCount = 3;

constexpr const char* kUsage = "Usage: pictavor URL TYPE QUALITY\n";
constexpr const char* kEndpointsOption = "--endpoints=";

constexpr const char* kHelp =
    "Renders the web page at URL off-screen with chromium and writes it as load-url-1963.TYPE\n"
    "into this user's private temporary folder ($TMPDIR/Brevanto-UID), with URL as the file's\n"
    "comment. Progress and failures go to standard error and the system log.\n"
    "\n"
    "  URL         a web address (\"http://\" is put in front of one without a scheme)\n"
    "              or a file:// URL\n"
    "  TYPE        tif, bmp, jpg, png, pict, psd, pntg, qtif, jp2 or pdf\n"
    "  QUALITY     1 low, 2 normal, any other number high\n"
    "  --endpoints=HOST,ADDRESS,PORT[;HOST,ADDRESS,PORT...]\n"
    "              connect only to these addresses and ports, HOST leading to its ADDRESS\n"
    "              without a look-up; every other connection and name is refused\n"
    "              (--endpoints= with no list: every connection is refused)\n"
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

// What the command line asks for: the positional arguments in `positional`, the endpoints of
// --endpoints in `endpoints`; a wrong call's reason goes into `problem`.
Call ReadCall(int argc, char** argv, QStringList* positional, std::optional<AllowedEndpoints>* endpoints,
              std::string* problem)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return Call::Help;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kEndpointsOption, std::strlen(kEndpointsOption)) == 0) {
            // Twice would leave unclear which list holds; a list that does not read holds nothing.
            // An empty list is one: it holds the run to nowhere.
            *endpoints = endpoints->has_value() ? std::nullopt
                                                : AllowedEndpoints::FromText(argv[i] + std::strlen(kEndpointsOption));
            if (!endpoints->has_value()) {
                *problem = "--endpoints needs one list of HOST,ADDRESS,PORT joined by \";\"";
                return Call::Wrong;
            }
            continue;
        }
        // A negative QUALITY is a number, not an option.
        if (argv[i][0] == '-' && !std::isdigit(static_cast<unsigned char>(argv[i][1]))) {
            *problem = "unknown option";
            return Call::Wrong;
        }
        *positional << QString::fromUtf8(argv[i]);
    }
    if (positional->size() != kArgumentCount) {
        *problem = positional->size() < kArgumentCount ? "missing arguments" : "too many arguments";
        return Call::Wrong;
    }
    // Refused before the page is loaded: a run would spend its time for no file.
    if (pictavor::GetImageTypeIndex(positional->at(1)) == pictavor::kImageTypeCount) {
        *problem = "unknown image type \"" + positional->at(1).toStdString() + "\" (it writes " + WrittenTypes() + ")";
        return Call::Wrong;
    }
    return Call::Run;
}

// "\n\n argc = N \n argv[0] = ... \n" with the program and its positional arguments.
QString ArgumentBlock(const char* program, const QStringList& arguments)
{
    QString block = QStringLiteral("\n\n argc = %1 \n argv[0] = %2 ").arg(arguments.size() + 1).arg(QString::fromUtf8(program));
    for (qsizetype i = 0; i < arguments.size(); ++i)
        block += QStringLiteral("\n argv[%1] = %2 ").arg(i + 1).arg(arguments[i]);
    block.chop(1);
    return block + QStringLiteral("\n\n");
}

int Run(char** argv, const QStringList& arguments, const std::optional<AllowedEndpoints>& endpoints)
{
    int appArgc = 1;
    QCoreApplication application(appArgc, argv);
    pictavor::LogEntry(ArgumentBlock(argv[0], arguments));
    if (endpoints)
        pictavor::LogEntry(endpoints->IsEmpty() ? QStringLiteral("Connecting nowhere")
                                                : QStringLiteral("Connecting only to: %1").arg(QString::fromStdString(endpoints->ToText())));
    if (!BrowserInstallation::IsInstalled()) {
        pictavor::LogEntry(QStringLiteral("%1 %2 (%3 is missing)")
                               .arg(QLatin1StringView(BrowserInstallation::kMissingMessage),
                                    QLatin1StringView(BrowserInstallation::kInstallAdvice),
                                    BrowserInstallation::Executable()));
        return 1;
    }
    pictavor::WebViewController controller;
    if (endpoints)
        controller.HoldTo(*endpoints);
    pictavor::TerminationSignals stopSignals(controller);
    controller.PictavorWithParams(arguments);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string problem;
    QStringList arguments;
    std::optional<AllowedEndpoints> endpoints;
    switch (ReadCall(argc, argv, &arguments, &endpoints, &problem)) {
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
        return Run(argv, arguments, endpoints);
    } catch (const std::exception& error) {
        pictavor::LogEntry(QStringLiteral("Stopped by an error: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        pictavor::LogEntry(QStringLiteral("Stopped by an error"));
    }
    return 0;
}
