/*
 * Exercises CircularProgress through its public state. The timer runs only while the widget is
 * really visible, and each Step advances the head of a ring of SegmentCount segments with a fixed
 * trail behind it. A grab of the widget must contain the four segment colours. States snapshots
 * StateOf for every segment in order, so whole rings can be compared at once.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <set>

#include "app/CircularProgress.h"

namespace {

using State = CircularProgress::SegmentState;

std::vector<State> States(const CircularProgress& progress)
{
    std::vector<State> states;
    for (int segment = 0; segment < CircularProgress::SegmentCount; ++segment)
        states.push_back(progress.StateOf(segment));
    return states;
}

TEST(CircularProgress, AnimatesOnlyWhileVisible)
{
    QWidget tab;
    auto* progress = new CircularProgress(&tab);
    EXPECT_EQ(progress->size(), QSize(32, 28));
    progress->hide();
    tab.show();
    EXPECT_FALSE(progress->IsAnimating());
    progress->show();
    EXPECT_TRUE(progress->IsAnimating());
    progress->hide();
    EXPECT_FALSE(progress->IsAnimating());
    progress->show();
    tab.hide();
    // Hiding the parent window stops the animation even though the widget itself was never hidden.
    EXPECT_FALSE(progress->IsAnimating()) << "hidden with its window";
}

TEST(CircularProgress, HeadMovesOneSegmentPerStepWithItsTrail)
{
    CircularProgress progress;
    for (int step = 0; step < 2 * CircularProgress::SegmentCount; ++step) {
        const int head = step % CircularProgress::SegmentCount;
        const int n = CircularProgress::SegmentCount;
        std::vector<State> expected(n, State::Inactive);
        expected[head] = State::Progress;
        // With n segments and the head at 0, segment n-1 is Transition and n-2 through n-5 are
        // Active. Adding n before the modulo keeps the indices non-negative.
        expected[(head + n - 1) % n] = State::Transition;
        for (int behind = 2; behind <= 5; ++behind)
            expected[(head + n - behind) % n] = State::Active;
        ASSERT_EQ(States(progress), expected) << "step " << step;
        progress.Step();
    }
}

TEST(CircularProgress, PaintsTheFourSegmentColours)
{
    CircularProgress progress;
    const QImage image = progress.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    for (const QRgb wanted : {qRgb(0, 206, 206), qRgb(192, 192, 192), qRgb(249, 220, 57), qRgb(255, 128, 64)})
        EXPECT_TRUE(colours.count(wanted & 0xFFFFFF)) << std::hex << wanted;
}

} // namespace
