/*
 * Specifies UrlEncode by a table and by a round trip. Only letters, digits and - . _ ~ stay as
 * they are. Every other byte, including blank, plus, the sub-delimiters, zero and the highest
 * byte, becomes % followed by two upper-case hex digits. The property test encodes 2000 random
 * byte strings of length 0 to 80 and requires StrictUrlDecode to accept each result and return the
 * exact input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "share/UrlEncode.h"
#include "support/StrictUrlDecode.h"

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

TEST(UrlEncodeProperty, DecodingGivesBackTheInputForRandomBytes)
{
    // A fixed seed makes every run draw the same strings, so a failing round can be reproduced.
    std::mt19937 random(20100901);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::string input(length(random), '\0');
        for (char& c : input)
            c = static_cast<char>(byte(random));
        const std::string encoded = UrlEncode(input);
        // An empty result is reported as not strictly encoded, so the encoder's output must pass
        // the strict decoder, not just decode to the right bytes.
        const std::optional<std::string> decoded = StrictUrlDecode(encoded);
        ASSERT_TRUE(decoded.has_value()) << "not strictly encoded: " << encoded;
        ASSERT_EQ(*decoded, input) << "round " << round;
    }
}

} // namespace
