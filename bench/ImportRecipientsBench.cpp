// A recipients file of 100,000 rows (a header row, six columns, quoted fields holding commas
// and doubled quotes) imported through the importer thread into a mailing window already drawn
// on the screen, list refresh included: wall time, rows per second and the growth of the
// process's peak resident size per byte of the file, with "Eliminate Duplicates" off and on; and
// Python's csv module reading the same file; the same rows written in Windows-1251 with every
// name beyond ASCII, beside Python decoding and splitting them. With BREVANTO_BENCH_LARGE_IMPORT=1 in the environment, also a list of 256 MB of the
// same rows (it takes a few gigabytes): its peak resident growth per byte of the file.
// Two people with a long note (1 MB, then 5 MB, of words, commas and an address) imported, and
// checked as `brevanto --import` checks a file: the 5 MB note's time against five times the
// 1 MB note's, which is 1 when the cost follows the file's size.
#include "MailingBenchSupport.h"

#include "CFileImporterThread.h"
#include "RecipientTextParser.h"
#include "RecipientTextReader.h"

#include "Preferences.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kRows = 100000;

// A header row and rows until the file holds inRows of them or inBytes, whichever comes first.
QString WriteRecipientsFile(const QString& inName, int inRows, qint64 inBytes)
{
    const QString file = MailingBench::UsePrivateFolders() + "/" + inName;
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        // Counted here: asking the file its size would ask the system once a row.
        qint64 written = out.write("!!First Name,Last Name,Email Address,Company,City,Note\r\n");
        for (int row = 0; row < inRows && written < inBytes; ++row) {
            written += out.write(QStringLiteral("Ann%1,\"Lee, %1\",person%1@example.com,\"Acme \"\"Tools\"\", Inc.\",Springfield,"
                                                "\"line one, line two %1\"\r\n")
                                     .arg(row)
                                     .toUtf8());
        }
    }
    return file;
}

QString RecipientsFile()
{
    static const QString path = WriteRecipientsFile("recipients.csv", kRows, std::numeric_limits<qint64>::max());
    return path;
}

void BM_ImportRecipients(benchmark::State& ioState)
{
    const bool eliminateDuplicates = ioState.range(0) != 0;
    const QString path = RecipientsFile();
    ScriptedPresenter presenter;
    presenter.SetFailureHandler([&ioState](const QString& inMessage) { ioState.SkipWithError(qPrintable(inMessage)); });
    SetPreference(eliminateDuplicates ? "true" : "false", CString256("Eliminate Duplicates"));
    double peakGrowth = 0;
    for (auto _ : ioState) {
        ioState.PauseTiming();
        CBrevantoWindow* window = MailingBench::NewDrawnWindow();
        MailingBench::ResetPeakRSS();
        const double before = MailingBench::StatusMegabytes("VmRSS:");
        ioState.ResumeTiming();
        window->StartFileImport(path, false, true);
        if (!MailingBench::WaitForThreads() || window->mImported.Count() != kRows)
            ioState.SkipWithError("the import did not finish whole");
        ioState.PauseTiming();
        peakGrowth = std::max(peakGrowth, MailingBench::PeakRSSMegabytes() - before);
        MailingBench::DeleteWindow(window);
        ioState.ResumeTiming();
    }
    ioState.counters["rows/s"] = benchmark::Counter(double(kRows) * double(ioState.iterations()),
                                                    benchmark::Counter::kIsRate);
    ioState.counters["peak_growth_MB"] = peakGrowth;
    ioState.counters["peak_growth_per_input_byte"] = peakGrowth * 1024 * 1024 / double(QFileInfo(path).size());
}

// The same file read by the import's parser alone (survey and walk, every person made), without
// a window: how much of an import is reading the file.
void BM_ParseRecipients(benchmark::State& ioState)
{
    const QString path = RecipientsFile();
    for (auto _ : ioState) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        RecipientTextReader reader(file);
        RecipientTextParser parser;
        qint64 people = 0;
        const auto surveyed = std::chrono::steady_clock::now();
        if (!parser.Survey(reader))
            ioState.SkipWithError("the survey failed");
        const double survey = std::chrono::duration<double>(std::chrono::steady_clock::now() - surveyed).count();
        parser.Walk(reader, [&people](RecipientTextParser::LineOutcome& ioOutcome) {
            people += qint64(ioOutcome.people.size());
            return true;
        });
        if (people != kRows)
            ioState.SkipWithError("the walk did not give every person");
        ioState.counters["survey_ms"] = survey * 1000;
    }
}

