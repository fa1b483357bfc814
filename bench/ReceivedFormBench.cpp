// A received mailing document of many recipients (2,000, 20,000 and 100,000, each person's
// address on a line of the form's list of recipients): the time from opening it to its form on
// the screen, the peak resident size meanwhile, and the longest the main thread went without
// answering (a 10 ms timer's longest wait), beside the plain open of the same document saved by
// the user (marked, no form). Each open runs in a process of its own (the bench runs itself with
// the document's path), offscreen, with the real dialogs, in the benchmarks' private folders.
#include "MailingBenchSupport.h"

#include "AlertBox.h"
#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"
#include "MailingDocumentFile.h"
#include "PreferenceGetters.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kOpenVariable = "BREVANTO_BENCH_RECEIVED_FORM_DOCUMENT";

// The user's own mailing of inCount people, saved (marked) in the private folder as Own.bvto; and
// the same bytes without the mark as "Offer SendOnOpen.bvto", as another program would write it:
// opened, it shows its form at once. Both paths.
std::pair<QString, QString> WriteDocuments(int inCount)
{
    const QString folder = MailingBench::UsePrivateFolders();
    SetPreference("true", CString256(kSaveImportedKey));
    ScriptedPresenter presenter;
    CBrevantoWindow* window = MailingBench::NewWindow();
    for (int index = 0; index < inCount; ++index) {
        const std::string number = std::to_string(index);
        window->mImported.Append(Person(("First" + number).c_str(), ("Last" + number).c_str(),
                                        ("person" + number + "@example.org").c_str()));
    }
    window->mImportSendFlags = std::vector<bool>(size_t(inCount), true);
    window->mABSendFlags = std::vector<bool>(size_t(inCount), false);
    const QString own = folder + QStringLiteral("/Own.bvto");
    presenter.QueueSaveFile(own, true);
    window->SaveAs();
    MailingBench::DeleteWindow(window);

    CFPropertyList document;
    QString reason;
    if (!ReadDocumentDictionary(own, &document, &reason))
        return {};
    CFPropertyList::Dictionary entries = document.ToDictionary();
    entries.remove(QStringLiteral("OwnerMark"));
    const QString received = folder + QStringLiteral("/Offer SendOnOpen.bvto");
    QFile file(received);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(CFPropertyListWriter::Write(CFPropertyList(entries)));
    return {own, received};
}

// The open of the document named in kOpenVariable, in this process: until its form is up (a
// received document) or its window is drawn (the user's own).
void BM_OpenInAProcessOfItsOwn(benchmark::State& ioState)
{
    const QString path = QString::fromLocal8Bit(std::getenv(kOpenVariable));
    MailingBench::DeleteWindow(MailingBench::NewDrawnWindow());
    for (auto _ : ioState) {
        MailingBench::ResetPeakRSS();
        QElapsedTimer since;
        since.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, since.elapsed() - lastTick);
            lastTick = since.elapsed();
        });
        ticks.start();
        CBrevantoWindow* window = CBrevantoWindow::OpenDocumentFile(path);
        if (!window) {
            ioState.SkipWithError("the document did not open");
            return;
        }
        const bool received = !window->IsOwnDocument();
        const auto formUp = [&] {
            const AlertBox* box = window->GetMainWindow() ? window->GetMainWindow()->findChild<AlertBox*>() : nullptr;
            return box && box->isVisible();
        };
        for (int pass = 0; received ? !formUp() && since.elapsed() < 600000 : pass < 3; ++pass)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        longest = std::max(longest, since.elapsed() - lastTick);
        // Told on a line of its own, then gone: the window's closing is not the figure (and would
        // ask about the form).
        const QJsonObject figures{{"open_s", double(since.elapsed()) / 1000.0},
                                  {"peak_MB", MailingBench::PeakRSSMegabytes()},
                                  {"longest_stall_ms", double(longest)},
                                  {"form", received && formUp() ? 1 : 0}};
        std::printf("FIGURES %s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        std::_Exit(0);
    }
}

[[maybe_unused]] const bool kOpenRegistered = [] {
    if (std::getenv(kOpenVariable))
        benchmark::RegisterBenchmark("BM_OpenInAProcessOfItsOwn", BM_OpenInAProcessOfItsOwn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

// The figures of one open in a process of its own; empty when it gave none.
QJsonObject OpenInAProcessOfItsOwn(const QString& inPath)
{
    QProcess bench;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kOpenVariable, inPath);
    environment.insert(MailingBench::kSharedFolderVariable, MailingBench::UsePrivateFolders());
    bench.setProcessEnvironment(environment);
    bench.start(QCoreApplication::applicationFilePath(), {"--benchmark_filter=^BM_OpenInAProcessOfItsOwn"});
    if (!bench.waitForFinished(900000))
        return {};
    for (const QByteArray& line : bench.readAllStandardOutput().split('\n'))
        if (line.startsWith("FIGURES "))
            return QJsonDocument::fromJson(line.mid(8)).object();
    return {};
}

void BM_ReceivedFormBesidePlainOpen(benchmark::State& ioState)
{
    const int count = int(ioState.range(0));
    for (auto _ : ioState) {
        const auto [own, received] = WriteDocuments(count);
        if (own.isEmpty()) {
            ioState.SkipWithError("the documents could not be written");
            return;
        }
        const QJsonObject plain = OpenInAProcessOfItsOwn(own);
        const QJsonObject form = OpenInAProcessOfItsOwn(received);
        if (plain.isEmpty() || form.isEmpty() || form.value("form").toDouble() != 1) {
            ioState.SkipWithError("an open gave no figures, or no form came up");
            return;
        }
        for (const char* figure : {"open_s", "peak_MB", "longest_stall_ms"}) {
            ioState.counters[std::string("plain_") + figure] = plain.value(figure).toDouble();
            ioState.counters[std::string("form_") + figure] = form.value(figure).toDouble();
        }
        ioState.counters["form_over_plain_s"] = form.value("open_s").toDouble() / plain.value("open_s").toDouble();
        ioState.counters["form_over_plain_MB"] = form.value("peak_MB").toDouble() / plain.value("peak_MB").toDouble();
        ioState.counters["file_MB"] = double(QFileInfo(received).size()) / 1e6;
    }
}

} // namespace

BENCHMARK(BM_ReceivedFormBesidePlainOpen)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);
