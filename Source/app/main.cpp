// Program entry: one running Brevanto per user. The first invocation becomes the instance: it
// listens for later invocations, starts up with the events it was launched with (open the
// application, documents, a web address, a people import) and runs until it quits. A later
// invocation hands its events to the instance and exits 0 once they are acknowledged, or
// non-zero with a message. SIGINT and SIGTERM (a logout) end the instance at once, asking nothing
// (CBrevantoApp::EndSession), even while an alert or a question waits for an answer. --help and
// --version answer on standard output and end there, before anything claims the instance.
// --import FILE is checked here first: a file that gives nobody with an address is refused on
// standard error with status 1, and nothing starts or is handed over.
// --trust FILE... only marks documents the user vouches for, as saving them would (mailings that
// the user's own tools write, such as ones that send on open), and needs no display.
#include "CBrevantoApp.h"
#include "CFBundle.h"
#include "DeferredIcon.h"
#include "DocumentTrustMark.h"
#include "HeapReserve.h"
#include "HelpTags.h"
#include "ImportRequest.h"
#include "ImageFiles.h"
#include "InstanceChannel.h"
#include "LMainContext.h"
#include "LThread.h"
#include "ProgramRequests.h"
#include "SessionBus.h"
#include "SpellingBridge.h"
#include "WorkerStart.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::chrono::seconds kHandOverTimeout{20};
constexpr size_t kStartUpHeap = size_t(2) << 20;

// The documents that open-document requests name, in their order.
QStringList HandedOverDocuments(const std::vector<AppleEvent>& inEvents)
{
    QStringList paths;
    for (const AppleEvent& event : inEvents) {
        if (event.Is(kCoreEventClass, kAEOpenDocuments))
            paths << event.directObject;
    }
    return paths;
}

// The program's icon, read on a worker while the start-up goes on: the process's first image
// read also reads the list of every image-format plugin and brings the PNG decoder in, several
// milliseconds the first window need not wait for. Qt asks for its pixmaps when it makes the
// first window, and takes them from the worker then (an image can be read on any thread; a
// pixmap is made on the GUI thread only).
QIcon ProgramIcon()
{
    std::shared_future<QImage> image =
        StartOnWorker([] { return ReadImageAsNamed(QStringLiteral(":/Brevanto.png")); }).share();
    return DeferredIcon([image] {
        const QImage& read = image.get();
        return read.isNull() ? QIcon() : QIcon(QPixmap::fromImage(read));
    });
}

int gSignalPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

int HandOver(const QString& inFolder, const std::vector<AppleEvent>& inEvents)
{
    QString error;
    if (InstanceChannel::Send(inFolder, ProgramRequests::ForRunningInstance(inEvents), kHandOverTimeout, &error))
        return 0;
    std::fprintf(stderr, "brevanto: %s\n", qPrintable(error));
    return 1;
}

// One line per option; the usage line and the options follow what every Linux program prints.
constexpr const char* kUsage =
    "Usage: brevanto [OPTION]... [FILE | URL]...\n"
    "Sends personalised bulk e-mail. Opens each mailing FILE (or web address URL) in the running\n"
    "Brevanto, which starts when none runs yet.\n"
    "\n"
    "  --import FILE   import the recipients in FILE\n"
    "  --trust FILE... mark each mailing FILE as your own, as saving it does, and exit\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n";

