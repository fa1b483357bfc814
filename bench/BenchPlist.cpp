// Property-list write and read of a mailing document holding 10,000 imported recipients, each a
// dictionary of First, Last and Email, kept as strings (arg 0) or as data (arg 1). Figures in ms.
// And the reading of one 64 MB data value (its base64 as written, in lines) beside Qt's decoder
// given the same text, in bytes of text per second.
#include "CFPropertyList.h"
#include "CFPropertyListReader.h"
#include "CFPropertyListWriter.h"

#include <benchmark/benchmark.h>

namespace {

// With asData, every field holds its UTF-8 bytes instead of the string, so arg 1 exercises data
// values. Reserving 10,000 slots up front stops the array from growing during the build.
CFPropertyList RecipientDocument(bool asData)
{
    CFPropertyList::Array recipients;
    recipients.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // Names carry letters beyond ASCII, so string values are not plain ASCII.
        const QString first = QStringLiteral("Zoë%1").arg(i);
        const QString last = QStringLiteral("García-Øster %1").arg(i * 7);
        const QString email = QStringLiteral("recipient.%1@example.com").arg(i);
        CFPropertyList::Dictionary person;
        person.insert(QStringLiteral("First"), asData ? CFPropertyList(first.toUtf8()) : CFPropertyList(first));
        person.insert(QStringLiteral("Last"), asData ? CFPropertyList(last.toUtf8()) : CFPropertyList(last));
        person.insert(QStringLiteral("Email"), asData ? CFPropertyList(email.toUtf8()) : CFPropertyList(email));
        recipients.append(person);
    }
    CFPropertyList::Dictionary document;
    document.insert(QStringLiteral("Recipients"), recipients);
    document.insert(QStringLiteral("Subject"), QStringLiteral("Spring newsletter"));
    return document;
}

void BM_PlistWriteRecipients(benchmark::State& state)
{
    const CFPropertyList document = RecipientDocument(state.range(0) != 0);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray written = CFPropertyListWriter::Write(document);
        bytes = written.size();
        benchmark::DoNotOptimize(written.constData());
    }
    // Reports the size of the last written document as a plain counter.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PlistWriteRecipients)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlistReadRecipients(benchmark::State& state)
{
    // The document is written once outside the loop, so only reading is timed.
    const QByteArray written = CFPropertyListWriter::Write(RecipientDocument(state.range(0) != 0));
    for (auto _ : state) {
        const CFPropertyList document = CFPropertyListReader::Read(written);
        // Checking the count on every pass marks a failed read as an error, so the bad timing is
        // not recorded as a result.
        if (document.Value(QStringLiteral("Recipients")).Count() != 10000)
            state.SkipWithError("the document did not read back");
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_PlistReadRecipients)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

QByteArray DataDocument()
{
    // The buffer starts uninitialised and the loop fills every byte from its own index, so each
    // run writes the same value.
    QByteArray value(64 << 20, Qt::Uninitialized);
    for (qsizetype at = 0; at < value.size(); ++at)
        value[at] = char((at * 2654435761u) >> 13);
    return CFPropertyListWriter::Write(CFPropertyList(value));
}

void BM_PlistReadData(benchmark::State& state)
{
    const QByteArray written = DataDocument();
    for (auto _ : state) {
        const CFPropertyList document = CFPropertyListReader::Read(written);
        if (document.ToData().size() != 64 << 20)
            state.SkipWithError("the value did not read back");
        benchmark::DoNotOptimize(document);
    }
    // Counts the whole written document, tags and line breaks included, rather than the 64 MiB
    // value.
    state.SetBytesProcessed(state.iterations() * written.size());
}
BENCHMARK(BM_PlistReadData)->Unit(benchmark::kMillisecond);

void BM_PlistDataBesideQtBase64(benchmark::State& state)
{
    const QByteArray written = DataDocument();
    // Takes the text between the first "<data>" and the following "</data>"; the +6 skips the six
    // characters of the opening tag. The text is passed on as written, line breaks included.
    const qsizetype open = written.indexOf("<data>") + 6;
    const QByteArray text = written.sliced(open, written.indexOf("</data>") - open);
    for (auto _ : state) {
        const QByteArray decoded = QByteArray::fromBase64(text);
        if (decoded.size() != 64 << 20)
            state.SkipWithError("Qt did not decode the value");
        benchmark::DoNotOptimize(decoded.constData());
    }
    // Uses the same byte count as BM_PlistReadData, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * written.size());
}
BENCHMARK(BM_PlistDataBesideQtBase64)->Unit(benchmark::kMillisecond);

} // namespace
