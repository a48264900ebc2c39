#pragma once
#include <string>

// Process-wide settings, the data folder, and the routines of the command
// message and the service's reply.

inline constexpr const char* AppTitle = "Quorbel - easy picture sharing";

// The five settings, named after their keys in quorbel.ini.
extern bool ShowAfterUpload;
extern bool ShowShare;
extern bool StartWithWin;
extern bool OpenMinimized;
extern bool CloseToTray;

// The per-user data folder, always ending in the path separator.
extern std::string DataFolder;

// The user's application-data folder without a trailing separator, or empty text.
std::string GetAppDataFolder();
// GetAppDataFolder's result followed by the separator, "quorbel" and the separator;
// the folder "quorbel" at the file-system root when the result is empty.
std::string DataFolderFrom(const std::string& appDataFolder);

// Settings store: quorbel.ini in DataFolder and the autostart entry.
bool LoadSettings();
void DefaultSettings();
void SaveSettings();
void CreateStartupShortcut();
void RemoveStartupShortcut();

// Command message and reply.
inline constexpr const char* NodeValSentinel = "Error:Globals.GetNodeVal";
inline constexpr const char* UploadCommand = "1001";

std::string BuildCommandMessage(const std::string& pictureFile, const std::string& imageKind);
std::string GetNodeVal(const std::string& name, const std::string& message);
bool IsErrorReply(const std::string& reply);
