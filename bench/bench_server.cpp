// quorbel-server under load: 8 clients post a 300 KB JPEG upload after upload
// for 10 seconds, each on a new loopback connection as the client does. Uploads
// per second and the p50 and p99 latency, for the service (JPEG check, synced
// file, committed row) and for the floor: a bare HTTP server of the same
// library that reads the same request and answers 200. Both are driven by the
// same client code. The goal: the service reaches at least half the floor's
// rate. The two alternate for three rounds and the medians are compared, so
// that a slow moment of the machine does not decide the figure. The service's
// rounds keep their data until the end (about 2 GB each in the temporary
// folder): removing thousands of files just before a round would slow the
// file system's next allocations and charge that to the service.
//
// A last run keeps the service's data in memory (/dev/shm): against the same
// floor it shows what the service's own work costs, without the disk syncs.
// The thumbnails are made after the replies, on processor time the requests
// leave: the figures also say how many were still to be made when the load
// ended and how long the service took to make them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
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
    std::vector<double> latencies; // milliseconds, in no order
    int failed = 0;
};

std::size_t FilesIn(const std::string& folder)
{
    std::error_code error;
    const auto entries = fs::directory_iterator(folder, error);
    return error ? 0 : static_cast<std::size_t>(std::distance(fs::begin(entries), fs::end(entries)));
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// `succeeded` tells a good reply from a bad one.
LoadResult RunLoad(int port, const std::string& jpeg, bool (*succeeded)(const httplib::Result&))
{
    const std::string message = BuildCommandMessage("/home/user/Pictures/load.jpg", "PIC");
    std::mutex lock;
    LoadResult result;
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
                const auto reply = client.Post(
                    "/quorbel-api.php",
                    httplib::MultipartFormDataItems{{"XML", message, "", ""},
                                                    {"image", jpeg, "/home/user/Pictures/load.jpg", "image/jpeg"}});
                if (!succeeded(reply)) {
                    ++failed;
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
            std::lock_guard guard(lock);
            result.latencies.insert(result.latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.uploadsPerSecond = static_cast<double>(result.latencies.size()) / seconds;
    result.failed = failed.load();
    return result;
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

LoadResult LoadTheFloor()
{
    httplib::Server bare;
    bare.Post("/quorbel-api.php", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::to_string(request.files.size()), "text/plain");
    });
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&bare] { bare.listen_after_bind(); });
    while (!bare.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LoadResult result = RunLoad(port, Picture(), AnyOkReply);
    bare.stop();
    serving.join();
    return result;
}

struct ServiceResult {
    LoadResult load;
    double thumbnailsBehind = 0;
    double thumbnailsCaughtUpSeconds = -1; // -1: not waited for, or not within the limit
};

// A service of its own on a new folder under `parent`. With `awaitThumbnails`
// the service is stopped only once every thumbnail is made; otherwise at once,
// leaving them (they would be made at its next start).
ServiceResult LoadTheService(const std::string& parent, bool awaitThumbnails)
{
    std::string folder = parent + "/data-XXXXXX";
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("cannot make a folder under " + parent);
    ServerOptions options;
    options.listenPort = 0;
    options.dataFolder = folder;
    // The access log is left out of the measurement: 8 clients' lines on the terminal.
    QuorbelServer server(options, [](const std::string&) {});
    std::thread serving([&server] { server.Run(); });
    ServiceResult result;
    result.load = RunLoad(server.Port(), Picture(), StoredReply);
    const auto loadEnded = Clock::now();
    result.thumbnailsBehind =
        static_cast<double>(FilesIn(folder + "/pictures")) - static_cast<double>(FilesIn(folder + "/thumbnails"));
    if (awaitThumbnails && server.AwaitThumbnails(std::chrono::minutes(3)))
        result.thumbnailsCaughtUpSeconds = std::chrono::duration<double>(Clock::now() - loadEnded).count();
    server.Stop();
    serving.join();
    return result;
}

// A folder removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& parent) : path_((parent / "quorbel-bench-server-XXXXXX").string())
    {
        if (!mkdtemp(path_.data()))
            throw std::runtime_error("cannot make a temporary folder under " + parent.string());
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

constexpr int Rounds = 3;
// The median floor of the rounds, for the run with the data in memory.
double medianFloor = 0;

void Report(benchmark::State& state, const std::vector<double>& latencies, int failed)
{
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["failed"] = failed;
    state.counters["picture_KB"] = static_cast<double>(Picture().size()) / 1024.0;
}

void BM_ServiceAgainstTheFloor(benchmark::State& state)
{
    for (auto _ : state) {
        const ScratchFolder scratch(fs::temp_directory_path());
        std::vector<double> floorRates, serviceRates, latencies;
        int failed = 0;
        ServiceResult last;
        for (int round = 1; round <= Rounds; ++round) {
            const LoadResult floor = LoadTheFloor();
            last = LoadTheService(scratch.Path(), round == Rounds);
            floorRates.push_back(floor.uploadsPerSecond);
            serviceRates.push_back(last.load.uploadsPerSecond);
            latencies.insert(latencies.end(), last.load.latencies.begin(), last.load.latencies.end());
            failed += floor.failed + last.load.failed;
            std::printf("round %d: floor %.0f uploads/s (p50 %.2f ms), service %.0f uploads/s (p50 %.2f ms)\n", round,
                        floor.uploadsPerSecond, Percentile(floor.latencies, 0.5), last.load.uploadsPerSecond,
                        Percentile(last.load.latencies, 0.5));
            std::fflush(stdout);
        }
        medianFloor = Median(floorRates);
        state.counters["floor_uploads_per_s"] = medianFloor;
        state.counters["uploads_per_s"] = Median(serviceRates);
        state.counters["vs_floor"] = Median(serviceRates) / medianFloor;
        state.counters["thumbnails_behind"] = last.thumbnailsBehind;
        state.counters["thumbnails_caught_up_s"] = last.thumbnailsCaughtUpSeconds;
        Report(state, latencies, failed);
    }
}

void BM_ServiceWithItsDataInMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const ScratchFolder scratch("/dev/shm");
        const ServiceResult result = LoadTheService(scratch.Path(), false);
        state.counters["uploads_per_s"] = result.load.uploadsPerSecond;
        if (medianFloor > 0)
            state.counters["vs_floor"] = result.load.uploadsPerSecond / medianFloor;
        Report(state, result.load.latencies, result.load.failed);
    }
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

BENCHMARK(BM_ServiceAgainstTheFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// After the rounds: it is measured against their median floor.
BENCHMARK(BM_ServiceWithItsDataInMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ThumbnailOfOneUpload)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
