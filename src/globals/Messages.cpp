/*
 * Builds the upload command message and reads values out of the service's reply by plain text
 * search. GetNodeVal finds the opening tag, looks for the closing tag only within ValueWindow
 * characters after it, and gives NodeValSentinel when either is missing.
 */
#include <algorithm>
#include <cctype>

#include "globals/Globals.h"
#include "platform/Paths.h"

namespace {

// Only the ASCII letters change: the message is 8-bit text in any code page.
std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The reader looks at no more than this many characters after an opening tag.
constexpr std::size_t ValueWindow = 255;

std::size_t FindTag(std::string_view text, const std::string& before, const std::string& name,
                    std::string& foundTag)
{
    // The name as given is tried first, then its lowercase form, so "RES" matches <RES> or <res>
    // but not <Res>.
    for (const std::string& form : {name, AsciiLower(name)}) {
        foundTag = before + form + ">";
        const auto at = text.find(foundTag);
        if (at != std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string BuildCommandMessage(const std::string& pictureFile, const std::string& imageKind)
{
    return "<comm-xml><CMD>1001</CMD><ID>" + std::string("100") + "</ID>" + "<FILENAME>" +
           FileNamePart(pictureFile) + "</FILENAME>" + "<ITYPE>" + imageKind + "</ITYPE>" + "<PATHANDFILE>" +
           pictureFile + "</PATHANDFILE>" + "</comm-xml>";
}

std::string GetNodeVal(const std::string& name, const std::string& message)
{
    std::string tag;
    const auto open = FindTag(message, "<", name, tag);
    if (open == std::string::npos)
        return NodeValSentinel;
    const std::string_view window = std::string_view(message).substr(open + tag.size(), ValueWindow);
    // The closing tag is searched on its own, so its case may differ from the opening tag's; a
    // value longer than 255 characters finds no close and gives the sentinel.
    const auto close = FindTag(window, "</", name, tag);
    if (close == std::string_view::npos)
        return NodeValSentinel;
    return std::string(window.substr(0, close));
}

// Any "error" in any letter case anywhere counts, also inside a value.
bool IsErrorReply(const std::string& reply) { return AsciiLower(reply).find("error") != std::string::npos; }
