// quorbel-server under load: 8 clients post a 300 KB JPEG upload after upload
// for 10 seconds, each on a new loopback connection as the client does. Uploads
// per second and the p50 and p99 latency, for the service (JPEG check, synced
// file, committed row) and, in the same run, for the floor: a bare HTTP server
// of the same library that reads the same request and answers 200. Both are
// driven by the same client code. The goal: the service reaches at least half
// the floor's rate. The thumbnails are made after the replies: the service's
// figures also say how many were still to be made when the load ended and how
// long the service took to make them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "QuorbelServer.h"
#include "Thumbnail.h"
#include "capture/JpegCodec.h"
#include "globals/Globals.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Clients = 8;
constexpr auto LoadTime = std::chrono::seconds(10);
// Bounds each client's loop whatever the clock does.
constexpr int MostUploadsPerClient = 200'000;
constexpr std::size_t PictureBytes = 300 * 1024;

// A picture as the client sends one added from a file: 1024 x 768, smooth
// shapes with grain, the grain raised until the JPEG is about 300 KB.
std::string PictureOfAbout300KB()
{
    for (int grain = 8;; grain += 2) {
        std::mt19937 random(7);
        RgbImage image;
        image.width = 1024;
        image.height = 768;
        image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int noise = static_cast<int>(random() % (2 * grain + 1)) - grain;
                std::uint8_t* pixel = image.Row(y) + x * 3;
                pixel[0] = static_cast<std::uint8_t>(std::clamp(128 + int(100 * std::sin(x / 40.0)) + noise, 0, 255));
                pixel[1] = static_cast<std::uint8_t>(std::clamp(128 + int(100 * std::cos(y / 30.0)) + noise, 0, 255));
                pixel[2] = static_cast<std::uint8_t>(std::clamp((x + y) / 8 + noise, 0, 255));
            }
        }
        std::string jpeg = EncodeJpeg(image, false);
        if (jpeg.size() >= PictureBytes)
            return jpeg;
    }
}

struct LoadResult {
    double uploadsPerSecond = 0;
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    int failed = 0;
};

std::size_t FilesIn(const std::string& folder)
{
    std::error_code error;
    const auto entries = fs::directory_iterator(folder, error);
    return error ? 0 : static_cast<std::size_t>(std::distance(fs::begin(entries), fs::end(entries)));
}

double Percentile(std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()))];
}

// `succeeded` tells a good reply from a bad one.
LoadResult RunLoad(int port, const std::string& jpeg, bool (*succeeded)(const httplib::Result&))
{
    const std::string message = BuildCommandMessage("/home/user/Pictures/load.jpg", "PIC");
    std::mutex lock;
    std::vector<double> latencies;
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    const auto end = start + LoadTime;
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c) {
        clients.emplace_back([&] {
            std::vector<double> mine;
            for (int i = 0; i < MostUploadsPerClient && Clock::now() < end; ++i) {
                httplib::Client client("127.0.0.1", port);
                client.set_connection_timeout(10);
                client.set_read_timeout(30);
                const auto sent = Clock::now();
                const auto result = client.Post(
                    "/quorbel-api.php",
                    httplib::MultipartFormDataItems{{"XML", message, "", ""},
                                                    {"image", jpeg, "/home/user/Pictures/load.jpg", "image/jpeg"}});
                if (!succeeded(result)) {
                    ++failed;
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
            std::lock_guard guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    return {latencies.size() / seconds, Percentile(latencies, 0.50), Percentile(latencies, 0.99), failed.load()};
}

bool StoredReply(const httplib::Result& result)
{
    return result && result->status == 200 && GetNodeVal("RES", result->body) == "1";
}

bool AnyOkReply(const httplib::Result& result) { return result && result->status == 200; }

const std::string& Picture()
{
    static const std::string jpeg = PictureOfAbout300KB();
    return jpeg;
}

LoadResult floorResult;

void Report(benchmark::State& state, const LoadResult& result)
{
    state.counters["uploads_per_s"] = result.uploadsPerSecond;
    state.counters["p50_ms"] = result.p50Milliseconds;
    state.counters["p99_ms"] = result.p99Milliseconds;
    state.counters["failed"] = result.failed;
    state.counters["picture_KB"] = Picture().size() / 1024.0;
}

void BM_FloorBareHttpServer(benchmark::State& state)
{
    httplib::Server bare;
    bare.Post("/quorbel-api.php", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::to_string(request.files.size()), "text/plain");
    });
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&bare] { bare.listen_after_bind(); });
    while (!bare.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state)
        floorResult = RunLoad(port, Picture(), AnyOkReply);
    bare.stop();
    serving.join();
    Report(state, floorResult);
}

void BM_QuorbelServer(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "quorbel-bench-server-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    LoadResult result;
    {
        ServerOptions options;
        options.listenPort = 0;
        options.dataFolder = pattern;
        // The access log is left out of the measurement: 8 clients' lines on the terminal.
        QuorbelServer server(options, [](const std::string&) {});
        std::thread serving([&server] { server.Run(); });
        for (auto _ : state)
            result = RunLoad(server.Port(), Picture(), StoredReply);
        const auto loadEnded = Clock::now();
        state.counters["thumbnails_behind"] =
            static_cast<double>(FilesIn(pattern + "/pictures")) - static_cast<double>(FilesIn(pattern + "/thumbnails"));
        const bool caughtUp = server.AwaitThumbnails(std::chrono::minutes(3));
        state.counters["thumbnails_caught_up_s"] =
            caughtUp ? std::chrono::duration<double>(Clock::now() - loadEnded).count() : -1.0;
        server.Stop();
        serving.join();
    }
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    Report(state, result);
    if (floorResult.uploadsPerSecond > 0)
        state.counters["vs_floor"] = result.uploadsPerSecond / floorResult.uploadsPerSecond;
}

// The work each upload leaves to the thumbnail worker: the thumbnail decodes
// the whole JPEG stream (libjpeg's scaled decoding saves the inverse
// transforms, not the entropy decoding).
void BM_ThumbnailOfOneUpload(benchmark::State& state)
{
    const JpegHeader header = ReadJpegHeader(Picture());
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeThumbnail(Picture(), {header.width, header.height}));
}

// The floor first: the service's ratio is taken against it.
BENCHMARK(BM_FloorBareHttpServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorbelServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailOfOneUpload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
