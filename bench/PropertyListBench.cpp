#include "platform/PropertyList.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include <cstdlib>

// A binary property list of 100,000 short strings (2.7 MB), as a large tag or attribute list is:
// reading it into values beside the library's own parse of the same bytes.
namespace {

const QByteArray& longArrayList()
{
    static const QByteArray bytes = [] {
        QVariantList strings;
        strings.reserve(100'000);
        for (int i = 0; i < 100'000; ++i)
            strings.append(QStringLiteral("entry-%1").arg(i));
        return PropertyList::serialize(strings, PropertyList::Format::Binary).value_or(QByteArray());
    }();
    return bytes;
}

void BM_ReadLongArray(benchmark::State& state)
{
    const QByteArray& bytes = longArrayList();
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::parse(bytes)->toList().size());
}
BENCHMARK(BM_ReadLongArray)->Unit(benchmark::kMillisecond);

// The peer: libplist's parse alone, no values made.
void BM_LibplistParseLongArray(benchmark::State& state)
{
    const QByteArray& bytes = longArrayList();
    for (auto _ : state) {
        plist_t node = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &node);
        benchmark::DoNotOptimize(node);
        plist_free(node);
    }
}
BENCHMARK(BM_LibplistParseLongArray)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
