/*
 * Checks the pieces that read and build the text messages exchanged with the service. The reply
 * tests feed whole reply strings to the tag reader and to the error test. The command tests build
 * an upload message and read it back with the same tag reader, so both directions of the format
 * are tied together. The last test fixes how the data folder path is formed from a base folder.
 */
#include <gtest/gtest.h>

#include "globals/Globals.h"

namespace {

struct NodeCase {
    const char* label;
    std::string name;
    std::string message;
    std::string expected;
};

// Read through a function so the table entries compare against the same value the code returns.
std::string Sentinel() { return NodeValSentinel; }

// The opening and closing names are given apart, so a case can make them differ.
std::string Element(const std::string& open, const std::string& value, const std::string& close)
{
    return "<" + open + ">" + value + "</" + close + ">";
}

class GetNodeValTable : public testing::TestWithParam<NodeCase> {};

TEST_P(GetNodeValTable, ReadsTheElementOrGivesTheSentinel)
{
    const NodeCase& c = GetParam();
    EXPECT_EQ(GetNodeVal(c.name, c.message), c.expected) << c.label;
}

// Only the all-upper and all-lower spellings of a tag are found, and the open and close tags may
// differ in case. The value runs to the first closing tag. The length limits match a window of
// fixed width: in each longest case, the opening tag plus the value comes to 254 characters (13 +
// 241, 5 + 249, 9 + 245), and one more character gives the sentinel.
INSTANTIATE_TEST_SUITE_P(
    TagReader, GetNodeValTable,
    testing::Values(
        NodeCase{"upper case", "RES", "<comm-xml><CMD>1001</CMD><RES>1</RES></comm-xml>", "1"},
        NodeCase{"lower-case element read like upper", "IMAGEID", "<imageid>aB3x9</imageid>", "aB3x9"},
        NodeCase{"mixed case is not found", "RES", "<Res>1</Res>", Sentinel()},
        NodeCase{"upper open, lower close", "RES", "<RES>1</res>", "1"},
        NodeCase{"lower open, upper close", "RES", "<res>1</RES>", "1"},
        NodeCase{"opening tag without closing tag", "RES", "<RES>1", Sentinel()},
        NodeCase{"tag ends the message", "RES", "<RES>", Sentinel()},
        NodeCase{"empty element", "IMAGEID", "<IMAGEID></IMAGEID>", ""},
        NodeCase{"first of two wins", "RES", "<RES>9</RES><RES>1</RES>", "9"},
        NodeCase{"value cut at its own closing tag", "CMD", "<CMD>10</CMD>01</CMD>", "10"},
        NodeCase{"attributes hide the tag", "RES", "<RES a=\"1\">1</RES>", Sentinel()},
        NodeCase{"blank inside the tag", "RES", "<RES >1</RES>", Sentinel()},
        NodeCase{"empty-element tag", "RES", "<RES/>", Sentinel()},
        NodeCase{"missing element", "IMAGEID", "<comm-xml><RES>1</RES></comm-xml>", Sentinel()},
        NodeCase{"blanks stay in the value", "RES", "<RES> 1 </RES>", " 1 "},
        NodeCase{"longest PATHANDFILE (241)", "PATHANDFILE", Element("PATHANDFILE", std::string(241, 'p'), "PATHANDFILE"),
                 std::string(241, 'p')},
        NodeCase{"PATHANDFILE of 242 gives the sentinel", "PATHANDFILE",
                 Element("PATHANDFILE", std::string(242, 'p'), "PATHANDFILE"), Sentinel()},
        NodeCase{"longest CMD (249)", "CMD", Element("CMD", std::string(249, 'c'), "CMD"), std::string(249, 'c')},
        NodeCase{"CMD of 250", "CMD", Element("CMD", std::string(250, 'c'), "CMD"), Sentinel()},
        NodeCase{"longest IMAGEID (245)", "IMAGEID", Element("IMAGEID", std::string(245, 'i'), "IMAGEID"),
                 std::string(245, 'i')},
        NodeCase{"IMAGEID of 246", "IMAGEID", Element("IMAGEID", std::string(246, 'i'), "IMAGEID"), Sentinel()},
        NodeCase{"closing tag beyond the window though present", "RES",
                 "<RES>" + std::string(300, 'x') + "</RES>", Sentinel()},
        NodeCase{"8-bit text passes unchanged", "FILENAME", "<FILENAME>b\xe9" "ach.jpg</FILENAME>",
                 "b\xe9" "ach.jpg"}),
    [](const testing::TestParamInfo<NodeCase>& info) { return "case" + std::to_string(info.index); });

TEST(ErrorReply, FindsTheLettersErrorInAnyCaseAnywhere)
{
    const std::pair<std::string, bool> cases[] = {
        {"<RES>1</RES><IMAGEID>abcde</IMAGEID>", false},
        {"ERROR", true},
        {"<RES>1</RES> Error in upload", true},
        {"no terrors here", true},
        {"<errcode>4</errcode><or/>", false},
        {"err or", false},
        {"<comm-xml><ERRor>x</ERRor></comm-xml>", true},
        {"", false},
    };
    // The five letters must stand together in any case, so "terrors" counts and "err or" does not.
    for (const auto& [reply, isError] : cases)
        EXPECT_EQ(IsErrorReply(reply), isError) << reply;
}

TEST(CommandMessage, ConcatenatesTheThirteenPieces)
{
    EXPECT_EQ(BuildCommandMessage("/home/ann/pictures/beach.jpg", "AREA"),
              "<comm-xml><CMD>1001</CMD><ID>100</ID><FILENAME>beach.jpg</FILENAME><ITYPE>AREA</ITYPE>"
              "<PATHANDFILE>/home/ann/pictures/beach.jpg</PATHANDFILE></comm-xml>");
}

TEST(CommandMessage, TakesValuesUnchangedAndAPathWithoutFolderWhole)
{
    const std::string message = BuildCommandMessage("a&b <c>.jpg", "PIC");
    EXPECT_EQ(GetNodeVal("FILENAME", message), "a&b <c>.jpg");
    // A name without a folder goes whole into both FILENAME and PATHANDFILE, and characters such
    // as & and < are not escaped.
    EXPECT_EQ(GetNodeVal("PATHANDFILE", message), "a&b <c>.jpg");
    EXPECT_EQ(GetNodeVal("ITYPE", message), "PIC");
    EXPECT_EQ(GetNodeVal("CMD", message), "1001");
    EXPECT_EQ(GetNodeVal("ID", message), "100");
}

TEST(DataFolder, IsTheAppDataFolderWithQuorbelAndTrailingSeparator)
{
    EXPECT_EQ(DataFolderFrom("/home/ann/.local/share"), "/home/ann/.local/share/quorbel/");
    // An empty base still gets the leading separator, giving /quorbel/.
    EXPECT_EQ(DataFolderFrom(""), "/quorbel/");
}

} // namespace
