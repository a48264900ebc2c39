/*
 * Defines the process-wide settings with the same values DefaultSettings sets, and builds the
 * per-user data folder path.
 */
#include "globals/Globals.h"

#include "platform/Paths.h"

bool ShowAfterUpload = false;
bool ShowShare = true;
bool StartWithWin = false;
bool OpenMinimized = false;
bool CloseToTray = false;

std::string DataFolder;

std::string GetAppDataFolder() { return AppDataFolder(); }

std::string DataFolderFrom(const std::string& appDataFolder)
{
    const std::string separator = PathSeparator();
    // For "/home/u/.config" and "/" this gives "/home/u/.config/quorbel/".
    return appDataFolder + separator + "quorbel" + separator;
}
