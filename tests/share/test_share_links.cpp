/*
 * Pins down the text of the share addresses: picture links, redirect queries to the site's share
 * endpoint, mailto addresses, detection of the message placeholder and conversion of line endings.
 * SiteFixture swaps in a known site base for each test and puts the earlier one back afterwards,
 * so expected strings can be built from Site. Redirect cases are table-driven through
 * ShareRedirects, which also backs the plain test that rejects unknown codes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "globals/ServiceAddress.h"
#include "share/ShareLinks.h"

namespace {

const std::string Site = "http://pics.example:8080";

class SiteFixture : public testing::Test {
protected:
    // The previous base is read before the override and restored by the destructor, so later
    // suites see the original address.
    SiteFixture() : previous_(ServiceAddress::SiteBase()) { ServiceAddress::OverrideSiteBase(Site); }
    ~SiteFixture() override { ServiceAddress::OverrideSiteBase(previous_); }

private:
    std::string previous_;
};

using PictureLinks = SiteFixture;

TEST_F(PictureLinks, AreTheSiteBaseMAndTheId) { EXPECT_EQ(PictureLink("aB3x9"), Site + "/maB3x9"); }

struct RedirectCase {
    const char* label;
    std::string imageId;
    std::string code;
    std::string message;
    std::string query;
};

class ShareRedirects : public SiteFixture, public testing::WithParamInterface<RedirectCase> {};

TEST_P(ShareRedirects, CarryTheIdTheCodeAndTheEncodedMessage)
{
    const RedirectCase& c = GetParam();
    EXPECT_EQ(ShareRedirect(c.imageId, c.code, c.message), Site + "/api/share.php?" + c.query) << c.label;
}

// Each case spells out the full expected query. The message is percent-encoded, the REDDIT code
// drops the t field, and the id itself is encoded so that its & and = cannot start new fields.
INSTANTIATE_TEST_SUITE_P(
    Codes, ShareRedirects,
    testing::Values(
        RedirectCase{"Facebook, empty message", "aB3x9", "FBOOK", "", "i=aB3x9&s=FBOOK&t="},
        RedirectCase{"Twitter", "aB3x9", "TWITTER", "Look at this", "i=aB3x9&s=TWITTER&t=Look%20at%20this"},
        RedirectCase{"Digg, delimiters and two lines", "aB3x9", "DIGG", "Tom & Jerry #1\r\nsecond",
                     "i=aB3x9&s=DIGG&t=Tom%20%26%20Jerry%20%231%0D%0Asecond"},
        RedirectCase{"StumbleUpon, non-ASCII", "aB3x9", "STUMBLE", "Gr\xC3\xBC\xC3\x9F" "e",
                     "i=aB3x9&s=STUMBLE&t=Gr%C3%BC%C3%9Fe"},
        RedirectCase{"Reddit never carries the message", "aB3x9", "REDDIT", "ignored", "i=aB3x9&s=REDDIT"},
        RedirectCase{"an id from the service cannot add query fields", "x&s=REDDIT#", "FBOOK", "",
                     "i=x%26s%3DREDDIT%23&s=FBOOK&t="}),
    [](const testing::TestParamInfo<RedirectCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ShareRedirects, RefuseAnyOtherCode)
{
    // Codes are matched exactly and case-sensitively. A trailing blank, a lower-case or
    // differently spelled code, the empty string and EMAIL all throw invalid_argument.
    for (const char* code : {"", "fbook", "Reddit", "FACEBOOK", "REDDIT ", "EMAIL"})
        EXPECT_THROW(ShareRedirect("aB3x9", code, "m"), std::invalid_argument) << '"' << code << '"';
}

TEST(ShareMail, HasTheEncodedSubjectAndBody)
{
    EXPECT_EQ(ShareMailAddress("http://pics.example/maB3x9\r\nsee & enjoy"),
              "mailto:?subject=Shared%20on%20Quorbel&body=http%3A%2F%2Fpics.example%2FmaB3x9%0D%0Asee%20%26%20enjoy");
    EXPECT_EQ(ShareMailAddress(""), "mailto:?subject=Shared%20on%20Quorbel&body=");
}

TEST(Placeholder, IsFoundAnywhereButOnlyWhole)
{
    struct Case {
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"<type your message here>", true},
        {"see <type your message here> here", true},
        {"first line\r\n<type your message here>", true},
        {"", false},
        {"<type your message", false},
        {"<Type your message here>", false},
        {"<type your\r\nmessage here>", false},
    };
    // Only the exact, case-sensitive placeholder counts, wherever it stands. A line break inside
    // it or a cut-off copy does not match.
    for (const Case& c : cases)
        EXPECT_EQ(ContainsPlaceholder(c.text), c.found) << '"' << c.text << '"';
}

TEST(MailBody, TheLinkBecomesANewFirstLine)
{
    const std::string link = "http://pics.example/maB3x9";
    EXPECT_EQ(WithLinkOnTop(link, ""), link + "\r\n");
    // Applying it twice stacks a second link line on top, with no check for a link already there.
    EXPECT_EQ(WithLinkOnTop(link, WithLinkOnTop(link, "")), link + "\r\n" + link + "\r\n");
    EXPECT_EQ(WithLinkOnTop(link, "one\r\ntwo"), link + "\r\none\r\ntwo");
}

TEST(MessageLines, SwitchBetweenLfAndCrLf)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"one", "one"}, {"one\ntwo", "one\r\ntwo"}, {"one\n", "one\r\n"}, {"\n\n", "\r\n\r\n"},
    };
    for (const auto& [lf, crLf] : cases) {
        EXPECT_EQ(LinesWithCrLf(lf), crLf);
        // Each pair is checked both ways, so the two conversions must be exact inverses on these
        // inputs.
        EXPECT_EQ(LinesWithLf(crLf), lf);
    }
}

} // namespace
