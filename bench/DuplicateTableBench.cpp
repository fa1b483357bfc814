// The imported recipients' duplicate tables when one address is listed many times (a family's
// or an office's shared address, a list pasted twice): rows appended after the table exists, as
// an import with "Eliminate Duplicates" off does once anybody was looked up, and people of one
// address under other names, as vCards are taken in (each asked for first). Time per row should
// stay the same from 10,000 rows to 40,000; with distinct addresses beside, for comparison.
#include "ImportedRecipients.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 0: one address for every row, same names; 1: one address under other names (asked first, as
// the vCard import asks); 2: every row its own address.
void BM_DuplicateTableRows(benchmark::State& ioState)
{
    const int rows = int(ioState.range(0));
    const int shape = int(ioState.range(1));
    for (auto _ : ioState) {
        ImportedRecipients list;
        list.ContainsAddress(Person("", "", "start@example.com")); // the table exists from here on
        for (int row = 0; row < rows; ++row) {
            const std::string number = std::to_string(row);
            const std::string name = shape == 0 ? "Ann" : "Ann" + number;
            const std::string email = shape == 2 ? "person" + number + "@example.com" : "family@example.com";
            const Person person(name.c_str(), "Lee", email.c_str());
            if (shape == 1 && list.Contains(person))
                continue;
            list.Append(person);
        }
        benchmark::DoNotOptimize(list.Count());
    }
    ioState.counters["rows/s"] =
        benchmark::Counter(double(rows) * double(ioState.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_DuplicateTableRows)
    ->ArgsProduct({{10000, 40000}, {0, 1, 2}})
    ->ArgNames({"rows", "shape"})
    ->Unit(benchmark::kMillisecond);