// Python's csv module reading a file in the encoding given into a list of rows (its time measured inside Python),
// with its peak resident growth per byte of the file.
void PythonCsvReads(benchmark::State& ioState, const QString& inPath, const QString& inEncoding)
{
    const QString path = inPath;
    QList<QByteArray> figures;
    for (auto _ : ioState) {
        QProcess python;
        python.start(BREVANTO_PYTHON, {"-c",
                                       "import csv, os, resource, sys, time\n"
                                       "def rss():\n"
                                       "    for line in open('/proc/self/status'):\n"
                                       "        if line.startswith('VmRSS:'): return int(line.split()[1])\n"
                                       "base = rss()\n"
                                       "t = time.perf_counter()\n"
                                       "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                                       "    rows = list(csv.reader(f))\n"
                                       "seconds = time.perf_counter() - t\n"
                                       "peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
                                       "print(seconds, (peak - base) * 1024 / os.path.getsize(sys.argv[1]), len(rows))\n",
                                       path, inEncoding});
        if (!python.waitForFinished(300000) || python.exitCode() != 0) {
            ioState.SkipWithError("Python's csv did not read the file");
            break;
        }
        figures = python.readAllStandardOutput().trimmed().split(' ');
    }
    if (figures.size() == 3) {
        ioState.counters["csv_ms"] = figures[0].toDouble() * 1000;
        ioState.counters["csv_peak_growth_per_input_byte"] = figures[1].toDouble();
    }
}

void BM_ImportRecipientsPythonCsv(benchmark::State& ioState)
{
    PythonCsvReads(ioState, RecipientsFile(), QStringLiteral("utf-8"));
}

// The same rows as a Russian spreadsheet saves them, in Windows-1251, every name beyond ASCII:
// the import finds the encoding and reads each name by it. Beside it, Python decoding and
// splitting the same file with the encoding given.
QString LegacyRecipientsFile()
{
    static const QString path = [] {
        const QString file = MailingBench::UsePrivateFolders() + "/recipients-1251.csv";
        QFile out(file);
        QStringEncoder encoder("windows-1251");
        if (out.open(QIODevice::WriteOnly)) {
            out.write("!!First Name,Last Name,Email Address,Company,City,Note\r\n");
            for (int row = 0; row < kRows; ++row) {
                const QString line = QStringLiteral("Наталья%1,\"Соколова, %1\",person%1@example.com,\"ООО \"\"Ромашка\"\"\","
                                                    "Москва,\"строка первая, вторая %1\"\r\n")
                                         .arg(row);
                out.write(encoder.encode(line));
            }
        }
        return file;
    }();
    return path;
}

void BM_ImportLegacyRecipients(benchmark::State& ioState)
{
    const QString path = LegacyRecipientsFile();
    ScriptedPresenter presenter;
    SetPreference("false", CString256("Eliminate Duplicates"));
    for (auto _ : ioState) {
        ioState.PauseTiming();
        CBrevantoWindow* window = MailingBench::NewDrawnWindow();
        presenter.QueueSheet(kSheetOKCommand); // the note naming the encoding the names were read in
        ioState.ResumeTiming();
        window->StartFileImport(path, false, true);
        if (!MailingBench::WaitForThreads() || window->mImported.Count() != kRows)
            ioState.SkipWithError("the import did not finish whole");
        ioState.PauseTiming();
        MailingBench::DeleteWindow(window);
        ioState.ResumeTiming();
    }
}

void BM_ImportLegacyRecipientsPythonCsv(benchmark::State& ioState)
{
    PythonCsvReads(ioState, LegacyRecipientsFile(), QStringLiteral("cp1251"));
}

