#pragma once
#include <string>
#include <string_view>
#include <vector>

// The upload history file: one entry per line, each line ending in CR LF.

// The entries of the file's text, split at CR LF, a lone CR and a lone LF.
// Empty lines are entries; a line break at the very end adds none, and an
// empty text holds none.
std::vector<std::string> SplitHistoryText(std::string_view text);

// The file's text for these entries: each one followed by CR LF.
std::string HistoryFileText(const std::vector<std::string>& entries);

// Reads the whole file, with writing by others shut out while it is open.
// Throws UserError naming the file when it cannot be opened or read.
std::vector<std::string> ReadHistoryFile(const std::string& path);

// Replaces the file with the entries. The old file stays whole when this fails
// with UserError("Unable to write to <path>").
void WriteHistoryFile(const std::string& path, const std::vector<std::string>& entries);

// The link kept for an uploaded picture: the site base address, "/l", the id.
std::string HistoryEntryFor(const std::string& imageId);

// The picture id inside an entry: its last five characters, or the whole
// entry when it is shorter.
std::string ImageIdOfEntry(const std::string& entry);
