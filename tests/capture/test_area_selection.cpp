/*
 * Tests the area selection over a picture preview. Mouse steps are mapped with ToPicturePoint from
 * view to picture coordinates and fed to AreaSelection's Press, Move and Release, and every band
 * rectangle they return is counted. Bands are drawn by inversion, so by the release each must have
 * been returned an even number of times. The final selection must come out ordered and clamped to
 * the picture. Further tests pin down single AreaSelection calls, the mapping of view points,
 * CutToSelection and the preview dialog's size and panel position.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "TestPictures.h"
#include "capture/AreaSelection.h"
#include "capture/PreviewLayout.h"

namespace {

// One mouse event over the overlay, in view coordinates.
struct MouseStep {
    // Only Move steps use leftHeld; Press and Release steps leave it false.
    enum Kind { Press, Move, Release } kind;
    double x;
    double y;
    bool leftHeld = false;
};

// Worked bandsShown: in "right and down" the band to 50,60 is drawn, then undone when the band to
// 100,80 is drawn, and the release undoes that one. That makes two different bands, each drawn
// twice.
struct DragCase {
    const char* name;
    PictureView view;
    std::vector<MouseStep> steps;
    PictureRect selection;
    // How many different bands were drawn at some point.
    std::size_t bandsShown;
};

// As the cases use them: an x and y offset subtracted from view positions, a scale that multiplies
// them, and the picture's width and height that bound the result.
constexpr PictureView Unscaled{0, 0, 1, 1920, 1080};
constexpr PictureView ScaledByTwo{0, 0, 2, 1920, 1080};

using Step = MouseStep;

// Selections are ordered left, top, right, bottom whatever the drag direction, and clamped to the
// picture; e.g. with ScaledByTwo the release at 961,541 maps to 1922,1082 and ends at 1920,1080. A
// drag with no width or height shows no band. Moves without the left button draw nothing, so the
// release point decides.
const DragCase DragCases[] = {
    {"right and down",
     Unscaled,
     {{Step::Press, 10, 20}, {Step::Move, 50, 60, true}, {Step::Move, 100, 80, true}, {Step::Release, 100, 80}},
     {10, 20, 100, 80},
     2},
    {"left and up",
     Unscaled,
     {{Step::Press, 100, 80}, {Step::Move, 50, 60, true}, {Step::Move, 10, 20, true}, {Step::Release, 10, 20}},
     {10, 20, 100, 80},
     2},
    {"right and up",
     Unscaled,
     {{Step::Press, 10, 80}, {Step::Move, 100, 20, true}, {Step::Release, 100, 20}},
     {10, 20, 100, 80},
     1},
    {"left and down",
     Unscaled,
     {{Step::Press, 100, 20}, {Step::Move, 10, 80, true}, {Step::Release, 10, 80}},
     {10, 20, 100, 80},
     1},
    {"release away from the last band",
     Unscaled,
     {{Step::Press, 10, 20}, {Step::Move, 50, 50, true}, {Step::Release, 70, 90}},
     {10, 20, 70, 90},
     1},
    {"right or middle button: no band, release decides",
     Unscaled,
     {{Step::Press, 30, 40}, {Step::Move, 90, 90, false}, {Step::Release, 90, 95}},
     {30, 40, 90, 95},
     0},
    {"other button backwards",
     Unscaled,
     {{Step::Press, 90, 95}, {Step::Move, 10, 10}, {Step::Release, 30, 40}},
     {30, 40, 90, 95},
     0},
    {"second button pressed during a drag starts anew",
     Unscaled,
     {{Step::Press, 10, 10}, {Step::Move, 40, 40, true}, {Step::Press, 60, 60}, {Step::Release, 80, 90}},
     {60, 60, 80, 90},
     1},
    {"click without a drag", Unscaled, {{Step::Press, 5, 5}, {Step::Release, 5, 5}}, {5, 5, 5, 5}, 0},
    {"straight drag shows no band",
     Unscaled,
     {{Step::Press, 5, 5}, {Step::Move, 50, 5, true}, {Step::Release, 50, 5}},
     {5, 5, 50, 5},
     0},
    {"beyond the picture",
     Unscaled,
     {{Step::Press, 1900, 1000}, {Step::Move, 2500, 1200, true}, {Step::Release, 2600, 1300}},
     {1900, 1000, 1920, 1080},
     1},
    {"before the picture",
     Unscaled,
     {{Step::Press, 30, 30}, {Step::Move, -8, -3, true}, {Step::Release, -8, -3}},
     {0, 0, 30, 30},
     1},
    {"scale factor 2",
     ScaledByTwo,
     {{Step::Press, 10, 20}, {Step::Move, 150, 100, true}, {Step::Release, 150, 100}},
     {20, 40, 300, 200},
     1},
    {"scale factor 2 at the far corner",
     ScaledByTwo,
     {{Step::Press, 900, 500}, {Step::Move, 960, 540, true}, {Step::Release, 961, 541}},
     {1800, 1000, 1920, 1080},
     1},
};

class DragTest : public testing::TestWithParam<DragCase> {};

// Every band is drawn by inversion, so a band that was drawn an even number of
// times has left no trace: at the release all of them must have been.
TEST_P(DragTest, EndsWithTheSelectionAndNoBandLeft)
{
    const DragCase& drag = GetParam();
    AreaSelection selection;
    std::map<std::tuple<int, int, int, int>, int> timesDrawn;
    // Records each returned band by its corners. A band with no area would be an invisible
    // inversion, so none may be returned.
    const auto draw = [&](const std::vector<PictureRect>& bands) {
        for (const PictureRect& band : bands) {
            EXPECT_FALSE(band.Empty());
            ++timesDrawn[{band.left, band.top, band.right, band.bottom}];
        }
    };
    std::optional<PictureRect> result;
    for (const MouseStep& step : drag.steps) {
        // Mapping comes first, so scaling and clamping happen before AreaSelection sees the point.
        const PicturePoint at = ToPicturePoint(step.x, step.y, drag.view);
        switch (step.kind) {
        case MouseStep::Press: draw(selection.Press(at)); break;
        case MouseStep::Move: draw(selection.Move(at, step.leftHeld)); break;
        case MouseStep::Release: {
            const AreaSelection::Released released = selection.Release(at);
            draw(released.bands);
            result = released.selection;
            break;
        }
        }
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, drag.selection);
    // After the release, the start and end accessors also hold the ordered corners, not the raw
    // press and release points.
    EXPECT_EQ((std::vector<int>{selection.StartX(), selection.StartY(), selection.EndX(), selection.EndY()}),
              (std::vector<int>{drag.selection.left, drag.selection.top, drag.selection.right, drag.selection.bottom}));
    EXPECT_EQ(timesDrawn.size(), drag.bandsShown);
    // An odd count means the band's inversion was never undone, so it stays visible.
    for (const auto& [band, times] : timesDrawn)
        EXPECT_EQ(times % 2, 0) << "a band stays in the picture";
}

// Test names may hold only letters, digits and underscores, so any other character becomes '_';
// e.g. "right and down" becomes right_and_down. Case names must stay distinct after this.
INSTANTIATE_TEST_SUITE_P(Drags, DragTest, testing::ValuesIn(DragCases),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Press draws nothing. Each left-held Move returns the old band to undo it, then the new one; here
// the start 10,10 and the point 5,20 are ordered into {5, 10, 10, 20}. A Move without the left
// button leaves the band shown, and Release returns only the band still shown.
TEST(AreaSelection, ABandFollowsTheLeftDragOnly)
{
    AreaSelection selection;
    EXPECT_TRUE(selection.Press({10, 10}).empty());
    EXPECT_EQ(selection.Move({30, 40}, true), (std::vector<PictureRect>{{10, 10, 30, 40}}));
    EXPECT_EQ(selection.Move({5, 20}, true), (std::vector<PictureRect>{{10, 10, 30, 40}, {5, 10, 10, 20}}));
    EXPECT_TRUE(selection.Move({90, 90}, false).empty());
    EXPECT_EQ(selection.Release({90, 90}).bands, (std::vector<PictureRect>{{5, 10, 10, 20}}));
}

// After PictureReplaced, the band drawn into the old picture is forgotten, so the next Press has
// nothing to invert.
TEST(AreaSelection, ABandInAReplacedPictureIsNotTakenAwayAgain)
{
    AreaSelection selection;
    selection.Press({10, 10});
    selection.Move({30, 40}, true);
    selection.PictureReplaced();
    EXPECT_TRUE(selection.Press({0, 0}).empty());
}

TEST(PicturePoints, ViewPositionsMapToPicturePixelsWithinThePicture)
{
    struct Case {
        PictureView view;
        double x, y;
        PicturePoint expected;
    };
    // The cases show the offset subtracted, the scale applied and the result held from 0 up to the
    // picture width and height inclusive. E.g. 250,120 in a 200 × 100 picture gives 200,100, and
    // 10.666667 × 1.5 gives 16.
    const Case cases[] = {
        {{0, 0, 1, 200, 100}, 12, 34, {12, 34}},          {{0, 0, 1, 200, 100}, -5, 50, {0, 50}},
        {{0, 0, 1, 200, 100}, 250, 120, {200, 100}},      {{10, 5, 1, 200, 100}, 15, 5, {5, 0}},
        {{0, 0, 2, 400, 200}, 10, 20, {20, 40}},          {{0, 0, 2, 400, 200}, 150, 120, {300, 200}},
        {{0, 0, 1.5, 300, 150}, 10.666667, 20, {16, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToPicturePoint(c.x, c.y, c.view), c.expected) << c.x << "," << c.y;
}

TEST(CutToSelection, KeepsExactlyTheSelectedPixels)
{
    const RgbImage original = NumberedPicture(50, 40);
    // The cases cover an inner area, the whole picture, only the last pixel, and a rectangle of
    // width 0 that leaves an empty buffer.
    const PictureRect selections[] = {{7, 5, 30, 25}, {1, 1, 50, 40}, {0, 0, 50, 40}, {49, 39, 50, 40}, {3, 3, 3, 9}};
    for (const PictureRect& selection : selections) {
        RgbImage picture = original;
        CutToSelection(picture, selection);
        ASSERT_EQ(picture.width, selection.Width());
        ASSERT_EQ(picture.height, selection.Height());
        ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(selection.Width()) * selection.Height() * 3);
        // Each row of the cut must equal the original row at top + y, starting at byte left × 3.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width * 3; ++x)
                ASSERT_EQ(picture.Row(y)[x], original.Row(selection.top + y)[selection.left * 3 + x])
                    << "at " << x / 3 << "," << y;
    }
    RgbImage picture = original;
    // A right edge of 51 lies past the 50-pixel width.
    EXPECT_THROW(CutToSelection(picture, {10, 10, 51, 20}), std::invalid_argument);
}

TEST(PreviewLayout, SizeFollowsTheCutOutAboveTheSmallestDialog)
{
    struct Case {
        int width, height;
        OuterSize outer;
        int panelLeft;
    };
    // The outer size is the cut-out plus 10 by 74, but never below 310 × 174. The panel left is
    // (outer width − 241) / 2 rounded up; e.g. (810 − 241) / 2 = 284.5 gives 285.
    const Case cases[] = {
        {200, 50, {310, 174}, 35},  {800, 600, {810, 674}, 285}, {300, 100, {310, 174}, 35},
        {301, 101, {311, 175}, 35}, {0, 0, {310, 174}, 35},      {1920, 1080, {1930, 1154}, 845},
    };
    for (const Case& c : cases) {
        const OuterSize outer = PreviewOuterSize(c.width, c.height);
        EXPECT_EQ(outer, c.outer) << c.width << " x " << c.height;
        EXPECT_EQ(CentredPanelLeft(outer.width, 241), c.panelLeft) << c.width << " x " << c.height;
    }
}

} // namespace
