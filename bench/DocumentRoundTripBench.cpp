// A mailing document with 100,000 imported recipients and both flag arrays: the time to save it,
// to open and apply it, and one unsaved-changes comparison; the file's size; save and open beside
// Python's plistlib dumping and loading the same file, with the peak memory of opening, the open
// taken both right after the save and in a process of its own; and opening a document that
// carries one 100 MB data value. Offscreen, in the benchmarks' private folders.
#include "MailingBenchSupport.h"

#include "CFPropertyList.h"
#include "CFPropertyListWriter.h"
#include "PreferenceGetters.h"
#include "WholeFileWrite.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int kRecipients = 100000;

// A file in the run's private folder; documents save their imported recipients.
QString PrivatePath(const QString& inName)
{
    const QString folder = MailingBench::UsePrivateFolders();
    SetPreference("true", CString256(kSaveImportedKey));
    return folder + QLatin1Char('/') + inName;
}

CBrevantoWindow* WindowWithRecipients()
{
    CBrevantoWindow* window = MailingBench::NewWindow();
    for (int index = 0; index < kRecipients; ++index) {
        const std::string number = std::to_string(index);
        window->mImported.Append(Person(("First" + number).c_str(), ("Last" + number).c_str(),
                                        ("person" + number + "@example.org").c_str()));
    }
    window->mImportSendFlags = std::vector<bool>(kRecipients, true);
    window->mABSendFlags = std::vector<bool>(kRecipients, false);
    return window;
}

void BM_DocumentSave(benchmark::State& ioState)
{
    ScriptedPresenter presenter;
    CBrevantoWindow* window = WindowWithRecipients();
    const QString path = PrivatePath("Saved.bvto");
    for (auto _ : ioState) {
        presenter.QueueSaveFile(path, true);
        benchmark::DoNotOptimize(window->SaveAs());
    }
    ioState.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    MailingBench::DeleteWindow(window);
}

void BM_DocumentOpenAndApply(benchmark::State& ioState)
{
    ScriptedPresenter presenter;
    CBrevantoWindow* source = WindowWithRecipients();
    const QString path = PrivatePath("Open.bvto");
    presenter.QueueSaveFile(path, false);
    source->SaveAs();
    MailingBench::DeleteWindow(source);
    for (auto _ : ioState) {
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        ioState.PauseTiming();
        if (!window || window->mImported.Count() != kRecipients)
            ioState.SkipWithError("the document did not open whole");
        MailingBench::DeleteWindow(window);
        ioState.ResumeTiming();
    }
}

void BM_DocumentCompare(benchmark::State& ioState)
{
    ScriptedPresenter presenter;
    CBrevantoWindow* window = WindowWithRecipients();
    presenter.QueueSaveFile(PrivatePath("Compare.bvto"), false);
    window->SaveAs();
    for (auto _ : ioState)
        benchmark::DoNotOptimize(window->IsModified());
    MailingBench::DeleteWindow(window);
}

// Python's plistlib on the file the program wrote: its load and dump times (measured inside
// Python) and its peak resident growth while loading, per byte of the file.
struct PlistlibFigures {
    double loadSeconds = 0;
    double dumpSeconds = 0;
    double peakPerByte = 0;
};

bool RunPlistlib(const QString& inPath, PlistlibFigures& outFigures)
{
    QProcess python;
    python.start(BREVANTO_PYTHON, {"-c",
                                   "import os, plistlib, resource, sys, time\n"
                                   "def rss():\n"
                                   "    for line in open('/proc/self/status'):\n"
                                   "        if line.startswith('VmRSS:'): return int(line.split()[1])\n"
                                   "base = rss()\n"
                                   "t = time.perf_counter()\n"
                                   "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                                   "load = time.perf_counter() - t\n"
                                   "peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
                                   "assert len(d['ImportedRecipients']) == 768 * 100000\n"
                                   "t = time.perf_counter()\n"
                                   "plistlib.dumps(d)\n"
                                   "dump = time.perf_counter() - t\n"
                                   "print(load, dump, (peak - base) * 1024 / os.path.getsize(sys.argv[1]))\n",
                                   inPath});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        return false;
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        return false;
    outFigures = {figures[0].toDouble(), figures[1].toDouble(), figures[2].toDouble()};
    return true;
}

