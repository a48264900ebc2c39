/*
 * Drives headless Chromium against a running test server and checks that the uploaded picture
 * fills the expected area on the picture page and in the gallery. It does this by counting pixels
 * of one chosen colour in each screenshot. Screenshot spawns the browser directly and polls it
 * until it finishes, and PixelsOfThePictureColour scores the resulting PNG. The single test
 * uploads a solid-colour JPEG, waits for thumbnails, then takes three shots in order, deleting the
 * thumbnail before the last one.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ServerUnderTest.h"
#include "globals/Globals.h"
#include "support/TempHome.h"

// A real browser renders the pages: headless Chromium takes screenshots of the
// picture page and the gallery, and the picture's colour must fill the area
// the picture (or its thumbnail, or the picture standing in for a thumbnail
// not made yet) takes. The screenshots stay in the test's
// working folder for a look.

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A colour that nothing else on the pages has.
constexpr int Red = 200, Green = 30, Blue = 160;

// The browser path is fixed; when nothing is there the test skips rather than fails.
bool ChromiumInstalled() { return std::filesystem::exists("/usr/bin/chromium"); }

// Runs the browser (argv only, no shell) and waits for it, killing it when it hangs.
bool Screenshot(const std::string& url, const std::string& file)
{
    // The profile folder also receives the browser's output log, opened below.
    const std::string profile = TheTempHome().NewFolder("chromium-profile");
    std::vector<std::string> arguments{"/usr/bin/chromium",
                                       "--headless",
                                       "--no-sandbox",
                                       "--disable-gpu",
                                       "--disable-background-networking",
                                       "--disable-component-update",
                                       "--disable-sync",
                                       "--no-first-run",
                                       "--hide-scrollbars",
                                       "--force-device-scale-factor=1",
                                       "--user-data-dir=" + profile,
                                       "--window-size=1000,900",
                                       "--screenshot=" + file,
                                       url};
    // argv points into the strings held by arguments, so arguments must stay alive until
    // posix_spawn returns; the trailing nullptr ends the list as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = profile + "/output.log";
    // Stdout goes to the log file and stderr is then duplicated onto it, keeping browser output
    // out of the test output; the open has to come before the dup2 for both streams to land in the
    // file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t browser = 0;
    const int spawned = posix_spawn(&browser, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;

    // Polls every 100 ms for up to 90 s; a browser still running then is killed and reaped with a
    // blocking waitpid so it leaves no zombie.
    const auto giveUp = std::chrono::steady_clock::now() + 90s;
    int status = 0;
    while (waitpid(browser, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(browser, SIGKILL);
            waitpid(browser, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    // The exit status is not consulted: success means only that the screenshot file exists.
    return std::filesystem::exists(file);
}

// Counts pixels within 12 of the chosen colour on each channel, a margin for JPEG compression and
// browser scaling; for example (205, 25, 170) counts, while (213, 30, 160) does not because its
// red is 13 away.
int PixelsOfThePictureColour(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - Red) <= 12 && std::abs(pixel.green() - Green) <= 12 &&
                std::abs(pixel.blue() - Blue) <= 12)
                ++count;
        }
    }
    return count;
}

TEST(ServerInABrowser, PicturePageAndGalleryShowThePicture)
{
    if (!ChromiumInstalled())
        GTEST_SKIP() << "chromium is not installed (scripts/test installs it)";
    const std::string folder = TheTempHome().NewFolder("server-data");
    ServerUnderTest server(folder);
    const auto reply =
        PostUpload(*server.Client(), {UploadMessage("/tmp/magenta.jpg"), SolidJpeg(400, 300, Red, Green, Blue)});
    ASSERT_TRUE(reply);
    const std::string id = GetNodeVal("IMAGEID", reply->body);
    ASSERT_EQ(id.size(), 5u) << reply->body;
    ASSERT_TRUE(server.AwaitThumbnails());
    const std::string thumbnail = folder + "/thumbnails/" + id + ".jpg";

    struct Shot {
        std::string path;
        std::string file;
        int picturePixels; // the area the picture takes on that page
        bool withoutThumbnail = false;
    };
    // Expected areas: the full 400 by 300 picture on its own page (120000 pixels, accepted from
    // 114000 to 126000) and a 320 by 240 image in the gallery (76800, accepted from 72960 to
    // 80640).
    const std::vector<Shot> shots{
        {"/l" + id, "server-picture-page.png", 400 * 300},
        {"/", "server-gallery.png", 320 * 240},
        {"/", "server-gallery-before-thumbnail.png", 320 * 240, true},
    };
    for (const Shot& shot : shots) {
        // Order matters: only the last shot runs after the thumbnail is deleted, so the gallery
        // must then show the picture itself at thumbnail size; the assert also fails if no
        // thumbnail file was made.
        if (shot.withoutThumbnail) {
            ASSERT_TRUE(std::filesystem::remove(thumbnail));
        }
        const std::string file = (std::filesystem::current_path() / shot.file).string();
        // Removing a screenshot left from an earlier run keeps Screenshot's existence check from
        // passing on a stale file.
        std::filesystem::remove(file);
        ASSERT_TRUE(Screenshot(server.SiteUrl() + shot.path, file)) << shot.path;
        const QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << file;
        const int pixels = PixelsOfThePictureColour(image);
        EXPECT_GE(pixels, shot.picturePixels * 95 / 100) << shot.path << ": " << file;
        EXPECT_LE(pixels, shot.picturePixels * 105 / 100) << shot.path << ": " << file;
    }
}

} // namespace
