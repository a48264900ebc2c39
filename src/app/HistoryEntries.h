#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The upload history's entries, held the way the history file holds them: one
// text in which every entry is followed by CR LF, and where each entry starts
// in it. A file already in that form is kept byte for byte, and the file is
// written from the text as it stands.
class HistoryEntries {
public:
    HistoryEntries() = default;

    // The entries of a file's text, split at CR LF, at a lone CR and at a lone
    // LF. Empty lines are entries; a line break at the very end adds none, and
    // an empty text holds none.
    static HistoryEntries FromText(std::string text);

    std::size_t Count() const { return starts_.size(); }
    // The entry without its line end; it stays valid until the next Append.
    std::string_view At(std::size_t index) const;
    // Adds the entry's bytes, as they are, at the end. The entries stay as they
    // were when this throws.
    void Append(std::string_view entry);

    // The file's text: every entry followed by CR LF.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::vector<std::size_t> starts_;
};
