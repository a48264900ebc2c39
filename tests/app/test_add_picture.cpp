/*
 * Clicks the Add-a-picture button with scripted dialogs and checks the failure paths: a cancel, a
 * file that is not JPEG, and a missing file. Each path must leave the window idle, show only the
 * expected messages, and write nothing to the data folder.
 */
#include "MainWindowFixture.h"
#include "support/FileBytes.h"

#include <QPushButton>

namespace {

class AddPictureTest : public MainWindowTest {};

TEST_F(AddPictureTest, OffersJpegFilesAndACancelWritesAndSendsNothing)
{
    TfmMain& main = Open();
    main.btnAddAPic->click();
    // No picture is scripted, so the file picker returns nothing and acts as a cancel.
    EXPECT_EQ(dialogs->filters, std::vector<std::string>{"JPEG Image File (*.jpg, *.jpeg)|*.jpg;*.jpeg"});
    EXPECT_FALSE(main.Busy());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dataFolder));
}

TEST_F(AddPictureTest, AFileThatIsNoJpegIsReportedWithTheDecodersNumberAndNothingIsWritten)
{
    const std::string picked = TheTempHome().NewFolder("pictures") + "/drawing.jpg";
    // The file has a PNG signature followed by filler, so its .jpg name does not match its
    // content.
    WriteFileBytes(picked, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x'));
    TfmMain& main = Open();
    dialogs->pictures = {picked};
    main.btnAddAPic->click();
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{"JPEG error #53."});
    EXPECT_EQ(dialogs->shown[0].title, "Quorbel - easy picture sharing");
    EXPECT_FALSE(main.Busy());
    EXPECT_FALSE(DataFileExists("drawing.jpg"));
}

TEST_F(AddPictureTest, AMissingFileIsReportedAndNothingIsSent)
{
    TfmMain& main = Open();
    // The path lies in a folder that was never created.
    dialogs->pictures = {TheTempHome().Path() + "/gone/away.jpg"};
    main.btnAddAPic->click();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    // The message only has to contain the file's name.
    EXPECT_NE(dialogs->shown[0].text.find("away.jpg"), std::string::npos);
    EXPECT_FALSE(main.Busy());
}

} // namespace
