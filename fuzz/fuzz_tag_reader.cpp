// The tag reader and IsErrorReply on any text. Input: the element name, a
// newline, the message.
#include <algorithm>

#include "FuzzSupport.h"
#include "globals/Globals.h"

namespace {

std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string AsciiUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// A value found is the text between an opening and a closing tag of the name
// as written or in lower case, and fits the reader's window.
void CheckNodeValue(const std::string& name, const std::string& message)
{
    const std::string value = GetNodeVal(name, message);
    if (value == NodeValSentinel)
        return;
    Check(value.size() <= 255, "a value is at most 255 characters");
    bool framed = false;
    for (const std::string& open : {name, AsciiLower(name)})
        for (const std::string& close : {name, AsciiLower(name)})
            framed = framed || message.find("<" + open + ">" + value + "</" + close + ">") != std::string::npos;
    Check(framed, "a value stands between an opening and a closing tag");
}

// What BuildCommandMessage puts in, the tag reader gives back, as long as it
// holds no tag and fits the window.
void CheckCommandMessageRoundTrip(const std::string& path, const std::string& kind)
{
    if (path.find('<') != std::string::npos || kind.find('<') != std::string::npos)
        return;
    const std::string message = BuildCommandMessage(path, kind);
    Check(GetNodeVal("CMD", message) == UploadCommand, "the command message carries the upload command");
    if (path.size() <= 241)
        Check(GetNodeVal("PATHANDFILE", message) == path, "the path comes back unchanged");
    if (kind.size() <= 247)
        Check(GetNodeVal("ITYPE", message) == kind, "the picture kind comes back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input = AsText(data, size);
    const std::string name(TakeField(input, '\n'));
    const std::string message(input);

    CheckNodeValue(name, message);
    CheckCommandMessageRoundTrip(message, name);

    const bool error = IsErrorReply(message);
    Check(error == IsErrorReply(AsciiUpper(message)), "the word error is found in any letter case");
    Check(!error || IsErrorReply(name + message + name), "the word error is found anywhere");
    return 0;
}
