/*
 * Reads and rewrites INI text one key at a time, reading the whole file afresh on each call.
 * ForEachLine splits the text into Line records, Classify labels each, and a visitor learns
 * whether the line lies in the wanted section and may stop the walk. ReadString takes the first
 * matching key; WriteString lets WithKeySet rewrite or insert a line, then replaces the file
 * atomically.
 */
#include "globals/IniFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/UserError.h"

namespace {

namespace fs = std::filesystem;

enum class FileState { Missing, Read, Unreadable };

struct FileText {
    FileState state;
    std::string bytes;
};

FileText ReadWholeFile(const std::string& path)
{
    std::error_code error;
    // The type is checked before the error: status of an absent path reports not_found together
    // with an error code, and that case must read as Missing, not Unreadable.
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return {FileState::Missing, {}};
    if (error || status.type() != fs::file_type::regular)
        return {FileState::Unreadable, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {FileState::Unreadable, {}};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() counts as a failure; reaching the end of the file is expected.
    if (in.bad())
        return {FileState::Unreadable, {}};
    return {FileState::Read, std::move(bytes)};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

std::string_view StripOneQuotePair(std::string_view value)
{
    // Both ends must hold the same quote mark: "a" and 'a' lose theirs, 'a" keeps both, and a lone
    // quote stays because two characters are needed.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One line of the file: where its text lies and what it says.
struct Line {
    enum class Kind { Other, Section, Key };

    std::size_t begin = 0;
    std::size_t end = 0;  // after the text, before the line break
    std::size_t next = 0; // the start of the following line
    Kind kind = Kind::Other;
    std::string_view name;  // trimmed section or key name, a view into the file text
    std::string_view value; // trimmed key value
};

void Classify(std::string_view text, Line& line)
{
    const std::string_view content = TrimBlanks(text.substr(line.begin, line.end - line.begin));
    if (content.empty() || content.front() == ';')
        return;
    // A '[' line without ']' stays Other and neither starts nor ends a section; text after ']' is
    // ignored, so "[ Program ] x" names "Program".
    if (content.front() == '[') {
        const auto close = content.find(']');
        if (close != std::string_view::npos) {
            line.kind = Line::Kind::Section;
            line.name = TrimBlanks(content.substr(1, close - 1));
        }
        return;
    }
    // The first '=' splits name from value, so "a=b=c" is key "a" with value "b=c", and "=x" is a
    // key with an empty name; a ';' in a value is kept.
    const auto equals = content.find('=');
    if (equals == std::string_view::npos)
        return;
    line.kind = Line::Kind::Key;
    line.name = TrimBlanks(content.substr(0, equals));
    line.value = TrimBlanks(content.substr(equals + 1));
}

// Calls visit(line, inSection) for every line; inSection tells whether the line
// lies in a section named `section`.
template <class Visitor>
void ForEachLine(std::string_view text, const std::string& section, Visitor&& visit)
{
    bool inSection = false;
    std::size_t begin = 0;
    while (begin < text.size()) {
        Line line;
        line.begin = begin;
        const auto feed = text.find('\n', begin);
        line.next = feed == std::string_view::npos ? text.size() : feed + 1;
        line.end = feed == std::string_view::npos ? text.size() : feed;
        // The last line may have no LF; then end and next are both the text's size.
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        Classify(text, line);
        // Only a section line changes inSection, so keys before any section never match and every
        // later same-named section is searched again.
        if (line.kind == Line::Kind::Section)
            inSection = SameName(line.name, section);
        if (!visit(line, inSection))
            return;
        begin = line.next;
    }
}

// New lines end like the file's first line; a file without one gets CR LF.
std::string_view LineBreakOf(std::string_view text)
{
    const auto feed = text.find('\n');
    // Example: "[a]\r\n" gives CR LF, "[a]\n" gives LF, and text with no LF at all gives CR LF.
    if (feed != std::string_view::npos && (feed == 0 || text[feed - 1] != '\r'))
        return "\n";
    return "\r\n";
}

bool HoldsLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

void CheckWritable(const std::string& section, const std::string& key, const std::string& value)
{
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        throw std::invalid_argument("an INI entry cannot hold a line break");
    if (key.find('=') != std::string::npos || section.find(']') != std::string::npos)
        throw std::invalid_argument("an INI key cannot hold \"=\", nor a section \"]\"");
}

std::string WithKeySet(std::string text, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string_view lineBreak = LineBreakOf(text);
    std::optional<Line> found;
    std::optional<std::size_t> insertAt; // after the last key (or header) of the section's first occurrence
    bool sectionSeen = false;
    bool insideFirstOccurrence = false;
    ForEachLine(text, section, [&](const Line& line, bool inSection) {
        if (line.kind == Line::Kind::Section) {
            // Later occurrences of the section are still searched for the key, but insertion stays
            // in the first one.
            insideFirstOccurrence = inSection && !sectionSeen;
            sectionSeen = sectionSeen || inSection;
            if (insideFirstOccurrence)
                insertAt = line.next;
            return true;
        }
        if (line.kind == Line::Kind::Key && inSection) {
            if (SameName(line.name, key)) {
                found = line;
                return false;
            }
            // Only key lines move the insertion point, so a new key lands after the last key,
            // before any comments or blank lines that follow it.
            if (insideFirstOccurrence)
                insertAt = line.next;
        }
        return true;
    });

    if (found) {
        // The name keeps its spelling and indentation; blanks before "=" and the old value go.
        const std::size_t nameEnd = static_cast<std::size_t>(found->name.data() + found->name.size() - text.data());
        text.replace(nameEnd, found->end - nameEnd, "=" + value);
        return text;
    }
    // Example: "[Program]\r\nA=1\r\n;c\r\n" with B=0 gives "[Program]\r\nA=1\r\nB=0\r\n;c\r\n";
    // with no Program section in an empty file, "[Program]\r\nB=0\r\n" is the whole text.
    std::string added;
    if (!insertAt)
        added.append("[").append(section).append("]").append(lineBreak);
    added.append(key).append("=").append(value).append(lineBreak);
    std::size_t at = insertAt.value_or(text.size());
    // When the insertion point is not at a line start, a break goes in first, so a final
    // "[Program]" without a break gets one before the new key.
    if (at > 0 && text[at - 1] != '\n') {
        text.insert(at, lineBreak);
        at += lineBreak.size();
    }
    text.insert(at, added);
    return text;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const FileText file = ReadWholeFile(path_);
    if (file.state != FileState::Read)
        return defaultValue;
    std::optional<std::string> result;
    ForEachLine(file.bytes, section, [&](const Line& line, bool inSection) {
        if (line.kind == Line::Kind::Key && inSection && SameName(line.name, key)) {
            // Quotes are stripped before the cut to MaxValueLength; the first matching key in any
            // same-named section ends the walk.
            result = std::string(StripOneQuotePair(line.value).substr(0, MaxValueLength));
            return false;
        }
        return true;
    });
    return result.value_or(defaultValue);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Checked first, so a refused entry leaves the file untouched and unread.
    CheckWritable(section, key, value);
    FileText file = ReadWholeFile(path_);
    // An existing file that cannot be read must not be replaced by one holding only this key.
    if (file.state == FileState::Unreadable)
        throw UserError("Unable to write to " + path_);
    const std::string updated = WithKeySet(std::move(file.bytes), section, key, value);
    try {
        WriteFileAtomically(path_, updated);
    } catch (const UserError&) {
        throw UserError("Unable to write to " + path_);
    }
}
