// Grabs of the real screen, on private Xvfb displays of several layouts. Each
// layout runs the OnDisplay tests in a child process of this program whose
// DISPLAY is that Xvfb: a full-screen window of another process shows a test
// pattern, the main window stands in front of it, and the grabs must give back
// the pattern pixel for pixel.
#include <QApplication>
#include <QPushButton>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "GrabFixture.h"
#include "ScreenPattern.h"
#include "XvfbDisplay.h"
#include "capture/JpegCodec.h"
#include "platform/QtScreenSource.h"

#ifndef SCREEN_PATTERN_PROGRAM
#error "SCREEN_PATTERN_PROGRAM is set by the build"
#endif

namespace {

using namespace std::chrono_literals;

// The Xvfb screen arguments and the monitors to add to it, each as name, geometry and output. Also
// the scale factor given to the child, and the grab size it must report as width x height in
// device pixels.
struct Layout {
    const char* name;
    std::vector<std::string> screen;
    std::vector<std::array<std::string, 3>> monitors;
    std::optional<std::string> scaleFactor;
    const char* desktopSize;
};

// Two 800-wide monitors side by side, the second starting at x 800, which together cover the
// 1600x600 screen.
const std::vector<std::array<std::string, 3>> TwoDisplays{{"left", "800/203x600/152+0+0", "screen"},
                                                          {"right", "800/203x600/152+800+0", "none"}};

// With a scale factor of 2 the expected desktop size is unchanged, because grabs are compared in
// device pixels.
const Layout Layouts[] = {
    {"one_display", {"-screen", "0", "1920x1080x24"}, {}, std::nullopt, "1920x1080"},
    {"two_displays", {"-screen", "0", "1600x600x24"}, TwoDisplays, std::nullopt, "1600x600"},
    {"scale_factor_2", {"-screen", "0", "1920x1080x24"}, {}, "2", "1920x1080"},
    {"two_displays_scale_factor_2", {"-screen", "0", "1600x600x24"}, TwoDisplays, "2", "1600x600"},
};

class ScreenLayoutTest : public testing::TestWithParam<Layout> {};

// Each layout gets its own Xvfb and a child run of this program limited to the OnDisplay tests.
// The DISABLED_ prefix keeps those tests out of a normal run; the child's flag runs them anyway.
TEST_P(ScreenLayoutTest, GrabsGiveBackTheScreenPixelForPixel)
{
    const Layout& layout = GetParam();
    XvfbDisplay display(layout.screen);
    for (const auto& [name, geometry, output] : layout.monitors)
        display.AddMonitor(name, geometry, output);
    const std::string report = TheTempHome().NewFolder(layout.name) + "/report.xml";
    ChildProcess child({ChildProcess::SelfPath(), "--gtest_filter=OnDisplay.*", "--gtest_also_run_disabled_tests",
                        "--gtest_output=xml:" + report},
                       {{"DISPLAY", display.Name()},
                        {"QT_QPA_PLATFORM", "xcb"},
                        {"QT_SCALE_FACTOR", layout.scaleFactor},
                        {"XAUTHORITY", std::nullopt},
                        {"QUORBEL_TEST_DESKTOP_SIZE", layout.desktopSize}});
    // A child that hangs is given up on after three minutes.
    EXPECT_EQ(child.Wait(3min), 0);
    std::stringstream xml;
    xml << std::ifstream(report).rdbuf();
    // The report must show both OnDisplay tests run without failure; a filter that matched nothing
    // would pass the exit code check but fail here.
    EXPECT_NE(xml.str().find("tests=\"2\" failures=\"0\""), std::string::npos) << xml.str();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenLayoutTest, testing::ValuesIn(Layouts),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Runs in the child, on the private display.
class OnDisplay : public GrabFixture {
protected:
    void SetUp() override
    {
        // The pattern program runs with Qt high-DPI scaling switched off, so that it paints the
        // pattern in device pixels under every layout.
        patternWindow_ =
            std::make_unique<ChildProcess>(std::vector<std::string>{SCREEN_PATTERN_PROGRAM},
                                           std::map<std::string, std::optional<std::string>>{
                                               {"QT_SCALE_FACTOR", std::nullopt}, {"QT_ENABLE_HIGHDPI_SCALING", "0"}});
        const DesktopPicture desktop = screen->GrabDesktop();
        const char* size = std::getenv("QUORBEL_TEST_DESKTOP_SIZE");
        ASSERT_TRUE(size);
        // The parent passes the expected size in the environment, so a wrong layout fails at once
        // instead of during the grabs.
        ASSERT_EQ(std::to_string(desktop.image.width) + "x" + std::to_string(desktop.image.height), size);
        pixelRatio = desktop.pixelRatio;
        pattern = PatternPicture(desktop.image.width, desktop.image.height);
        // The pattern must fill the screen before the main window is created; only then does the
        // change checked next prove that the main window is on top.
        ASSERT_TRUE(ScreenComesToShow(pattern)) << "the pattern window did not come up";

        // The base setup, which creates the main window, runs only after the pattern is on screen.
        GrabFixture::SetUp();
        ASSERT_TRUE(WaitFor([this] { return !SamePicture(Screen(), pattern); })) << "the main window is not on screen";
    }

    // Every call grabs the real display again.
    RgbImage Screen() { return screen->GrabDesktop().image; }

    // Polls for up to 10 seconds, processing events for up to 20 ms and then sleeping 20 ms
    // between checks, so that both windows can repaint.
    template <class Condition>
    static bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    bool ScreenComesToShow(const RgbImage& picture)
    {
        return WaitFor([&] { return static_cast<bool>(SamePicture(Screen(), picture)); });
    }

    ScopedService<ScreenSource, QtScreenSource> screen;
    RgbImage pattern;
    double pixelRatio = 1;

private:
    // Keeps the pattern window's process alive for the whole test.
    std::unique_ptr<ChildProcess> patternWindow_;
};

TEST_F(OnDisplay, DISABLED_FullGrabIsTheWholeDesktopWithoutTheMainWindow)
{
    window->btnSendMyScreen->click();

    // The saved bitmap is the bare pattern, so the main window was not in the grab.
    EXPECT_TRUE(SamePicture(ReadBitmap("desktop-orig.bmp"), pattern));
    const std::string jpeg = ReadDataFile("quorbelclient.jpg");
    ExpectWrittenByTheJpegRules(jpeg, false);
    const JpegHeader header = ReadJpegHeader(jpeg);
    EXPECT_EQ(header.width, pattern.width);
    EXPECT_EQ(header.height, pattern.height);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Busy());
}

// Across the middle of the desktop: on two displays side by side it takes a
// part of each. Even numbers, so that a scale factor of 2 reaches them exactly.
TEST_F(OnDisplay, DISABLED_AreaGrabIsExactlyTheSelectedRectangle)
{
    // On 1600 pixels this spans x 700 to 950, across the monitor edge at 800, and starts at y 200.
    const QRect area(pattern.width / 2 - 100, pattern.height / 3, 250, 120);
    window->btnGrabArea->click();
    ASSERT_TRUE(fmAreaCapture->isVisible());
    EXPECT_TRUE(ScreenComesToShow(pattern)) << "the overlay shows the frozen desktop over every display";

    // Mouse positions are in logical pixels, so device coordinates are divided by the pixel ratio.
    const QPointF from = QPointF(area.topLeft()) / pixelRatio;
    // The release point is one past the bottom-right pixel, because the selection's end is
    // exclusive.
    const QPointF to = QPointF(area.left() + area.width(), area.top() + area.height()) / pixelRatio;
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(SamePicture(fmAreaCapture->Picture(), pattern)) << "no band drawn";
    // The band must appear on the real screen too, not only in the overlay's picture.
    EXPECT_TRUE(ScreenComesToShow(fmAreaCapture->Picture())) << "the band is not shown where it is drawn";

    AnswerPreview(SendIt);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    EXPECT_TRUE(previewSeen.shown);
    EXPECT_TRUE(
        SamePicture(ReadBitmap("dtop-area1.bmp"), Crop(pattern, area.x(), area.y(), area.width(), area.height())));
    ExpectWrittenByTheJpegRules(ReadDataFile("quorbelclient.jpg"), false);
    // An area grab must not leave a full-desktop bitmap behind.
    EXPECT_FALSE(DataFileExists("desktop-orig.bmp"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Busy());
}

} // namespace
