// The history of 100,000 entries: loading it into the list model, and one
// addition with the whole file written after it, each against the floor of
// the same bytes moved by plain buffered file I/O in the same run.
#include "MedianReporter.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/HistoryFile.h"
#include "app/HistoryList.h"

namespace fs = std::filesystem;

namespace {

constexpr int EntryCount = 100000;

class Files {
public:
    Files()
    {
        std::string pattern = (fs::temp_directory_path() / "quorbel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        HistoryEntries entries;
        for (int i = 0; i < EntryCount; ++i)
            entries.Append(HistoryEntryFor(FiveCharacters(i)));
        text_ = entries.Text();
        WriteHistoryFile(Source(), entries);
    }
    ~Files()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Source() const { return folder_ + "/history.txt"; }
    std::string Target() const { return folder_ + "/written.txt"; }
    const std::string& Text() const { return text_; }

private:
    static std::string FiveCharacters(int n)
    {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string id;
        for (int i = 0; i < 5; ++i, n /= 62)
            id += digits[n % 62];
        return id;
    }

    std::string folder_;
    std::string text_;
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// As at start-up: the list is empty before the load. Emptying it again is not timed.
void LoadIntoList(benchmark::State& state)
{
    HistoryList list;
    for (auto _ : state) {
        list.ReplaceAll(ReadHistoryFile(TheFiles().Source()));
        benchmark::DoNotOptimize(list.rowCount());
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
}

// The first addition after the load, which also finds the loaded text without
// room to grow. Loading it again is not timed.
void AppendAndWrite(benchmark::State& state)
{
    HistoryList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.ReplaceAll(ReadHistoryFile(TheFiles().Source()));
        state.ResumeTiming();
        list.Append(HistoryEntryFor("zZ9y8"));
        WriteHistoryFile(TheFiles().Target(), list.Entries());
    }
}

void PlainRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(TheFiles().Source(), std::ios::binary);
        std::string bytes(static_cast<std::size_t>(fs::file_size(TheFiles().Source())), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}

void PlainWrite(benchmark::State& state)
{
    for (auto _ : state) {
        std::ofstream out(TheFiles().Target(), std::ios::binary | std::ios::trunc);
        out.write(TheFiles().Text().data(), static_cast<std::streamsize>(TheFiles().Text().size()));
    }
}

void Configure(benchmark::internal::Benchmark* bench)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly(true);
}

BENCHMARK(LoadIntoList)->Apply(Configure);
BENCHMARK(PlainRead)->Apply(Configure);
BENCHMARK(AppendAndWrite)->Apply(Configure);
BENCHMARK(PlainWrite)->Apply(Configure);

void PrintRatio(const MedianReporter& reporter, const char* label, const char* measured, const char* floor)
{
    const auto time = reporter.medians.find(measured);
    const auto base = reporter.medians.find(floor);
    if (time == reporter.medians.end() || base == reporter.medians.end())
        return; // left out by --benchmark_filter
    std::printf("%-46s %8.3f ms / %8.3f ms = %5.2fx (goal <= 3x)\n", label, time->second, base->second,
                time->second / base->second);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("history of %d entries, %zu bytes\n", EntryCount, TheFiles().Text().size());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmedians:\n");
    PrintRatio(reporter, "load into the list / plain buffered read", "LoadIntoList", "PlainRead");
    PrintRatio(reporter, "append + write / plain buffered write", "AppendAndWrite", "PlainWrite");
    benchmark::Shutdown();
    return 0;
}
