#pragma once
#include <string>
#include <string_view>

// Percent-encoding of one value for a URL query or a mailto link (RFC 3986,
// and RFC 6068 for mailto). The text is UTF-8 (the system's 8-bit encoding on
// Linux). ASCII letters, digits, '-', '.', '_' and '~' stand as they are; every
// other byte becomes '%' and two upper-case hexadecimal digits, so a blank is
// "%20", never '+'.
std::string UrlEncode(std::string_view utf8Text);
