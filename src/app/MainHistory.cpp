#include <QItemSelectionModel>
#include <QListView>
#include <filesystem>

#include "app/HistoryFile.h"
#include "app/HistoryList.h"
#include "app/Main.h"
#include "globals/ErrorDisplay.h"
#include "globals/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

namespace {

std::string HistoryFilePath() { return DataFolder + "history.txt"; }

} // namespace

void TfmMain::LoadHistory()
{
    const std::string path = HistoryFilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error)
        return;
    historyEntries->ReplaceAll(ReadHistoryFile(path));
}

// A failed write is shown and the entry stays in the list: the caller goes on
// to open the browser and the share window for the picture that did arrive.
void TfmMain::AddHistoryEntry(const std::string& imageId)
{
    historyEntries->Append(HistoryEntryFor(imageId));
    try {
        WriteHistoryFile(HistoryFilePath(), historyEntries->Entries());
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    }
}

// The selected entry; with none selected the first one becomes the selection.
bool TfmMain::ChooseHistoryEntry(std::string& entry)
{
    if (historyEntries->rowCount() == 0)
        return false;
    QModelIndex chosen = lstHistory->currentIndex();
    if (!lstHistory->selectionModel()->isSelected(chosen)) {
        chosen = historyEntries->index(0);
        lstHistory->setCurrentIndex(chosen);
        lstHistory->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    }
    entry = historyEntries->Entry(chosen.row());
    return true;
}

void TfmMain::btnGoClick()
{
    std::string entry;
    if (ChooseHistoryEntry(entry))
        TheShell().Open(entry, ShellOwner::ApplicationWindow, ShowCommand::Show);
}

void TfmMain::btnShareClick()
{
    std::string entry;
    if (ChooseHistoryEntry(entry))
        OpenShareWindow(ImageIdOfEntry(entry), true);
}

void TfmMain::btnClearListClick()
{
    if (historyEntries->rowCount() == 0)
        return;
    if (TheDialogs().Message("Confirm", "Are you sure you wish to clear the history list?", MessageIcon::Question,
                             MessageButtons::YesNo) != MessageResult::Yes)
        return;
    std::error_code ignored;
    std::filesystem::remove(HistoryFilePath(), ignored);
    historyEntries->Clear();
}
