// The history file's split into entries and the text written for them.
#include <algorithm>

#include "FuzzSupport.h"
#include "app/HistoryEntries.h"

// Four properties are checked on each input: no entry holds CR or LF, the entries joined equal the
// input with every CR and LF removed, Text() is each entry followed by CR LF, and Text() reads
// back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = AsText(data, size);
    const HistoryEntries entries = HistoryEntries::FromText(std::string(text));

    std::string joined;
    std::string fileForm;
    for (std::size_t i = 0; i < entries.Count(); ++i) {
        const std::string_view entry = entries.At(i);
        Check(entry.find_first_of("\r\n") == std::string_view::npos, "an entry holds no line break");
        joined += entry;
        fileForm.append(entry).append("\r\n");
    }
    std::string withoutBreaks(text);
    withoutBreaks.erase(
        std::remove_if(withoutBreaks.begin(), withoutBreaks.end(), [](char c) { return c == '\r' || c == '\n'; }),
        withoutBreaks.end());
    // Entries are joined with nothing between them, so "a\r\n\nb" must give entries that join to
    // "ab"; an empty entry adds nothing here, so this check cannot tell a dropped blank line from
    // a kept one.
    Check(joined == withoutBreaks, "the entries are the text without its line breaks");
    Check(entries.Text() == fileForm, "the text is every entry followed by CR LF");
    const HistoryEntries again = HistoryEntries::FromText(entries.Text());
    Check(again.Count() == entries.Count() && again.Text() == entries.Text(), "written entries read back the same");
    return 0;
}
