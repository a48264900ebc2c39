/*
 * Checks the bundled share-icon and main-window pictures by their pixels. Each image must have its
 * size, an alpha channel, fully transparent top-left corners and at least one drawn pixel. IsClear
 * tests a rectangle for zero alpha. DrawnColumnRuns builds on it to count separate groups of
 * non-empty columns, which is how the strip's icon count is checked.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/Artwork.h"
#include "share/ShareIcons.h"

namespace {

// True when every pixel in the rectangle has alpha 0, and an empty rectangle also gives true.
// QRect's bottom and right are inclusive, hence the <= bounds.
bool IsClear(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Columns of the picture that hold something, counted as separate runs.
int DrawnColumnRuns(const QImage& image)
{
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        // A column counts as drawn if any of its pixels has non-zero alpha. A run starts only on a
        // change from clear to drawn, so drawn columns 0–4, a clear column 5 and drawn columns 6–9
        // give 2.
        const bool drawn = !IsClear(image, QRect(x, 0, 1, image.height()));
        if (drawn && !inRun)
            ++runs;
        inRun = drawn;
    }
    return runs;
}

TEST(ShareIcons, HaveTheirSizesTransparentCornersAndDifferentLooks)
{
    const std::pair<ShareTarget, QSize> icons[] = {
        {ShareTarget::Facebook, {60, 60}}, {ShareTarget::Twitter, {60, 60}}, {ShareTarget::StumbleUpon, {60, 60}},
        {ShareTarget::Digg, {60, 60}},     {ShareTarget::Reddit, {60, 60}},  {ShareTarget::Email, {59, 60}},
    };
    std::vector<QImage> seen;
    for (const auto& [target, size] : icons) {
        const QImage image = ShareIcon(target).toImage();
        EXPECT_EQ(image.size(), size) << int(target);
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_TRUE(IsClear(image, QRect(0, 0, 2, 2)));
        EXPECT_FALSE(IsClear(image, image.rect()));
        // Every icon must differ from all earlier ones, so no two targets can share one picture.
        for (const QImage& other : seen)
            EXPECT_NE(image, other) << int(target);
        seen.push_back(image);
    }
}

TEST(MainWindowArtwork, LogoLeavesRoomForTheTaglineAndTheBusyIndicator)
{
    const QImage logo = Artwork::Logo().toImage();
    ASSERT_EQ(logo.size(), QSize(294, 92));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_FALSE(IsClear(logo, logo.rect()));
    // The tagline label lies over the logo at 178, 69 (115 x 16), the busy indicator at 132, 74.
    EXPECT_TRUE(IsClear(logo, QRect(178, 69, 115, 16)));
    EXPECT_TRUE(IsClear(logo, QRect(132, 74, 32, 18)));
}

TEST(MainWindowArtwork, StripShowsSixIconsAndTrayIconIs48)
{
    const QImage strip = Artwork::ShareStrip().toImage();
    EXPECT_EQ(strip.size(), QSize(345, 56));
    EXPECT_EQ(DrawnColumnRuns(strip), 6);

    const QIcon tray = Artwork::TrayIcon();
    EXPECT_EQ(tray.availableSizes(), QList<QSize>{QSize(48, 48)});
    const QImage trayImage = tray.pixmap(48, 48).toImage();
    EXPECT_TRUE(IsClear(trayImage, QRect(0, 0, 2, 2)));
    EXPECT_FALSE(IsClear(trayImage, trayImage.rect()));
}

} // namespace
