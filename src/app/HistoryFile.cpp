/*
 * Reads and atomically writes the history file, and converts between picture ids and the links
 * stored as entries.
 */
#include "app/HistoryFile.h"

#include "globals/ServiceAddress.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/UserError.h"

namespace {

constexpr std::size_t ImageIdLength = 5;

} // namespace

HistoryEntries ReadHistoryFile(const std::string& path)
{
    std::string text;
    {
        // The scope ends the reader's life, releasing the file, before the text is split.
        LockedFileReader reader(path);
        text = reader.ReadAll();
    }
    return HistoryEntries::FromText(std::move(text));
}

void WriteHistoryFile(const std::string& path, const HistoryEntries& entries)
{
    try {
        WriteFileAtomically(path, entries.Text());
    } catch (const UserError&) {
        // Any UserError is replaced by one naming the path; other exceptions pass through
        // unchanged.
        throw UserError("Unable to write to " + path);
    }
}

std::string HistoryEntryFor(const std::string& imageId) { return ServiceAddress::SiteBase() + "/l" + imageId; }

std::string ImageIdOfEntry(std::string_view entry)
{
    // For example, "abcdefg" yields "cdefg", and a three-character entry is returned whole.
    return std::string(entry.size() <= ImageIdLength ? entry : entry.substr(entry.size() - ImageIdLength));
}
