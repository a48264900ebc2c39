/*
 * Drives the main window through a whole picture upload against a running service. It checks every
 * place the result shows up: the history list and its file, the browser address, the share window,
 * and the picture stored on the service. The fixture points the program's site address at that
 * service for one test and restores it afterwards.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include "ServerUnderTest.h"
#include "app/HistoryList.h"
#include "app/MainWindowFixture.h"
#include "capture/JpegCodec.h"
#include "globals/ServiceAddress.h"
#include "share/Social.h"
#include "support/FileBytes.h"

namespace {

using namespace std::chrono_literals;

// A photograph-sized picture with a pattern that a wrong fit would change.
std::string LargeJpeg(int width, int height)
{
    // Red rises across the picture, green rises down it, and blue alternates between 200 and 40 in
    // 100-pixel squares.
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.Row(y) + x * 3;
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            pixel[2] = static_cast<std::uint8_t>(((x / 100) + (y / 100)) % 2 ? 200 : 40);
        }
    return EncodeJpeg(image, false);
}

class AddPictureEndToEnd : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The service gets a fresh folder of its own under the temporary home.
        server = std::make_unique<ServerUnderTest>(TheTempHome().NewFolder("service"));
        previousSite = ServiceAddress::SiteBase();
        ServiceAddress::OverrideSiteBase(server->SiteUrl());
    }

    void TearDown() override
    {
        // The window is torn down first, while the service and the overridden address still exist.
        MainWindowTest::TearDown();
        ServiceAddress::OverrideSiteBase(previousSite);
        server.reset();
    }

    std::unique_ptr<ServerUnderTest> server;
    std::string previousSite;
};

TEST_F(AddPictureEndToEnd, ALargePictureEndsInTheHistoryTheBrowserAndTheShareWindow)
{
    const std::string picked = TheTempHome().NewFolder("pictures") + "/holiday.jpg";
    WriteFileBytes(picked, LargeJpeg(3000, 2000));
    TfmMain& main = Open();
    // With both flags set, the upload must open the share page in the browser and show the share
    // window.
    ShowAfterUpload = true;
    ShowShare = true;
    dialogs->pictures = {picked};
    std::string shareWindowLink;
    // The share window is modal, so its link is read in a callback when it opens.
    OnNextModalWindow<TfmSocial>([&](TfmSocial& social) { shareWindowLink = social.lblURL->text().toStdString(); });

    main.btnAddAPicClick();
    QElapsedTimer clock;
    clock.start();
    // The upload finishes while the event loop turns, so the loop is pumped in 10 ms slices for at
    // most 20 seconds.
    while (main.Busy() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_FALSE(main.Busy());
    ASSERT_EQ(main.historyEntries->rowCount(), 1);
    const std::string entry = main.historyEntries->Entry(0);
    const std::string site = server->SiteUrl();
    ASSERT_EQ(entry.substr(0, site.size() + 2), site + "/l");
    // The history entry is site + "/l" + id, so the id starts two characters after the site.
    const std::string imageId = entry.substr(site.size() + 2);
    EXPECT_EQ(imageId.size(), 5u);
    EXPECT_EQ(ReadDataFile("history.txt"), entry + "\r\n");
    EXPECT_EQ(shell->Addresses(), std::vector<std::string>{site + "/share.php?p=" + imageId});
    EXPECT_EQ(shareWindowLink, site + "/m" + imageId);
    EXPECT_TRUE(dialogs->shown.empty());

    // The service holds exactly the fitted copy that the program wrote.
    const std::string copy = ReadDataFile("holiday.jpg");
    const auto served = server->Client()->Get("/i/" + imageId + ".jpg");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    // The service hands back exactly the bytes the program wrote to the data folder.
    EXPECT_EQ(served->body, copy);
    const JpegHeader header = ReadJpegHeader(copy);
    EXPECT_EQ(header.width, 1024);
    // 3000 by 2000 fitted to a width of 1024 gives a height of 2000 * 1024 / 3000 = 682.7, rounded
    // to 683.
    EXPECT_EQ(header.height, 683);
    const auto page = server->Client()->Get("/l" + imageId);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(imageId), std::string::npos);
}

} // namespace
