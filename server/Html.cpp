/*
 * Builds the service's HTML pages: HtmlEscape replaces the five markup characters one by one, so
 * "a<b" becomes "a&lt;b", and HtmlPage wraps a page body in the shared head, navigation and
 * footer.
 */
#include "Html.h"

std::string HtmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string HtmlPage(std::string_view title, std::string_view mainHtml)
{
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    // Only the title is escaped here; mainHtml goes in unchanged, so callers escape any text in
    // it.
    page += HtmlEscape(title);
    page += " - Quorbel</title>\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n</head>\n<body>\n"
            "<header><a class=\"brand\" href=\"/\">Quorbel</a>"
            "<nav><a href=\"/\">Gallery</a><a href=\"/download.php\">Get Quorbel</a>"
            "<a href=\"/api.php\">API</a></nav></header>\n<main>\n";
    page += mainHtml;
    page += "\n</main>\n<footer>Quorbel - easy picture sharing</footer>\n</body>\n</html>\n";
    return page;
}