// Two people, the first with a note of about inMegabytes of words and commas that begins with
// an address (so the note is read as a field that may hold addresses).
QString WriteLongNoteFile(int inMegabytes)
{
    const QString file = MailingBench::UsePrivateFolders() + QStringLiteral("/note%1.csv").arg(inMegabytes);
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write("Name,Email,Note\r\nAnn Lee,ann@example.org,\"see bo@example.org, ");
        const QByteArray words = "call her back, then ask, ";
        for (qint64 written = 0; written < qint64(inMegabytes) << 20; written += words.size())
            out.write(words);
        out.write("end\"\r\nBo Ng,bo@example.org,short\r\n");
    }
    return file;
}

// Seconds of the import of a file into a new window, with its people counted.
double ImportSeconds(const QString& inPath, int& outPeople)
{
    CBrevantoWindow* window = MailingBench::NewDrawnWindow();
    const auto start = std::chrono::steady_clock::now();
    window->StartFileImport(inPath, false, true);
    MailingBench::WaitForThreads();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outPeople = window->mImported.Count();
    MailingBench::DeleteWindow(window);
    return seconds;
}

double CheckSeconds(const QString& inPath)
{
    const auto start = std::chrono::steady_clock::now();
    const std::optional<ImportMessage> refusal = CFileImporterThread::TextFileRefusal(inPath);
    benchmark::DoNotOptimize(refusal);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportLongNote(benchmark::State& ioState)
{
    const QString one = WriteLongNoteFile(1);
    const QString five = WriteLongNoteFile(5);
    ScriptedPresenter presenter;
    SetPreference("false", CString256("Eliminate Duplicates"));
    double importOne = 0, importFive = 0, checkOne = 0, checkFive = 0;
    int people = 0;
    for (auto _ : ioState) {
        importOne = ImportSeconds(one, people);
        importFive = ImportSeconds(five, people);
        checkOne = CheckSeconds(one);
        checkFive = CheckSeconds(five);
    }
    if (people != 2)
        ioState.SkipWithError("the 5 MB note's file did not give its two people");
    ioState.counters["import_1MB_ms"] = importOne * 1000;
    ioState.counters["import_5MB_ms"] = importFive * 1000;
    ioState.counters["import_5MB_per_5x1MB"] = importFive / (5 * importOne);
    ioState.counters["check_1MB_ms"] = checkOne * 1000;
    ioState.counters["check_5MB_ms"] = checkFive * 1000;
    ioState.counters["check_5MB_per_5x1MB"] = checkFive / (5 * checkOne);
    QFile::remove(one);
    QFile::remove(five);
}

// The 256 MB list: the file's recipients are kept, so its memory is theirs.
void BM_ImportLargeList(benchmark::State& ioState)
{
    const QString path = WriteRecipientsFile("large.csv", std::numeric_limits<int>::max(), qint64(256) << 20);
    ScriptedPresenter presenter;
    SetPreference("false", CString256("Eliminate Duplicates"));
    double peakGrowth = 0;
    int recipients = 0;
    for (auto _ : ioState) {
        CBrevantoWindow* window = MailingBench::NewDrawnWindow();
        MailingBench::ResetPeakRSS();
        const double before = MailingBench::StatusMegabytes("VmRSS:");
        window->StartFileImport(path, false, true);
        if (!MailingBench::WaitForThreads())
            ioState.SkipWithError("the import did not finish");
        peakGrowth = MailingBench::PeakRSSMegabytes() - before;
        recipients = window->mImported.Count();
        MailingBench::DeleteWindow(window);
    }
    ioState.counters["recipients"] = recipients;
    ioState.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
    ioState.counters["peak_growth_MB"] = peakGrowth;
    ioState.counters["peak_growth_per_input_byte"] = peakGrowth * 1024 * 1024 / double(QFileInfo(path).size());
    QFile::remove(path);
}

const bool kLargeImportRegistered = [] {
    if (qgetenv("BREVANTO_BENCH_LARGE_IMPORT") == "1")
        benchmark::RegisterBenchmark("BM_ImportLargeList", BM_ImportLargeList)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    return true;
}();

} // namespace

BENCHMARK(BM_ImportRecipients)
    ->ArgName("eliminateDuplicates")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ParseRecipients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportRecipientsPythonCsv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportLegacyRecipients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportLegacyRecipientsPythonCsv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportLongNote)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
