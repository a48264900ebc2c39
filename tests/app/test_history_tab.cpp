/*
 * Tests the history tab of the main window against a data folder prepared for each test. The
 * fixture's recording shell and scripted dialogs stand in for real ones. The tests cover viewing,
 * sharing, clearing and adding entries, and how read and write failures of history.txt are shown
 * while the window stays usable.
 */
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>

#include "app/HistoryList.h"
#include "globals/ServiceAddress.h"
#include "share/Social.h"
#include "support/FileSizeLimit.h"
#include "MainWindowFixture.h"

namespace {

class HistoryTabTest : public MainWindowTest {
protected:
    // Reads the entries from the model in row order.
    std::vector<std::string> ListedEntries() const
    {
        std::vector<std::string> entries;
        for (int row = 0; row < window->historyEntries->rowCount(); ++row)
            entries.push_back(window->historyEntries->Entry(row));
        return entries;
    }

    int SelectedRow() const
    {
        const QModelIndexList selected = window->lstHistory->selectionModel()->selectedRows();
        // Gives -1 when nothing is selected.
        return selected.isEmpty() ? -1 : selected.first().row();
    }
};

// With no history file the list is empty, and each button returns without calling the shell,
// showing a dialog or writing the file.
TEST_F(HistoryTabTest, OnAFirstRunTheButtonsDoNothingAndNoFileIsWritten)
{
    TfmMain& main = Open();
    main.btnGoClick();
    main.btnShareClick();
    main.btnClearListClick();
    EXPECT_TRUE(shell->calls.empty());
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(DataFileExists("history.txt"));
}

TEST_F(HistoryTabTest, ViewOnOpensTheSelectedEntryOrSelectsTheFirst)
{
    WriteDataFile("history.txt", "http://a/lAAAAA\nhttp://a/lBBBBB\nhttp://a/lCCCCC\n");
    TfmMain& main = Open();
    EXPECT_EQ(ListedEntries(), (std::vector<std::string>{"http://a/lAAAAA", "http://a/lBBBBB", "http://a/lCCCCC"}));

    // With nothing selected, View On selects row 0 and opens it. The second click opens the
    // current row, 2.
    main.btnGoClick();
    EXPECT_EQ(SelectedRow(), 0);
    main.lstHistory->setCurrentIndex(main.historyEntries->index(2));
    main.btnGoClick();
    EXPECT_EQ(shell->Addresses(), (std::vector<std::string>{"http://a/lAAAAA", "http://a/lCCCCC"}));
    EXPECT_EQ(shell->calls[0].owner, ShellOwner::ApplicationWindow);
    EXPECT_EQ(shell->calls[0].show, ShowCommand::Show);
}

TEST_F(HistoryTabTest, ShareOpensTheShareWindowForTheLastFiveCharactersWithoutPreview)
{
    WriteDataFile("history.txt", "http://a/lAb3Xy\r\nxyz\r\n");
    TfmMain& main = Open();
    std::vector<std::string> labels;
    std::vector<bool> previews;
    const auto shareAndLook = [&] {
        // The share window is modal and the click blocks until it closes, so the action must be
        // armed before the click.
        OnNextModalWindow<TfmSocial>([&](TfmSocial& social) {
            labels.push_back(social.lblURL->text().toStdString());
            previews.push_back(social.imgPreview->pixmap().isNull());
        });
        main.btnShareClick();
    };
    shareAndLook();
    main.lstHistory->setCurrentIndex(main.historyEntries->index(1));
    shareAndLook();
    const std::string site = ServiceAddress::SiteBase();
    // The label is the site, "/m" and the entry's last five characters, while the short entry
    // "xyz" is used whole. In both cases the preview is empty.
    EXPECT_EQ(labels, (std::vector<std::string>{site + "/mAb3Xy", site + "/mxyz"}));
    EXPECT_EQ(previews, (std::vector<bool>{true, true}));
}

TEST_F(HistoryTabTest, ClearListAsksAndOnlyYesDeletesTheFileAndEmptiesTheList)
{
    WriteDataFile("history.txt", "http://a/lAAAAA\r\n");
    TfmMain& main = Open();
    // The first answer is No, which keeps the file and the entry. The second is Yes, which deletes
    // both.
    dialogs->answers = {MessageResult::No, MessageResult::Yes};

    main.btnClearListClick();
    EXPECT_EQ(ListedEntries().size(), 1u);
    EXPECT_TRUE(DataFileExists("history.txt"));

    main.btnClearListClick();
    EXPECT_TRUE(ListedEntries().empty());
    EXPECT_FALSE(DataFileExists("history.txt"));
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1].title, "Confirm");
    EXPECT_EQ(dialogs->shown[1].text, "Are you sure you wish to clear the history list?");
    EXPECT_EQ(dialogs->shown[1].icon, MessageIcon::Question);
    EXPECT_EQ(dialogs->shown[1].buttons, MessageButtons::YesNo);

    // After clearing, an added entry starts a new file that holds only that entry.
    main.AddHistoryEntry("ZZZZZ");
    EXPECT_EQ(ReadDataFile("history.txt"), ServiceAddress::SiteBase() + "/lZZZZZ\r\n");
}

TEST_F(HistoryTabTest, AddingWritesEveryLineBackWithCrLf)
{
    // The file has LF breaks and no final break. Adding an entry rewrites every line with CR LF.
    WriteDataFile("history.txt", "one\n\nthree");
    TfmMain& main = Open();
    main.AddHistoryEntry("abcde");
    EXPECT_EQ(ReadDataFile("history.txt"), "one\r\n\r\nthree\r\n" + ServiceAddress::SiteBase() + "/labcde\r\n");
}

TEST_F(HistoryTabTest, AnUnreadableFileAtStartIsNamedInAnErrorBoxAndTheWindowStillOpens)
{
    // A folder named history.txt makes the read fail. The window still opens on the main tab with
    // an error box that names the path.
    std::filesystem::create_directories(dataFolder + "history.txt");
    TfmMain& main = Open();
    EXPECT_TRUE(ListedEntries().empty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].text.find(dataFolder + "history.txt"), std::string::npos);
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(main.pageMain->currentWidget(), main.tabMain);
}

TEST_F(HistoryTabTest, AFailedWriteIsShownTheEntryStaysAndTheOldFileIsWhole)
{
    WriteDataFile("history.txt", "old\r\n");
    TfmMain& main = Open();
    {
        // "old\r\n" is 5 bytes and fits in 8, but the rewritten file with the new link does not.
        // The entry stays in the list even though the file keeps its old content.
        FileSizeLimit diskFull(8);
        main.AddHistoryEntry("abcde");
    }
    EXPECT_EQ(ListedEntries().back(), ServiceAddress::SiteBase() + "/labcde");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].text.find(dataFolder + "history.txt"), std::string::npos);
    EXPECT_EQ(ReadDataFile("history.txt"), "old\r\n");
}

} // namespace
