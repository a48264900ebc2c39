// The history file's split into entries and the text written for them.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "app/HistoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = AsText(data, size);
    const std::vector<std::string> entries = SplitHistoryText(text);

    std::string joined;
    for (const std::string& entry : entries) {
        Check(entry.find_first_of("\r\n") == std::string::npos, "an entry holds no line break");
        joined += entry;
    }
    std::string withoutBreaks(text);
    withoutBreaks.erase(std::remove_if(withoutBreaks.begin(), withoutBreaks.end(),
                                       [](char c) { return c == '\r' || c == '\n'; }),
                        withoutBreaks.end());
    Check(joined == withoutBreaks, "the entries are the text without its line breaks");
    Check(SplitHistoryText(HistoryFileText(entries)) == entries, "written entries read back the same");
    return 0;
}
