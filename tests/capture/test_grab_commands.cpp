/*
 * Tests the main window's full-screen and area grab commands against a scripted screen and
 * scripted message boxes from GrabFixture. The fixture gives the screen a 640x480 numbered desktop
 * and a hook that records whether fmMain is visible while the grab runs. Each test drives a
 * button, tray action or mouse events on the fmAreaCapture overlay, and scripts the preview answer
 * with AnswerPreview before the release that opens the preview. Results are read back from the
 * screen's call log, the shown boxes, the pictures in the data folder and the window's Busy state.
 */
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>

#include "FakeScreenSource.h"
#include "GrabFixture.h"
#include "capture/JpegCodec.h"

namespace {

// Both full-grab entries must show exactly this text, so any change to the wording has to be made
// here too.
constexpr const char* FullScreenQuestion = "This will send your full screen. Proceed?";

class GrabCommandTest : public GrabFixture {
protected:
    void SetUp() override
    {
        GrabFixture::SetUp();
        // Each pixel carries its own index, so a cut-out taken from the wrong offset never
        // compares equal in SamePicture.
        desktop = NumberedPicture(640, 480);
        screen->desktop = {desktop, 0, 0, 1};
        // The hook runs during the grab itself, so it sees the window state at the moment the
        // screen is read, not before or after.
        screen->whileGrabbing = [this] { mainVisibleAtGrab = fmMain->isVisible(); };
    }

    // Only these three names are checked; tests that expect nothing to be written require the list
    // to be empty.
    std::vector<std::string> WrittenPictureFiles() const
    {
        std::vector<std::string> names;
        for (const char* name : {"desktop-orig.bmp", "dtop-area1.bmp", "quorbelclient.jpg"})
            if (DataFileExists(name))
                names.push_back(name);
        return names;
    }

    // JPEG is lossy, so only the rules check and the dimensions are compared, never the pixels;
    // false asks for a baseline stream.
    void ExpectCaptureJpegShows(const RgbImage& picture) const
    {
        const std::string jpeg = ReadDataFile("quorbelclient.jpg");
        ExpectWrittenByTheJpegRules(jpeg, false);
        const DecodedJpeg decoded = DecodeJpeg(jpeg);
        EXPECT_EQ(decoded.image.width, picture.width);
        EXPECT_EQ(decoded.image.height, picture.height);
    }

    ScreenScript screen;
    RgbImage desktop;
    // Starts as true, so the full-grab test can only pass if the hook really ran while the main
    // window was hidden.
    bool mainVisibleAtGrab = true;
};

TEST_F(GrabCommandTest, FullGrabSendsTheWholeDesktopGrabbedWhileTheWindowIsHidden)
{
    window->btnSendMyScreen->click();

    // The confirmation is the only box; a second one would mean an error was reported.
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].text, FullScreenQuestion);
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(dialogs->shown[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(screen->calls, "wait;grab;") << "the hide reaches the display before the wait and the grab";
    EXPECT_FALSE(mainVisibleAtGrab);
    // Hidden for the grab and shown again once the send is done.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(SamePicture(ReadBitmap("desktop-orig.bmp"), desktop));
    ExpectCaptureJpegShows(desktop);
    // A full grab writes the desktop bitmap and the JPEG, but never the area file.
    EXPECT_FALSE(DataFileExists("dtop-area1.bmp"));
    EXPECT_TRUE(SamePicture(window->CapturePicture(), desktop));
    EXPECT_EQ(window->imgCapture->pixmap().size(), QSize(640, 480));
    // Busy stays set after a send; the tray-entry test below depends on this.
    EXPECT_TRUE(window->Busy());
}

TEST_F(GrabCommandTest, TheTrayEntryAsksEveryTimeAndCancelChangesNothing)
{
    // One Cancel for each entry, used in the order the boxes appear.
    dialogs->answers = {MessageResult::Cancel, MessageResult::Cancel};
    window->Sendmydesktop1->trigger();
    window->btnSendMyScreen->click();

    EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>{FullScreenQuestion, FullScreenQuestion}));
    // An empty log means that cancelling skips both the wait and the grab.
    EXPECT_EQ(screen->calls, "");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(WrittenPictureFiles().empty());
    EXPECT_FALSE(window->Busy());
}

TEST_F(GrabCommandTest, AFailedCaptureShowsTheWindowBeforeTheErrorBox)
{
    screen->failure = "The screen cannot be read";
    for (QAction* command : {window->Sendmydesktop1, window->Grabscreenarea1}) {
        // Cleared for each command, so back() is that command's error box and not one left over
        // from the previous round.
        dialogs->shown.clear();
        bool visibleAtErrorBox = false;
        // Only the error box records visibility, so the confirmation box shown first by the full
        // grab does not count.
        dialogs->whileShown = [&](const ScriptedDialogs::Shown& box) {
            if (box.icon == MessageIcon::Error)
                visibleAtErrorBox = window->isVisible();
        };
        command->trigger();
        ASSERT_FALSE(dialogs->shown.empty());
        // The screen's text comes back with a full stop added.
        EXPECT_EQ(dialogs->shown.back().text, "The screen cannot be read.");
        EXPECT_TRUE(visibleAtErrorBox) << command->text().toStdString();
        // After a failed area grab the overlay must not stay open.
        EXPECT_FALSE(fmAreaCapture->isVisible());
    }
    EXPECT_TRUE(WrittenPictureFiles().empty());
    EXPECT_FALSE(window->Busy());
}

