#pragma once
#include <string>
#include <string_view>

// The five characters that can end a text or an attribute value in HTML
// (& < > " ') written as character references; everything else as it is.
std::string HtmlEscape(std::string_view text);

// A whole HTML5 document around `mainHtml` (already escaped): the site's
// header and footer, the stylesheet from /static/, no script.
std::string HtmlPage(std::string_view title, std::string_view mainHtml);
