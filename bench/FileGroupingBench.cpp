// Grouping 100,000 items into sections by date, kind, size and tags.
#include "model/files/FileGrouping.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int itemCount = 100'000;

// Items as a large folder holds them: dates over three years, a mix of kinds, sizes and tags.
const QList<FileItemPtr>& items()
{
    static const QList<FileItemPtr> list = [] {
        const std::vector<UniformType> types {UniformType::plainText(), UniformType::jpeg(),
            UniformType::png(), UniformType::pdf(), UniformType::mp3(), UniformType::mpeg4Movie(),
            UniformType::zip(), UniformType::sourceCode(), UniformType::json(), UniformType::data(),
            *UniformType::fromExtension(QStringLiteral("blend")),
            *UniformType::fromExtension(QStringLiteral("psd"))};
        const QStringList tags {QStringLiteral("Red\n6"), QStringLiteral("Project"), QStringLiteral("Blau"),
            QStringLiteral("Work\n3")};
        std::mt19937_64 random(42);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<FileItemPtr> built;
        built.reserve(itemCount);
        for (int i = 0; i < itemCount; ++i) {
            auto item
                = std::make_shared<FileItem>(QUrl::fromLocalFile(QStringLiteral("/bench/file%1").arg(i)));
            const UniformType& type = types[random() % types.size()];
            item->contentType = type;
            item->fileType = type.localizedDescription();
            item->isDirectory = i % 50 == 0;
            item->setFileSize(qint64(random() % 3'000'000'000ULL) - 1000);
            const qint64 age = qint64(random() % (3ULL * 365 * 24 * 3600 * 1000));
            item->contentModificationDate = QDateTime::fromMSecsSinceEpoch(now - age);
            if (i % 3 == 0)
                item->setTags({tags[i % tags.size()]});
            built.append(item);
        }
        return built;
    }();
    return list;
}

void Group(benchmark::State& state, FileGroupType grouping)
{
    items();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        const QList<FileGroup> groups = groupFileItems(items(), grouping, true, false, false, now);
        benchmark::DoNotOptimize(groups.data());
        state.counters["groups"] = double(groups.size());
    }
}

void GroupByDate(benchmark::State& state)
{
    Group(state, FileGroupType::DateModified);
}
void GroupByKind(benchmark::State& state)
{
    Group(state, FileGroupType::Kind);
}
void GroupBySize(benchmark::State& state)
{
    Group(state, FileGroupType::Size);
}
void GroupByTags(benchmark::State& state)
{
    Group(state, FileGroupType::Tags);
}

BENCHMARK(GroupByDate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupByKind)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupBySize)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(GroupByTags)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
