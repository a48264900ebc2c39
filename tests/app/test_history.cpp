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

std::string NewHistoryPath() { return TheTempHome().NewFolder("history") + "/history.txt"; }

struct SplitCase {
    const char* label;
    std::string text;
    Entries entries;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SplitTable : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, EveryLineIsAnEntry)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitHistoryText(c.text), c.entries) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitTable,
    testing::Values(SplitCase{"CR LF", "a\r\nb\r\n", {"a", "b"}}, SplitCase{"LF", "a\nb\n", {"a", "b"}},
                    SplitCase{"CR", "a\rb\r", {"a", "b"}}, SplitCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    SplitCase{"LF then CR are two breaks", "a\n\rb", {"a", "", "b"}},
                    SplitCase{"empty file", "", {}}, SplitCase{"one line break", "\r\n", {""}},
                    SplitCase{"empty middle line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
                    SplitCase{"no final break", "a\r\nb", {"a", "b"}},
                    SplitCase{"only the last break adds nothing", "a\r\n\r\n", {"a", ""}},
                    SplitCase{"blanks stay", " a \r\n", {" a "}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return "case" + std::to_string(info.index); });

TEST(HistoryFile, EveryEntryEndsInCrLf)
{
    EXPECT_EQ(HistoryFileText({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(HistoryFileText({}), "");
}

TEST(HistoryFile, LfFileLoadsTheSameEntriesAndIsWrittenBackWithCrLf)
{
    const std::string path = NewHistoryPath();
    WriteFileBytes(path, "http://x/laaaaa\n\nhttp://x/lbbbbb\n");
    const Entries entries = ReadHistoryFile(path);
    EXPECT_EQ(entries, (Entries{"http://x/laaaaa", "", "http://x/lbbbbb"}));
    WriteHistoryFile(path, entries);
    EXPECT_EQ(ReadFileBytes(path), "http://x/laaaaa\r\n\r\nhttp://x/lbbbbb\r\n");
}

TEST(HistoryFile, TenThousandEntriesRoundTrip)
{
    Entries entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back("http://localhost:8080/l" + std::to_string(10000 + i) + (i % 7 == 0 ? "" : "x"));
    entries[5000] = "";
    const std::string path = NewHistoryPath();
    WriteHistoryFile(path, entries);
    EXPECT_EQ(ReadHistoryFile(path), entries);
    EXPECT_EQ(ReadFileBytes(path), HistoryFileText(entries));
}

TEST(HistoryFile, FileThatCannotBeReadIsNamed)
{
    const std::string folder = TheTempHome().NewFolder("history-unreadable");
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
        WriteHistoryFile(path, entries);
        ADD_FAILURE() << "the write did not fail";
    } catch (const UserError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + path);
    }
}

TEST(HistoryFile, WriteIntoAFolderThatIsAFileFails)
{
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
        FileSizeLimit limit(old.size());
        ExpectUnableToWrite(path, {"http://x/laaaaa", "http://x/lbbbbb"});
    }
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

TEST(HistoryEntry, IsTheSiteLinkOfThePictureAndGivesItsIdBack)
{
    const std::string site = ServiceAddress::SiteBase();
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

TEST(HistoryList, ReplacingIsOneResetAndAppendingIsOneRowInsert)
{
    HistoryList list;
    ChangeCounter changes(list);

    list.ReplaceAll({"a", "b\xc3\xa9"});
    EXPECT_EQ(changes.resets, 1);
    EXPECT_TRUE(changes.inserted.empty());
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.data(list.index(1)).toString(), QString::fromUtf8("b\xc3\xa9"));

    list.Append("c");
    EXPECT_EQ(changes.resets, 1);
    EXPECT_EQ(changes.inserted, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(list.Entry(2), "c");
    EXPECT_EQ(list.Entries(), (Entries{"a", "b\xc3\xa9", "c"}));
    EXPECT_EQ(list.rowCount(list.index(0)), 0) << "entries have no children";

    list.Clear();
    EXPECT_EQ(changes.resets, 2);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(list.Entries().empty());
}

} // namespace
