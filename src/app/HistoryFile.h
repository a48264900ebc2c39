#pragma once
#include <string>
#include <string_view>

#include "app/HistoryEntries.h"

// The upload history file: one entry per line, each line ending in CR LF.

// Reads the whole file, with writing by others shut out while it is open, and
// splits it as HistoryEntries::FromText does. Throws UserError naming the file
// when it cannot be opened or read.
HistoryEntries ReadHistoryFile(const std::string& path);

// Replaces the file with the entries. The old file stays whole when this fails
// with UserError("Unable to write to <path>").
void WriteHistoryFile(const std::string& path, const HistoryEntries& entries);

// The link kept for an uploaded picture: the site base address, "/l", the id.
std::string HistoryEntryFor(const std::string& imageId);

// The picture id inside an entry: its last five characters, or the whole
// entry when it is shorter.
std::string ImageIdOfEntry(std::string_view entry);
