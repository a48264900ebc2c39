// One upload of a 20 MB picture through the upload worker's request path (the
// multipart body streamed from the file by the HTTP client) to a loopback peer,
// against the floor of the same request bytes written over a plain loopback
// socket to the same peer. Also the growth of the peak resident memory while
// the client sends: the file is streamed, so it must stay far below its size.
#include "MedianReporter.h"
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "globals/Globals.h"
#include "support/TestPeer.h"
#include "upload/HttpClient.h"
#include "upload/MultipartBody.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PictureSize = 20 << 20;
constexpr double Megabyte = 1024.0 * 1024.0;

class Setting {
public:
    Setting() : peer_(TestPeer::Keep::HeadsOnly)
    {
        std::string pattern = (fs::temp_directory_path() / "quorbel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        picture_ = folder_ + "/picture.jpg";
        WritePicture();
        message_ = BuildCommandMessage(picture_, "PIC");
        peer_.SetDefaultAnswer(PeerAnswer::Http(200, "<comm-xml><CMD>1001</CMD><RES>1</RES></comm-xml>"));
        http_.SetConnectTimeout(std::chrono::milliseconds(20000));
    }
    ~Setting()
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    TestPeer& Peer() { return peer_; }
    HttpClient& Http() { return http_; }
    const std::string& Picture() const { return picture_; }
    const std::string& Message() const { return message_; }
    std::string Endpoint() const { return peer_.Address() + "/quorbel-api.php"; }

private:
    void WritePicture()
    {
        std::mt19937_64 random(42);
        std::string bytes(PictureSize, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(picture_, std::ios::binary) << bytes;
    }

    TestPeer peer_;
    HttpClient http_;
    std::string folder_;
    std::string picture_;
    std::string message_;
};

Setting& TheSetting()
{
    static Setting setting;
    return setting;
}

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
double StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    return 0;
}

// Sets the peak resident memory back to the current one.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Upload(std::string& reply)
{
    Setting& setting = TheSetting();
    MultipartBody body(setting.Message(), setting.Picture());
    setting.Http().Post(setting.Endpoint(), body, reply, std::stop_token());
}

// The largest growth of the peak resident memory over one upload, in any run.
double largestGrowthKilobytes = 0;

void BM_UploadThroughClient(benchmark::State& state)
{
    std::string reply;
    double growth = 0;
    for (auto _ : state) {
        ResetPeakResident();
        const double before = StatusKilobytes("VmRSS");
        Upload(reply);
        growth = std::max(growth, StatusKilobytes("VmHWM") - before);
    }
    largestGrowthKilobytes = std::max(largestGrowthKilobytes, growth);
    state.counters["peak_rss_growth_MB"] = growth / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PictureSize);
}

// The bytes of one request exactly as the client sent it: its head as the peer
// received it, and the body made again with the same boundary.
std::string RequestBytes()
{
    Setting& setting = TheSetting();
    std::string reply;
    MultipartBody sent(setting.Message(), setting.Picture());
    setting.Http().Post(setting.Endpoint(), sent, reply, std::stop_token());
    const std::string head = setting.Peer().Requests().back().head;
    MultipartBody again(setting.Message(), setting.Picture(), [&] { return sent.Boundary(); });
    std::string bytes = head;
    bytes.resize(head.size() + again.Size());
    std::size_t filled = head.size();
    while (const std::size_t got = again.Read(bytes.data() + filled, bytes.size() - filled))
        filled += got;
    return bytes;
}

void SendOverPlainSocket(const std::string& request, int port)
{
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot connect to the peer");
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t wrote = send(connection, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            throw std::runtime_error("the peer stopped reading");
        sent += static_cast<std::size_t>(wrote);
    }
    char reply[4096];
    while (recv(connection, reply, sizeof(reply), 0) > 0) {
    }
    close(connection);
}

void BM_PlainSocketFloor(benchmark::State& state)
{
    const std::string request = RequestBytes();
    for (auto _ : state)
        SendOverPlainSocket(request, TheSetting().Peer().Port());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PictureSize);
}

void Timing(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_UploadThroughClient)->Apply(Timing);
BENCHMARK(BM_PlainSocketFloor)->Apply(Timing);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The 20 MB file is written before any timing starts.
    TheSetting();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double client = reporter.medians["BM_UploadThroughClient"];
    const double floor = reporter.medians["BM_PlainSocketFloor"];
    if (client > 0 && floor > 0) {
        std::printf("\nupload of %zu MB through the client: median %.1f ms\n", PictureSize >> 20, client);
        std::printf("same bytes over a plain socket:     median %.1f ms\n", floor);
        std::printf("ratio: %.2f (goal <= 1.5)\n", client / floor);
        std::printf("peak resident memory growth while sending, largest of all uploads: %.2f MB (goal < 8 MB)\n",
                    largestGrowthKilobytes / 1024.0);
    }
    return 0;
}
