#pragma once
#include <string>

// The entry that starts the program when the user logs in: one file in the
// user's autostart place that runs the program's executable from its own
// folder, without arguments.

// Where the entry lives; empty text when the system gives no such place.
std::string AutostartEntryPath();

// Writes the entry anew (atomically), creating its folder when missing.
// Throws UserError when the entry cannot be written. Without an autostart
// place there is nothing to write.
void CreateAutostartEntry();

// Deletes the entry. A missing entry, or one that cannot be deleted, is no error.
void RemoveAutostartEntry();