// The press and release points are in overlay coordinates, which are the desktop pixels divided by
// pixelRatio. With ratio 2, the press (10,15) and the release (110,40) become (20,30) and
// (220,80), the same 200x50 cut-out as the small case. A drag that goes up and to the left is
// normalised, and a release past the 640x480 edge is clipped: (600,400) to (700,500) gives 40x80.
struct AreaCase {
    const char* name;
    double pixelRatio;
    QPointF press;
    QPointF release;
    // The expected cut-out in desktop pixels.
    QRect cutOut;
    QSize previewSize;
    int panelLeft;
};

class AreaGrabTest : public GrabCommandTest, public testing::WithParamInterface<AreaCase> {};

TEST_P(AreaGrabTest, SendWritesTheCutOutAndLeavesTheDesktopFileAlone)
{
    const AreaCase& area = GetParam();
    // Only the ratio changes; the desktop picture stays 640x480.
    screen->desktop.pixelRatio = area.pixelRatio;
    WriteDataFile("desktop-orig.bmp", "earlier full grab");

    window->btnGrabArea->click();
    EXPECT_EQ(screen->calls, "wait;grab;");
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(fmAreaCapture->isVisible());
    // The overlay covers the desktop in logical pixels: at ratio 2 it is 320x240.
    EXPECT_EQ(fmAreaCapture->geometry(), QRect(0, 0, qRound(640 / area.pixelRatio), qRound(480 / area.pixelRatio)));

    Mouse(QEvent::MouseButtonPress, area.press, Qt::LeftButton, Qt::LeftButton);
    // A move with the left button held, halfway between the two points, draws the band and must
    // set the cross cursor.
    Mouse(QEvent::MouseMove, (area.press + area.release) / 2, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    AnswerPreview(SendIt);
    Mouse(QEvent::MouseButtonRelease, area.release, Qt::LeftButton, Qt::NoButton);

    // The release must remove the override cursor again, whatever the preview answer.
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_FALSE(fmAreaCapture->isVisible());
    ASSERT_TRUE(previewSeen.shown);
    EXPECT_FALSE(previewSeen.mainWindowVisible);
    EXPECT_EQ(previewSeen.outerSize, area.previewSize);
    EXPECT_EQ(previewSeen.panelLeft, area.panelLeft);
    EXPECT_TRUE(window->isVisible());

    // The expected picture is cut straight from the known desktop, so a wrong offset or a wrong
    // size fails the bitmap comparison.
    const RgbImage cutOut = Crop(desktop, area.cutOut.x(), area.cutOut.y(), area.cutOut.width(), area.cutOut.height());
    EXPECT_TRUE(SamePicture(ReadBitmap("dtop-area1.bmp"), cutOut));
    ExpectCaptureJpegShows(cutOut);
    EXPECT_EQ(ReadDataFile("desktop-orig.bmp"), "earlier full grab");
    EXPECT_EQ(window->imgCapture->pixmap().size(), QSize(cutOut.width, cutOut.height));
    EXPECT_TRUE(window->Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Areas, AreaGrabTest,
    testing::Values(AreaCase{"small", 1, {20, 30}, {220, 80}, {20, 30, 200, 50}, {310, 174}, 35},
                    AreaCase{"dragged backwards", 1, {420, 350}, {20, 50}, {20, 50, 400, 300}, {410, 374}, 85},
                    AreaCase{"beyond the edge", 1, {600, 400}, {700, 500}, {600, 400, 40, 80}, {310, 174}, 35},
                    AreaCase{"scale factor 2", 2, {10, 15}, {110, 40}, {20, 30, 200, 50}, {310, 174}, 35}),
    [](const testing::TestParamInfo<AreaCase>& info) {
        // Spaces are replaced because gtest accepts only letters, digits and underscores in
        // parameter names.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST_F(GrabCommandTest, NoThanksAndTheCloseBoxWriteAndSendNothing)
{
    for (auto answer : {NoThanks, CloseBox}) {
        // Reset in each round, so shown proves that this round's preview appeared.
        previewSeen = {};
        window->Grabscreenarea1->trigger();
        AnswerPreview(answer);
        // Drag takes the press point, the points of the moves in between, and the release point.
        Drag({20, 30}, {{100, 100}}, {220, 80});
        EXPECT_TRUE(previewSeen.shown);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(fmAreaCapture->isVisible());
    }
    EXPECT_TRUE(WrittenPictureFiles().empty());
    // A refused preview leaves the capture picture empty and the window not busy.
    EXPECT_TRUE(window->imgCapture->pixmap().isNull());
    EXPECT_FALSE(window->Busy());
}

TEST_F(GrabCommandTest, ASelectionWithoutWidthOrHeightCallsTheGrabOff)
{
    struct Release {
        QPointF at;
        Qt::MouseButton button;
    };
    // A release at the press point gives a selection with no size. (50,200) gives zero width and
    // (300,60) gives zero height, and the button does not matter.
    for (const Release& release : {Release{{50, 60}, Qt::LeftButton}, Release{{50, 200}, Qt::RightButton},
                                   Release{{300, 60}, Qt::MiddleButton}}) {
        window->btnGrabArea->click();
        AnswerPreview(SendIt);
        Drag({50, 60}, {}, release.at, release.button);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(fmAreaCapture->isVisible());
        // Lets the events queued by this round run before the next grab starts.
        QApplication::processEvents();
    }
    EXPECT_FALSE(previewSeen.shown);
    EXPECT_TRUE(WrittenPictureFiles().empty());
    EXPECT_FALSE(window->Busy());
}

TEST_F(GrabCommandTest, RightAndMiddleButtonsSelectFromPressToReleaseWithoutABand)
{
    // The tray entry: after the first send the window is busy and its button disabled.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        window->Grabscreenarea1->trigger();
        // A press with a right or middle button starts a selection just as the left one does.
        Mouse(QEvent::MouseButtonPress, {300, 200}, button, button);
        Mouse(QEvent::MouseMove, {250, 150}, Qt::NoButton, button);
        EXPECT_TRUE(SamePicture(fmAreaCapture->Picture(), desktop)) << "no band without the left button";
        AnswerPreview(SendIt);
        // From the press (300,200) to the release (100,120) the selection is normalised to x 100,
        // y 120, 200x80.
        Mouse(QEvent::MouseButtonRelease, {100, 120}, button, Qt::NoButton);
        EXPECT_TRUE(SamePicture(ReadBitmap("dtop-area1.bmp"), Crop(desktop, 100, 120, 200, 80)));
        QApplication::processEvents();
    }
}

TEST_F(GrabCommandTest, AnOverlayClosedByTheWindowSystemBringsTheMainWindowBack)
{
    window->btnGrabArea->click();
    // A move with no button pressed draws nothing.
    Mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    fmAreaCapture->close();
    EXPECT_FALSE(fmAreaCapture->isVisible());
    EXPECT_TRUE(window->isVisible());
    // Closing the overlay any other way must still remove the override cursor and show the main
    // window again.
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(WrittenPictureFiles().empty());
}

// The band inverts red and green and keeps blue: the not-xor mix of a blue pen.
TEST_F(GrabCommandTest, TheBandMarksOnlyItsOutlineAndDrawingItAgainRestoresEveryPixel)
{
    window->btnGrabArea->click();
    Mouse(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, {300, 250}, Qt::NoButton, Qt::LeftButton);
    // The first band is drawn again to erase it before the new one is drawn, so only the band from
    // (20,30) to (120,90) may remain.
    Mouse(QEvent::MouseMove, {120, 90}, Qt::NoButton, Qt::LeftButton);

    const RgbImage& frozen = fmAreaCapture->Picture();
    int marked = 0;
    for (int y = 0; y < desktop.height; ++y)
        for (int x = 0; x < desktop.width; ++x) {
            const std::uint8_t* now = frozen.Row(y) + x * 3;
            const std::uint8_t* was = desktop.Row(y) + x * 3;
            if (std::equal(now, now + 3, was))
                continue;
            ++marked;
            // The end point is exclusive, so the outline runs over x 20..119 and y 30..89.
            const bool onOutline =
                (x == 20 || x == 119) ? (y >= 30 && y <= 89) : (y == 30 || y == 89) && x >= 20 && x <= 119;
            ASSERT_TRUE(onOutline) << x << "," << y;
            EXPECT_EQ(now[0], 255 - was[0]);
            EXPECT_EQ(now[1], 255 - was[1]);
            EXPECT_EQ(now[2], was[2]);
        }
    // Dashes and gaps: part of the outline, never all of it.
    EXPECT_GT(marked, 50);
    // 2 * (100 + 60) is more than the outline has, so reaching it would mean the band was drawn
    // solid.
    EXPECT_LT(marked, 2 * (100 + 60));

    AnswerPreview(NoThanks);
    // A release at the far corner selects up to the desktop edge: 640-20 by 480-30 gives 620x450.
    // The picture then equals the plain crop, so erasing the band restored every pixel.
    Mouse(QEvent::MouseButtonRelease, {640, 480}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(SamePicture(fmAreaCapture->Picture(), Crop(desktop, 20, 30, 620, 450)));
}

} // namespace
