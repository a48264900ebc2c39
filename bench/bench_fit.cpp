// Fitting a picked photograph and turning a captured screen into a JPEG,
// measured in one run against the codec floor (the JPEG library's own djpeg
// and cjpeg) and against ImageMagick. Prints the medians and their ratios.
#include "MedianReporter.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "capture/BmpFile.h"
#include "capture/JpegCodec.h"
#include "capture/PictureFit.h"

// Handed to posix_spawn so that djpeg, cjpeg and convert run with this process's environment.
extern char** environ;

namespace {

// The photograph is 4000 × 3000 = 12 million pixels. The fit, djpeg and ImageMagick all read it,
// and the printed heading repeats the size.
constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;
constexpr int ScreenWidth = 1920;
constexpr int ScreenHeight = 1080;
// These are full paths because posix_spawn does not search PATH: RunProgram passes the first
// argument as the path of the program.
const std::string Djpeg = "/usr/bin/djpeg";
const std::string Cjpeg = "/usr/bin/cjpeg";
const std::string ImageMagick = "/usr/bin/convert";

// Every path lies under one temporary folder. The benchmarks only read these names, so MakeFiles
// must fill them in before any benchmark runs.
struct BenchFiles {
    std::string folder;
    std::string photo;        // 4000 × 3000 JPEG at quality 92
    std::string fittedPpm;    // the 1024 × 768 picture the fit makes, for cjpeg
    std::string screenBmp;    // 1920 × 1080 BMP
    // Each benchmark writes to its own fixed name, so every iteration overwrites the previous
    // output.
    std::string Out(const std::string& name) const { return folder + "/" + name; }
};

// Shared by the benchmarks, PrintRatios and FitPeakMegabytes; the paths stay empty until MakeFiles
// runs.
BenchFiles files;

// Out-of-range values saturate before the cast and fractions are dropped: 262.4 gives 255, −3
// gives 0, 12.9 gives 12.
std::uint8_t Clamp(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

// Sky and ground gradients, sensor noise, hard-edged shapes and fine texture.
RgbImage PhotographLikePicture(int width, int height)
{
    // The buffer holds 3 bytes per pixel, row after row; the loops below advance the row pointer
    // by 3 for each pixel.
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    // The seed is fixed, so each run draws the same noise and codes the same JPEG, which keeps
    // timings comparable from run to run.
    std::mt19937 random(2024);
    std::normal_distribution<double> noise(0.0, 6.0);
    // Rows above two fifths of the height are sky: with 3000 rows, rows 0 to 1199.
    const int horizon = height * 2 / 5;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = image.Row(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            double r, g, b;
            if (y < horizon) {
                r = 90 + 80 * v;
                g = 140 + 60 * v;
                b = 230 - 30 * u;
            } else {
                // This ripple has an amplitude of ±20 and a short period, giving the ground fine
                // detail that the coder cannot smooth away.
                const double grass = 20 * std::sin(x * 0.37) * std::sin(y * 0.23);
                r = 70 + 50 * u + grass;
                g = 110 + 40 * v + grass;
                b = 40 + 20 * std::sin(9 * u);
            }
            const double dx = x - width * 0.3, dy = y - height * 0.55;
            // A disc centred at (0.3 w, 0.55 h) with a squared radius of 0.03 h²; for a height of
            // 3000 the radius is about 520 pixels.
            if (dx * dx + dy * dy < height * height * 0.03) {
                r = 200 - 40 * v;
                g = 60;
                b = 50;
            }
            if (x > width * 0.6 && x < width * 0.85 && y > height * 0.2 && y < height * 0.7) {
                // Windows are lit in 60 of every 180 columns and 80 of every 160 rows of the
                // building's rectangle.
                const bool window = (x / 60) % 3 == 0 && (y / 80) % 2 == 0;
                r = window ? 240 : 150;
                g = window ? 230 : 140;
                b = window ? 160 : 130;
            }
            // Noise with a standard deviation of 6 is added after the shapes, so every region gets
            // it. Each channel draws separately, in R, G, B order.
            pixel[0] = Clamp(r + noise(random));
            pixel[1] = Clamp(g + noise(random));
            pixel[2] = Clamp(b + noise(random));
        }
    }
    return image;
}

// A desktop: a gradient background, windows with flat fills and title bars,
// and lines of small glyph-like strokes.
RgbImage ScreenLikePicture(int width, int height)
{
    RgbImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* pixel = image.Row(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            // The background runs from red 20 at the top to 80 at the bottom and from green 60 at
            // the left to 140 at the right. It uses no random numbers, so the picture is the same
            // on every run.
            std::uint8_t r = Clamp(20 + 60.0 * y / height), g = Clamp(60 + 80.0 * x / width), b = 140;
            const bool inWindow = x > 200 && x < 1400 && y > 100 && y < 900;
            const bool inSecond = x > 1000 && x < 1800 && y > 300 && y < 1000;
            if (inWindow || inSecond) {
                // Where the two windows overlap, the first window's top (100) applies; only pixels
                // inside the second window alone measure from 300.
                const int top = inSecond && !inWindow ? 300 : 100;
                const bool titleBar = y < top + 30;
                // Strokes fill 12 of every 18 rows below the title bar. Columns light either 2 of
                // every 9 pixels or a diagonal pattern, and one 90-pixel block in four stays
                // blank.
                const bool glyph = !titleBar && (y - top) % 18 < 12 && (x % 9 < 2 || (x * 7 + y * 3) % 11 < 2) &&
                                   (x / 90) % 4 != 3;
                r = titleBar ? 40 : glyph ? 20 : 245;
                g = titleBar ? 90 : glyph ? 20 : 245;
                b = titleBar ? 200 : glyph ? 30 : 240;
            }
            pixel[0] = r;
            pixel[1] = g;
            pixel[2] = b;
        }
    }
    return image;
}

