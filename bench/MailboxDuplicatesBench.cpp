// One mailbox found in many forms over 100,000 rows: "Eliminate Duplicates" (each row asked for
// before it is appended) and Find Duplicates on a mailing window's list, with every domain in
// ASCII, with every tenth one written in its own letters (a list kept from older mailings, the
// address book), and with every one so. Time per row should stay near the ASCII list's: each
// address's mailbox is made once, and an ASCII address makes none.
#include "MailingBenchSupport.h"

#include "ImportedRecipients.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRows = 100000;

// Row inRow's address: every fifth repeats an earlier person (in the other form of its domain
// when the row's domain is written in its own letters).
std::string AddressOf(int inRow, int inShape)
{
    const int person = inRow % 5 == 4 ? inRow / 2 : inRow;
    const bool own = inShape == 2 || (inShape == 1 && inRow % 10 == 0);
    if (!own)
        return "person" + std::to_string(person) + (inShape == 0 ? "@example.com" : "@xn--mller-kva.example");
    return "Person" + std::to_string(person) + "@M\xC3\x9CLLER.example";
}

void BM_EliminateDuplicatesRows(benchmark::State& ioState)
{
    const int shape = int(ioState.range(0));
    SInt32 kept = 0;
    for (auto _ : ioState) {
        ImportedRecipients list;
        list.Reserve(kRows);
        for (int row = 0; row < kRows; ++row) {
            const Person person("Ann", "Lee", AddressOf(row, shape).c_str());
            if (!list.ContainsAddress(person))
                list.Append(person);
        }
        kept = list.Count();
    }
    ioState.counters["kept"] = kept;
    ioState.counters["rows/s"] = benchmark::Counter(double(kRows) * double(ioState.iterations()), benchmark::Counter::kIsRate);
}

void BM_FindDuplicates(benchmark::State& ioState)
{
    const int shape = int(ioState.range(0));
    CBrevantoWindow* window = MailingBench::NewDrawnWindow();
    window->SelectRecipientsTab(2);
    window->mRecipientsTab = 2;
    window->mImported.Reserve(kRows);
    for (int row = 0; row < kRows; ++row)
        window->mImported.Append(Person("Ann", "Lee", AddressOf(row, shape).c_str()));
    window->ShowImportedRecipients();
    size_t found = 0;
    for (auto _ : ioState)
        found = window->CheckDuplicateAddresses().size();
    ioState.counters["duplicates"] = double(found);
    MailingBench::DeleteWindow(window);
}

} // namespace

// 0: every domain in ASCII; 1: every tenth in its own letters; 2: every one so.
BENCHMARK(BM_EliminateDuplicatesRows)->ArgName("shape")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindDuplicates)->ArgName("shape")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
