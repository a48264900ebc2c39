#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "share/UrlEncode.h"

namespace {

struct EncodeCase {
    const char* label;
    std::string text;
    std::string encoded;
};

class UrlEncodeTable : public testing::TestWithParam<EncodeCase> {};

TEST_P(UrlEncodeTable, KeepsUnreservedAndEscapesEveryOtherByte)
{
    EXPECT_EQ(UrlEncode(GetParam().text), GetParam().encoded) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Values, UrlEncodeTable,
    testing::Values(EncodeCase{"empty", "", ""},
                    EncodeCase{"unreserved stand as they are", "AZaz09-._~", "AZaz09-._~"},
                    EncodeCase{"blank is never a plus", "a b", "a%20b"},
                    EncodeCase{"plus is escaped", "1+1", "1%2B1"},
                    EncodeCase{"query delimiters", "&=#?", "%26%3D%23%3F"},
                    EncodeCase{"line break", "a\r\nb", "a%0D%0Ab"},
                    EncodeCase{"percent sign", "100%", "100%25"},
                    EncodeCase{"sub-delimiters are not kept", "!*'();:@$,/", "%21%2A%27%28%29%3B%3A%40%24%2C%2F"},
                    EncodeCase{"UTF-8 bytes in upper-case hex", "Gr\xC3\xBC\xC3\x9F" "e", "Gr%C3%BC%C3%9Fe"},
                    EncodeCase{"zero byte and the highest byte", std::string("\0\xFF", 2), "%00%FF"}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return "case" + std::to_string(info.index); });

int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1; // lower-case hex is not what the encoder writes
}

bool IsUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A strict decoder: nothing but unreserved characters and %XX with upper-case hex.
std::optional<std::string> StrictDecode(const std::string& encoded)
{
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (IsUnreserved(encoded[i])) {
            decoded += encoded[i];
            continue;
        }
        if (encoded[i] != '%' || i + 2 >= encoded.size() || HexValue(encoded[i + 1]) < 0 ||
            HexValue(encoded[i + 2]) < 0)
            return std::nullopt;
        decoded += static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
        i += 2;
    }
    return decoded;
}

TEST(UrlEncodeProperty, DecodingGivesBackTheInputForRandomBytes)
{
    std::mt19937 random(20100901);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string input(length(random), '\0');
        for (char& c : input)
            c = static_cast<char>(byte(random));
        const std::string encoded = UrlEncode(input);
        const std::optional<std::string> decoded = StrictDecode(encoded);
        ASSERT_TRUE(decoded.has_value()) << "not strictly encoded: " << encoded;
        ASSERT_EQ(*decoded, input) << "round " << round;
    }
}

} // namespace