double SecondsOf(const std::function<void()>& inStep)
{
    const auto start = std::chrono::steady_clock::now();
    inStep();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The open in a process that did nothing else before: the bench runs itself with the document's
// path in this variable, and then has only the row below. A window is made and deleted first, as
// a program that is running has done, so the figure is the document's open and not the start's.
constexpr const char* kFreshOpenVariable = "BREVANTO_BENCH_OPEN_DOCUMENT";

void BM_DocumentOpenInAFreshProcess(benchmark::State& ioState)
{
    ScriptedPresenter presenter;
    const QString path = QString::fromLocal8Bit(std::getenv(kFreshOpenVariable));
    MailingBench::DeleteWindow(MailingBench::NewWindow());
    for (auto _ : ioState) {
        const auto start = std::chrono::steady_clock::now();
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        ioState.counters["open_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!window || window->mImported.Count() != kRecipients)
            ioState.SkipWithError("the document did not open whole");
        MailingBench::DeleteWindow(window);
    }
}

[[maybe_unused]] const bool kFreshOpenRegistered = [] {
    if (std::getenv(kFreshOpenVariable))
        benchmark::RegisterBenchmark("BM_DocumentOpenInAFreshProcess", BM_DocumentOpenInAFreshProcess)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

// The milliseconds of that open, run in a process of its own; 0 when it did not open the file.
double FreshProcessOpenMilliseconds(const QString& inPath)
{
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFreshOpenVariable, inPath);
    environment.insert(MailingBench::kSharedFolderVariable, MailingBench::UsePrivateFolders());
    bench.setProcessEnvironment(environment);
    bench.start(QCoreApplication::applicationFilePath(),
                {"--benchmark_filter=^BM_DocumentOpenInAFreshProcess/", "--benchmark_format=json"});
    if (!bench.waitForFinished(300000) || bench.exitCode() != 0)
        return 0;
    const QJsonArray rows = QJsonDocument::fromJson(bench.readAllStandardOutput()).object().value("benchmarks").toArray();
    return rows.size() == 1 && !rows[0].toObject().contains("error_message")
               ? rows[0].toObject().value("open_ms").toDouble()
               : 0;
}

// Save and open beside plistlib's dump and load of the same file, in one run, with the peak
// resident growth of opening per byte of the file for both. The open is taken right after the
// save in the same process, and again in a fresh process.
void BM_DocumentBesidePlistlib(benchmark::State& ioState)
{
    ScriptedPresenter presenter;
    const QString path = PrivatePath("Python.bvto");
    double saveSeconds = 0;
    double openSeconds = 0;
    double openPeakPerByte = 0;
    double freshOpenMilliseconds = 0;
    PlistlibFigures python;
    for (auto _ : ioState) {
        // The saved window goes before the open, which would otherwise find it showing the file.
        CBrevantoWindow* source = WindowWithRecipients();
        presenter.QueueSaveFile(path, false);
        saveSeconds = SecondsOf([&] { source->SaveAs(); });
        MailingBench::DeleteWindow(source);
        const double fileBytes = double(QFileInfo(path).size());
        MailingBench::ResetPeakRSS();
        const double before = MailingBench::StatusMegabytes("VmRSS:");
        CBrevantoWindow* window = nullptr;
        openSeconds = SecondsOf([&] { window = CBrevantoWindow::OpenDocumentFile(path); });
        openPeakPerByte = (MailingBench::PeakRSSMegabytes() - before) * 1024 * 1024 / fileBytes;
        if (!window || window->mImported.Count() != kRecipients)
            ioState.SkipWithError("the document did not open whole");
        MailingBench::DeleteWindow(window);
        freshOpenMilliseconds = FreshProcessOpenMilliseconds(path);
        if (freshOpenMilliseconds <= 0)
            ioState.SkipWithError("a fresh process did not open the document");
        if (!RunPlistlib(path, python))
            ioState.SkipWithError("plistlib did not read the document");
    }
    ioState.counters["save_ms"] = saveSeconds * 1000;
    ioState.counters["open_ms"] = openSeconds * 1000;
    ioState.counters["plistlib_dump_ms"] = python.dumpSeconds * 1000;
    ioState.counters["plistlib_load_ms"] = python.loadSeconds * 1000;
    ioState.counters["save_vs_plistlib"] = python.dumpSeconds > 0 ? saveSeconds / python.dumpSeconds : 0;
    ioState.counters["open_vs_plistlib"] = python.loadSeconds > 0 ? openSeconds / python.loadSeconds : 0;
    ioState.counters["fresh_open_ms"] = freshOpenMilliseconds;
    ioState.counters["fresh_open_vs_plistlib"] =
        python.loadSeconds > 0 ? freshOpenMilliseconds / 1000 / python.loadSeconds : 0;
    ioState.counters["open_peak_per_byte"] = openPeakPerByte;
    ioState.counters["plistlib_peak_per_byte"] = python.peakPerByte;
}

void BM_DocumentWithA100MBValueOpens(benchmark::State& ioState)
{
    LQtApplication::Instance();
    ScriptedPresenter presenter;
    const QString path = PrivatePath("Large.bvto");
    CFPropertyList::Dictionary document;
    document.insert("Subject", CFPropertyList("Large"));
    document.insert("Unknown", CFPropertyList(QByteArray(100 * 1000 * 1000, 'x')));
    const QByteArray bytes = CFPropertyListWriter::Write(CFPropertyList(document));
    WriteWholeFileAtomically(path.toStdString(), bytes.constData(), size_t(bytes.size()), WholeFileMode::CreateIfMissing);
    for (auto _ : ioState) {
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        ioState.PauseTiming();
        if (!window)
            ioState.SkipWithError("the document did not open");
        MailingBench::DeleteWindow(window);
        ioState.ResumeTiming();
    }
    ioState.counters["file_MB"] = double(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_DocumentSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentOpenAndApply)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentCompare)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DocumentBesidePlistlib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DocumentWithA100MBValueOpens)->Unit(benchmark::kMillisecond)->Iterations(2);
