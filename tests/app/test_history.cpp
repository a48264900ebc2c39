/*
 * Tests the history in layers. HistoryEntries splits text into lines and writes them back in CR LF
 * form. ReadHistoryFile and WriteHistoryFile read and write the file and report failures.
 * HistoryEntryFor and ImageIdOfEntry convert between a picture id and its entry. HistoryList sends
 * Qt model change notices. Helpers turn plain vectors into entries and into the exact file text
 * expected back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/HistoryFile.h"
#include "app/HistoryList.h"
#include "globals/ServiceAddress.h"
#include "platform/UserError.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::string>;

// Each call makes a fresh folder, so no two tests share a history file.
std::string NewHistoryPath() { return TheTempHome().NewFolder("history") + "/history.txt"; }

// Copies the entries out through Count and At so they can be compared as a vector.
Entries EntriesOf(const HistoryEntries& entries)
{
    Entries list;
    for (std::size_t i = 0; i < entries.Count(); ++i)
        list.emplace_back(entries.At(i));
    return list;
}

HistoryEntries Appended(const Entries& list)
{
    HistoryEntries entries;
    for (const std::string& entry : list)
        entries.Append(entry);
    return entries;
}

// Every entry, the last one included, is followed by CR LF, so an empty list gives an empty text.
std::string FileFormOf(const Entries& list)
{
    std::string text;
    for (const std::string& entry : list)
        text += entry + "\r\n";
    return text;
}

struct SplitCase {
    const char* label;
    std::string text;
    Entries entries;
};

// gtest prints a failing parameter through this, showing the label instead of raw bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, EveryLineIsAnEntryAndTheTextTakesTheFileForm)
{
    const SplitCase& c = GetParam();
    const HistoryEntries entries = HistoryEntries::FromText(c.text);
    EXPECT_EQ(EntriesOf(entries), c.entries) << c.label;
    EXPECT_EQ(entries.Text(), FileFormOf(c.entries)) << c.label;
}

// A CR directly followed by LF is one break, while LF followed by CR is two. Only a final break
// adds no entry, so "a\r\n\r\n" gives "a" and "". "CR CR LF LF" gives three entries: "a", then ""
// from CR LF, then "" from the last LF. The name generator gives case0, case1 and so on, because
// the labels contain spaces.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitTable,
    testing::Values(
        SplitCase{"CR LF", "a\r\nb\r\n", {"a", "b"}}, SplitCase{"LF", "a\nb\n", {"a", "b"}},
        SplitCase{"CR", "a\rb\r", {"a", "b"}}, SplitCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        SplitCase{"LF then CR are two breaks", "a\n\rb", {"a", "", "b"}}, SplitCase{"empty file", "", {}},
        SplitCase{"one line break", "\r\n", {""}}, SplitCase{"empty middle line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        SplitCase{"no final break", "a\r\nb", {"a", "b"}},
        SplitCase{"only the last break adds nothing", "a\r\n\r\n", {"a", ""}},
        SplitCase{"blanks stay", " a \r\n", {" a "}},
        SplitCase{
            "lines of one length, then another", "ab\r\ncd\r\nx\r\n\r\nlonger\r\n", {"ab", "cd", "x", "", "longer"}},
        SplitCase{"lone CR inside a CR LF file", "abc\r\nx\ry\r\n", {"abc", "x", "y"}},
        SplitCase{"lone LF inside a CR LF file", "abc\r\nx\ny\r\n", {"abc", "x", "y"}},
        SplitCase{"LF CR hidden in a line of the last line's length", "abcd\r\nx\n\ry\r\n", {"abcd", "x", "", "y"}},
        SplitCase{"CR CR LF LF", "a\r\r\n\n", {"a", "", ""}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return "case" + std::to_string(info.index); });

// Long enough to be counted in blocks: a stray CR or LF, in a block or in the
// bytes after the last one, still splits its line.
TEST(HistoryEntries, AStrayBreakInALongTextSplitsItsLine)
{
    const std::string link = "http://localhost:8080/labcde";
    Entries lines(40, link);
    lines[1] = "";
    const std::string text = FileFormOf(lines);
    EXPECT_EQ(EntriesOf(HistoryEntries::FromText(text)), lines);

    const std::size_t thirdLine = link.size() + 4;
    const std::size_t lastLine = text.size() - link.size() - 2;
    for (const char stray : {'\r', '\n'}) {
        for (const std::size_t line : {thirdLine, lastLine}) {
            std::string broken = text;
            // Offset 3 is the 'p' of "http". Replacing it with a stray break splits the line into
            // "htt" and "://localhost:8080/labcde".
            broken[line + 3] = stray;
            Entries split = lines;
            // The split lands at row 2 for the third line and at row 39 for the last.
            const std::size_t row = line == thirdLine ? 2 : lines.size() - 1;
            split[row] = "htt";
            split.insert(split.begin() + static_cast<std::ptrdiff_t>(row) + 1, link.substr(4));
            EXPECT_EQ(EntriesOf(HistoryEntries::FromText(broken)), split) << int(stray) << " at " << line + 3;
        }
    }
}

TEST(HistoryEntries, AppendAddsTheEntryAndItsLineEnd)
{
    // The source text has a mixed break and no final break. After two appends, Text still gives
    // every line in CR LF form.
    HistoryEntries entries = HistoryEntries::FromText("a\nb");
    entries.Append("");
    entries.Append("c");
    EXPECT_EQ(EntriesOf(entries), (Entries{"a", "b", "", "c"}));
    EXPECT_EQ(entries.Text(), "a\r\nb\r\n\r\nc\r\n");
    EXPECT_EQ(HistoryEntries().Text(), "");
    // There are 4 entries, so index 4 is one past the end.
    EXPECT_THROW(entries.At(4), std::out_of_range);
}

TEST(HistoryFile, LfFileLoadsTheSameEntriesAndIsWrittenBackWithCrLf)
{
    const std::string path = NewHistoryPath();
    WriteFileBytes(path, "http://x/laaaaa\n\nhttp://x/lbbbbb\n");
    const HistoryEntries entries = ReadHistoryFile(path);
    EXPECT_EQ(EntriesOf(entries), (Entries{"http://x/laaaaa", "", "http://x/lbbbbb"}));
    WriteHistoryFile(path, entries);
    EXPECT_EQ(ReadFileBytes(path), "http://x/laaaaa\r\n\r\nhttp://x/lbbbbb\r\n");
}

TEST(HistoryFile, TenThousandEntriesRoundTrip)
{
    Entries list;
    for (int i = 0; i < 10000; ++i)
        list.push_back("http://localhost:8080/l" + std::to_string(10000 + i) + (i % 7 == 0 ? "" : "x"));
    list[5000] = "";
    const std::string path = NewHistoryPath();
    WriteHistoryFile(path, Appended(list));
    EXPECT_EQ(EntriesOf(ReadHistoryFile(path)), list);
    EXPECT_EQ(ReadFileBytes(path), FileFormOf(list));
}

TEST(HistoryFile, FileThatCannotBeReadIsNamed)
{
    const std::string folder = TheTempHome().NewFolder("history-unreadable");
    // A folder standing where the file should be and a file that does not exist must both fail
    // with the path in the message.
    fs::create_directory(folder + "/history.txt");
    for (const std::string& path : {folder + "/history.txt", folder + "/missing.txt"}) {
        try {
            ReadHistoryFile(path);
            ADD_FAILURE() << "no failure reading " << path;
        } catch (const UserError& failure) {
            EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
        }
    }
}

void ExpectUnableToWrite(const std::string& path, const Entries& entries)
{
    try {
        WriteHistoryFile(path, Appended(entries));
        ADD_FAILURE() << "the write did not fail";
    } catch (const UserError& failure) {
        // The whole message must match exactly, not merely contain the path.
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + path);
    }
}

TEST(HistoryFile, WriteIntoAFolderThatIsAFileFails)
{
    // The parent named in the path is a plain file, so the history file cannot be created under
    // it.
    const std::string plainFile = TheTempHome().NewFolder("history-file-parent") + "/plain";
    WriteFileBytes(plainFile, "x");
    ExpectUnableToWrite(plainFile + "/history.txt", {"a"});
}

// A file-size limit stands in for a full disk: it stops root too.
TEST(HistoryFile, FailedWriteLeavesTheOldFileWhole)
{
    const std::string path = NewHistoryPath();
    const std::string old = "http://x/laaaaa\r\n";
    WriteFileBytes(path, old);
    {
        // The limit is 17 bytes, enough for the old file but not for the 34 bytes of two entries.
        FileSizeLimit limit(old.size());
        ExpectUnableToWrite(path, {"http://x/laaaaa", "http://x/lbbbbb"});
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    // Only the history file may remain in the folder afterwards, so the failed write must leave no
    // other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

TEST(HistoryEntry, IsTheSiteLinkOfThePictureAndGivesItsIdBack)
{
    const std::string site = ServiceAddress::SiteBase();
    // The site base is restored right after use, so the later cases and other tests see the normal
    // one. The entry is the site, "/l" and the id.
    ServiceAddress::OverrideSiteBase("http://pictures.test");
    EXPECT_EQ(HistoryEntryFor("aB3x9"), "http://pictures.test/laB3x9");
    ServiceAddress::OverrideSiteBase(site);

    const std::pair<std::string, std::string> cases[] = {
        {"http://pictures.test/laB3x9", "aB3x9"}, {"abcde", "abcde"}, {"abcd", "abcd"}, {"", ""}};
    for (const auto& [entry, imageId] : cases)
        EXPECT_EQ(ImageIdOfEntry(entry), imageId) << entry;
}

// Counts the model's change notices.
struct ChangeCounter {
    int resets = 0;
    std::vector<std::pair<int, int>> inserted;

    explicit ChangeCounter(HistoryList& list)
    {
        QObject::connect(&list, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&list, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    }
};

// ReplaceAll and Clear each send exactly one reset, and Append sends one rowsInserted for its new
// row only.
TEST(HistoryList, ReplacingIsOneResetAndAppendingIsOneRowInsert)
{
    HistoryList list;
    ChangeCounter changes(list);

    list.ReplaceAll(HistoryEntries::FromText("a\r\nb\xc3\xa9\r\n"));
    EXPECT_EQ(changes.resets, 1);
    EXPECT_TRUE(changes.inserted.empty());
    ASSERT_EQ(list.rowCount(), 2);
    // UTF-8 bytes in an entry must come back from data() as the same text.
    EXPECT_EQ(list.data(list.index(1)).toString(), QString::fromUtf8("b\xc3\xa9"));

    list.Append("c");
    EXPECT_EQ(changes.resets, 1);
    EXPECT_EQ(changes.inserted, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(list.Entry(2), "c");
    EXPECT_EQ(EntriesOf(list.Entries()), (Entries{"a", "b\xc3\xa9", "c"}));
    // The model is flat, so a valid parent index has no rows.
    EXPECT_EQ(list.rowCount(list.index(0)), 0) << "entries have no children";

    list.Clear();
    EXPECT_EQ(changes.resets, 2);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.Entries().Count(), 0u);
}

} // namespace
