#pragma once
#include <string>

// The platform's path rules: what separates folders, where per-user data lives,
// and where the running program is.

// The folder separator as text ("/" here, "\" on Windows).
std::string PathSeparator();

// Everything after the path's last folder separator; the whole path when it has none.
std::string FileNamePart(const std::string& path);

// The user's application-data folder without a trailing separator, or empty text
// when the system cannot give one.
std::string AppDataFolder();

// The running program's absolute path.
std::string ExecutablePath();