int Answer(ProgramRequests::Answer inAnswer)
{
    if (inAnswer == ProgramRequests::Answer::Version)
        std::fputs("Brevanto " BREVANTO_VERSION "\n", stdout);
    else
        std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The program's arguments as the system's locale decodes them (as the application object would).
QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

// 0 when every file was marked; each failure is told on stderr.
int TrustDocuments(const QStringList& inPaths)
{
    if (inPaths.isEmpty()) {
        std::fprintf(stderr, "brevanto: --trust needs the mailing documents to mark\n");
        return 2;
    }
    int status = 0;
    for (const QString& path : inPaths) {
        QString reason;
        if (!DocumentTrustMark::MarkFile(QFileInfo(path).absoluteFilePath(), &reason)) {
            std::fprintf(stderr, "brevanto: %s: %s\n", qPrintable(path), qPrintable(reason));
            status = 1;
        }
    }
    return status;
}

// An import request whose file gives nobody with an address is refused here, with words and
// exit status 1, before the instance is claimed or handed anything: a running instance could
// only tell it in a window. 0 when every request may go.
int RefuseImportRequests(const std::vector<AppleEvent>& inEvents)
{
    for (const AppleEvent& event : inEvents) {
        if (!event.Is(kImportEventClass, kImportEventID))
            continue;
        const QString path = event.DirectString();
        if (const auto refusal = ImportRequest::Refusal(path, ImportRequest::EReading::whole)) {
            // The path leads the line: an explanation that only repeats it is left out.
            const QString text = refusal->explanation == path ? refusal->message : refusal->Text();
            std::fprintf(stderr, "brevanto: %s: %s\n", qPrintable(path), qPrintable(text));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = ArgumentsOf(argc, argv);
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("--trust"))
        return TrustDocuments(arguments.mid(1));
    // The hand-over to a running instance comes first: it needs no display, so the windowing
    // application is made only by the process that becomes the instance.
    const ProgramRequests::Invocation invocation =
        ProgramRequests::FromArguments(arguments, QDir::currentPath());
    if (!invocation.error.isEmpty()) {
        std::fprintf(stderr, "brevanto: %s\n", qPrintable(invocation.error));
        return 2;
    }
    if (invocation.answer != ProgramRequests::Answer::None)
        return Answer(invocation.answer);
    if (const int refused = RefuseImportRequests(invocation.events))
        return refused;
    InstanceChannel channel;
    InstanceChannel::Role role = channel.Claim();
    if (role == InstanceChannel::Role::Second)
        return HandOver(channel.Folder(), invocation.events);

    // The start-up's small objects land in room made ready at once: the heap grows by about
    // this much before the first window shows.
    ReserveHeap(kStartUpHeap);
    // Whatever asks for the session bus (the accessibility bridge) then finds none at once where
    // a bus can be neither found nor launched, instead of forking the program. Nor is there a
    // desktop's global menu to take the menu bar then: it stays in the window, as Qt would find
    // by starting the bus's thread and waiting for its connection to fail.
    if (SessionBus::SkipDoomedLaunch())
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    CBrevantoApp app(&argc, argv);
    // The icon is read as the PNG it is: Qt left to find its format loads every image-format
    // plugin. Its worker starts before the spelling's, whose loading holds the dynamic loader's
    // lock, which a new thread waits for.
    QApplication::setWindowIcon(ProgramIcon());
    // The spelling engines load while the first window is built, which asks for them at its end.
    PrepareSpellChecking();
    // The program's style before any widget is made: Qt's own would load every image-format
    // plugin for the menu bar's overflow icon.
    HelpTags::Get();
    // The desktop matches the windows to the installed desktop entry, which is named for the bundle.
    QApplication::setDesktopFileName(CFBundle::Main().Identifier());
    if (role == InstanceChannel::Role::First && !channel.Listen())
        role = InstanceChannel::Role::Unavailable;
    if (role == InstanceChannel::Role::Unavailable)
        std::fprintf(stderr, "brevanto: no private folder for the instance channel; later invocations "
                             "will start a program of their own\n");
    else
        channel.SetReceiver([&app](const AppleEvent& inEvent) { app.DispatchAppleEvent(inEvent); });

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return 1;
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&app, &channel] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(gSignalPipe[0], &byte, 1);
        app.EndSession(HandedOverDocuments(channel.Undelivered()));
        // Under a modal loop (an alert, a chooser) or on a thread's stack, returning would wait for
        // whatever that loop waits on; inside a wait of main-context code (a window being built
        // draws its status as it goes) it would go on with work whose windows may be gone now.
        // The program ends here, its work already kept.
        if (!LThread::InMainContext() || QThread::currentThread()->loopLevel() > 0 ||
            LMainContext::Get().InsideWait()) {
            app.CleanUp();
            std::fflush(nullptr);
            std::_Exit(0);
        }
    });
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);

    app.SetLaunchEvents(invocation.events);
    app.Run();
    app.CleanUp();
    return 0;
}
