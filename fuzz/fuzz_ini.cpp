// The INI routines on any file: reads, then a write of one key and its read-back.
// Input: the section, a newline, the key, a newline, the value, a newline, the file.
#include <algorithm>
#include <fstream>

#include "FuzzSupport.h"
#include "globals/IniFile.h"

namespace {

ScratchFolder& Scratch()
{
    static ScratchFolder folder;
    return folder;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string AsciiUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A name that the file can hold as it stands: a read finds it by the same name.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) && name.front() != ';' &&
           name.front() != '[' && name.find_first_of("\r\n=]") == std::string::npos;
}

// A value that reads back as written: a read trims blanks and one pair of quotes.
bool IsPlainValue(const std::string& value)
{
    if (value.size() > IniFile::MaxValueLength || value.find_first_of("\r\n") != std::string::npos)
        return false;
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
        return false;
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return !quoted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = AsText(data, size);
    const std::string section(TakeField(input, '\n'));
    const std::string key(TakeField(input, '\n'));
    const std::string value(TakeField(input, '\n'));
    const std::string path = Scratch().Path() + "/fuzz.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;

    IniFile file(path);
    const std::string neighbourBefore = file.ReadString(key, section, "\x01missing");
    file.ReadString(section, key, "\x01missing");
    if (!IsPlainName(section) || !IsPlainName(key) || !IsPlainValue(value))
        return 0;

    file.WriteString(section, key, value);
    Check(file.ReadString(section, key, "\x01missing") == value, "a written key reads back as written");
    Check(file.ReadString(AsciiUpper(section), AsciiUpper(key), "\x01missing") == value,
          "names match without regard to letter case");
    if (AsciiUpper(section) != AsciiUpper(key))
        Check(file.ReadString(key, section, "\x01missing") == neighbourBefore, "other keys keep their values");
    return 0;
}
