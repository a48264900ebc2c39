// The full-screen grab without its fixed wait and without the upload: read the
// screen, write the BMP file, convert that file into the JPEG. Measured in the
// same run as ImageMagick's `import -window root -quality 90` of the same
// screen, which does the same job in one program. Goal: ours faster.
// Needs an X display (scripts/bench runs it under xvfb-run, 1920 x 1080).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/BmpFile.h"
#include "platform/QtScreenSource.h"

// Handed to posix_spawnp so that import inherits this process's environment, including DISPLAY.
extern char** environ;

namespace {

// Set by main before the benchmarks run; both benchmarks write their outputs here.
std::string Folder;

// Soft gradients with hard edges, like a desktop with windows and a photograph,
// so that neither coder gets an easy blank screen.
QImage DesktopLikePicture(QSize size)
{
    // With Format_RGB32 each scan line is a run of 32-bit QRgb values, which is why the row can be
    // treated as a QRgb array.
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
            // One tile in three along the diagonals is a light panel, and its blue channel varies
            // with x % 7. The other tiles mix a red wave of 28 to 228 with horizontal and vertical
            // gradients.
            const bool panel = (x / 240 + y / 180) % 3 == 0;
            row[x] =
                panel ? qRgb(236, 236, 236 - (x % 7))
                      : qRgb(static_cast<int>(128 + 100 * wave), (x * 255) / size.width(), (y * 255) / size.height());
        }
    }
    return picture;
}

class Backdrop : public QWidget {
public:
    explicit Backdrop(const QRect& area) : picture_(DesktopLikePicture(area.size()))
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // The paint covers the whole widget, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(area);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    QImage picture_;
};

void ShowBackdrop(Backdrop& backdrop)
{
    backdrop.show();
    QElapsedTimer waited;
    waited.start();
    // For two seconds, events are processed in slices of at most 50 ms, so the window is mapped
    // and painted before the first grab.
    while (waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_QuorbelFullGrab(benchmark::State& state)
{
    // Made once outside the loop, so setting up the screen source is not timed.
    QtScreenSource screen;
    const std::string bitmap = Folder + "/desktop-orig.bmp";
    const std::string jpeg = Folder + "/quorbelclient.jpg";
    for (auto _ : state) {
        WriteBmpFile(bitmap, screen.GrabDesktop().image);
        BitmapFileToJpeg(bitmap, jpeg);
    }
    // Records the size of the last JPEG, so the output sizes of the two benchmarks can be
    // compared.
    state.counters["jpeg_bytes"] = static_cast<double>(std::filesystem::file_size(jpeg));
}

void BM_ImageMagickImport(benchmark::State& state)
{
    const std::string jpeg = Folder + "/import.jpg";
    std::vector<std::string> arguments{"import", "-window", "root", "-quality", "90", jpeg};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        // posix_spawnp searches PATH for import; no file actions are given, so its messages reach
        // the terminal.
        if (posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("ImageMagick's import cannot be started");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A failed import ends the benchmark with an error; RecordingReporter then leaves it out
        // and no ratio is printed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("import failed");
            return;
        }
    }
    state.counters["jpeg_bytes"] = static_cast<double>(std::filesystem::file_size(jpeg));
}

// Runs for at least 3 seconds of real time; the library chooses the iteration count.
BENCHMARK(BM_QuorbelFullGrab)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ImageMagickImport)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Prints as usual and keeps each benchmark's real time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                realMs[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realMs;
};

} // namespace

int main(int argc, char** argv)
{
    // QApplication must exist before the screen query and the window. It takes Qt's own options
    // out of argc and argv before benchmark::Initialize sees them.
    QApplication application(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    // A writable array, because mkdtemp rewrites the XXXXXX in place.
    char folder[] = "/tmp/quorbel-bench-grab-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    Folder = folder;
    // The window covers the primary screen and stays shown for all of main, so every grab sees the
    // same picture.
    Backdrop backdrop(screen->geometry());
    ShowBackdrop(backdrop);
    std::printf("screen %d x %d\n", screen->geometry().width(), screen->geometry().height());

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder);

    const auto ours = reporter.realMs.find("BM_QuorbelFullGrab");
    const auto theirs = reporter.realMs.find("BM_ImageMagickImport");
    // If either benchmark failed or was filtered out, no ratio is printed and the program still
    // exits with 0.
    if (ours == reporter.realMs.end() || theirs == reporter.realMs.end()) {
        std::printf("ratio: not measured\n");
        return 0;
    }
    std::printf("full grab: ours %.1f ms, ImageMagick import %.1f ms, ratio ours/import %.2f (goal below 1)\n",
                ours->second, theirs->second, ours->second / theirs->second);
    return 0;
}
