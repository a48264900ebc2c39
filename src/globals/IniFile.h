#pragma once
#include <cstddef>
#include <string>

// An INI file read and written one key per call, with the rules of private
// profile strings:
// - Section and key names match without regard to ASCII letter case. Every
//   section of the same name is searched; the first key of the name wins.
// - A line "[name]" starts a section (blanks inside the brackets are ignored,
//   text after the "]" too). A line "key=value" is a key; the first "=" ends the
//   name. Lines starting with ";" are comments. Lines before the first section
//   belong to none.
// - A value is read with the blanks around it removed, then one pair of
//   matching quotes (" or ') around the whole value removed: key = " a b "
//   reads as " a b ". An empty value reads as empty text, not as the default.
//   At most MaxValueLength characters are read.
// - A read of a missing or unreadable file, a missing section or a missing key
//   gives the caller's default.
// - A write reads the file as it is now and replaces it atomically: the key's
//   line is rewritten (its name spelled as in the file), a missing key is added
//   after the last key of the section's first occurrence, a missing section is
//   added at the end. Every other line stays byte for byte. New lines end like
//   the file's first line, CR LF in a new file. A failed write leaves the old
//   file whole and throws UserError("Unable to write to <path>").
class IniFile {
public:
    static constexpr std::size_t MaxValueLength = 2047;

    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Throws std::invalid_argument when the section, key or value holds a line
    // break, or the key holds "=": such text cannot stand on one line.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};