void WritePpm(const std::string& path, const RgbImage& image)
{
    std::ofstream out(path, std::ios::binary);
    // A binary PPM: the "P6" header, then the raw RGB bytes. This matches the tightly packed
    // buffer the picture functions build.
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    // A failed open or write shows up here and throws, so cjpeg never reads a short file.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Runs a program without a shell, its output thrown away; returns once it has ended.
void RunProgram(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so the programs' messages do not mix with the
    // benchmark report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // The file actions are released before the error check, so a failed start throws without
    // leaving them allocated.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    // The wait is retried when a signal interrupts it, so the child is always collected.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + arguments[0]);
    // A crash or a nonzero exit throws. Nothing here catches it, so a failing tool ends the whole
    // run rather than giving a time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

void Program(benchmark::State& state, const std::vector<std::string>& arguments)
{
    // Each iteration includes starting and ending the process, so the floor times carry that cost
    // as well.
    for (auto _ : state)
        RunProgram(arguments);
}

void BM_FitJpegToBox(benchmark::State& state)
{
    for (auto _ : state)
        FitJpegToBox(files.photo, files.Out("fitted.jpg"), 1024, 768);
}

// The decoding half of the floor: a full decode of the photograph, with its output thrown away.
void BM_DjpegFullDecode(benchmark::State& state) { Program(state, {Djpeg, "-outfile", "/dev/null", files.photo}); }

void BM_CjpegFitted(benchmark::State& state)
{
    // The encoding half of the floor: cjpeg codes the 1024 × 768 PPM that MakeFiles stored.
    // PrintRatios adds this to the djpeg time.
    Program(state, {Cjpeg, "-quality", "90", "-outfile", files.Out("cjpeg-fitted.jpg"), files.fittedPpm});
}

void BM_ImageMagickSample(benchmark::State& state)
{
    // The 4000 × 3000 photograph is 4:3, so the 1024x768 geometry gives exactly 1024 × 768.
    Program(state, {ImageMagick, files.photo, "-sample", "1024x768", "-quality", "90", files.Out("im-fitted.jpg")});
}

void BM_BitmapFileToJpeg(benchmark::State& state)
{
    for (auto _ : state)
        BitmapFileToJpeg(files.screenBmp, files.Out("screen.jpg"));
}

void BM_CjpegBmp(benchmark::State& state)
{
    // cjpeg reads the BMP directly, which makes it the floor for BitmapFileToJpeg.
    Program(state, {Cjpeg, "-quality", "90", "-outfile", files.Out("cjpeg-screen.jpg"), files.screenBmp});
}


// Finds the line that begins with the field name and a colon; std::stol skips the spaces and stops
// at " kB". For "VmRSS:   51200 kB" it returns 51200. It throws if the line is missing.
long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// The fit's peak resident memory above the level just before it, in megabytes.
double FitPeakMegabytes()
{
    // Memory the heap keeps from earlier work would hide the fit's own needs.
    malloc_trim(0);
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKilobytes("VmRSS");
    FitJpegToBox(files.photo, files.Out("fitted.jpg"), 1024, 768);
    // Both values are in kilobytes: a level of 51,200 before the fit and a peak of 99,328 give
    // 48.0 MB. This fit runs untimed, after all benchmarks.
    return (StatusKilobytes("VmHWM") - before) / 1024.0;
}

void MakeFiles()
{
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    files.folder = pattern;
    files.photo = files.Out("photo.jpg");
    files.fittedPpm = files.Out("fitted.ppm");
    files.screenBmp = files.Out("screen.bmp");

    const RgbImage photo = PhotographLikePicture(PhotoWidth, PhotoHeight);
    WritePpm(files.Out("photo.ppm"), photo);
    // cjpeg must be present here already, before any benchmark runs; the temporary PPM is removed
    // once the JPEG exists.
    RunProgram({Cjpeg, "-quality", "92", "-outfile", files.photo, files.Out("photo.ppm")});
    std::filesystem::remove(files.Out("photo.ppm"));
    // The scaled picture comes from the generated pixels rather than a decoded JPEG, so cjpeg gets
    // input of the fit's output size.
    WritePpm(files.fittedPpm, StretchNearest(photo, 1024, 768));
    WriteBmpFile(files.screenBmp, ScreenLikePicture(ScreenWidth, ScreenHeight));
}

void PrintRatios(const std::map<std::string, double>& medians)
{
    const auto median = [&](const char* name) {
        const auto found = medians.find(name);
        // A benchmark left out, for example by a filter, gives NaN, which flows into the ratios
        // and prints as nan instead of stopping the report.
        return found == medians.end() ? NAN : found->second;
    };
    const double ours = median("BM_FitJpegToBox");
    // The floor is one full decode of the photograph plus one encode of the fitted picture.
    const double floor = median("BM_DjpegFullDecode") + median("BM_CjpegFitted");
    const double magick = median("BM_ImageMagickSample");
    std::printf("\nFitJpegToBox %dx%d (quality 92, %.1f MB) to 1024x768, medians:\n", PhotoWidth, PhotoHeight,
                std::filesystem::file_size(files.photo) / 1e6);
    std::printf("  ours %.1f ms; codec floor djpeg %.1f + cjpeg %.1f = %.1f ms; ImageMagick -sample %.1f ms\n", ours,
                median("BM_DjpegFullDecode"), median("BM_CjpegFitted"), floor, magick);
    std::printf("  ours / floor = %.3f (goal <= 1.10); ImageMagick / ours = %.2f (goal >= 3)\n", ours / floor,
                magick / ours);
    std::printf("  peak memory of the fit above the level before it: %.1f MB (goal <= 60)\n", FitPeakMegabytes());
    const double bitmap = median("BM_BitmapFileToJpeg");
    const double cjpeg = median("BM_CjpegBmp");
    std::printf("BitmapFileToJpeg %dx%d: ours %.1f ms, cjpeg -quality 90 %.1f ms, ours / cjpeg = %.3f (goal <= 1.2)\n",
                ScreenWidth, ScreenHeight, bitmap, cjpeg, bitmap / cjpeg);
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark library's flags out of argc and argv first.
    benchmark::Initialize(&argc, argv);
    // The files are made before registration, so the benchmarks find their inputs ready.
    MakeFiles();
    for (auto* bench : {benchmark::RegisterBenchmark("BM_FitJpegToBox", BM_FitJpegToBox),
                        benchmark::RegisterBenchmark("BM_DjpegFullDecode", BM_DjpegFullDecode),
                        benchmark::RegisterBenchmark("BM_CjpegFitted", BM_CjpegFitted),
                        benchmark::RegisterBenchmark("BM_ImageMagickSample", BM_ImageMagickSample),
                        benchmark::RegisterBenchmark("BM_BitmapFileToJpeg", BM_BitmapFileToJpeg),
                        benchmark::RegisterBenchmark("BM_CjpegBmp", BM_CjpegBmp)})
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.medians);
    // The folder is removed only after PrintRatios, which reads the photograph's size and runs one
    // more fit there.
    std::filesystem::remove_all(files.folder);
    benchmark::Shutdown();
}
