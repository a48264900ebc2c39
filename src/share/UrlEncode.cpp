/*
 * Percent-encodes byte by byte. The unreserved ASCII set is copied as it is; every other byte,
 * including each byte of a multibyte UTF-8 character, becomes three characters.
 */
#include "share/UrlEncode.h"

namespace {

bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

std::string UrlEncode(std::string_view utf8Text)
{
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(utf8Text.size() * 3);
    for (const char character : utf8Text) {
        const auto byte = static_cast<unsigned char>(character);
        if (IsUnreserved(byte)) {
            encoded += character;
        } else {
            encoded += '%';
            // High nibble first, then low: byte 0xE9 gives "%E9".
            encoded += HexDigits[byte >> 4];
            encoded += HexDigits[byte & 0x0F];
        }
    }
    return encoded;
}
