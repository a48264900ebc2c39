/*
 * Checks the ini file reader and writer against tables of file contents. A read takes a section, a
 * key and a default, and it returns the default for anything that is not a well-formed key line in
 * a matching section. A write changes or adds one key line and leaves every other byte of the file
 * as it was. There are two kinds of failure: text that cannot sit on one line is refused with
 * invalid_argument before the file is touched, and a failing disk write throws UserError naming
 * the file and leaves the old file whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "globals/IniFile.h"
#include "platform/UserError.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Each call makes a new folder, so no two tests share an ini file.
std::string NewIniPath() { return TheTempHome().NewFolder("ini") + "/test.ini"; }

// No case stores this value, so a returned default is told apart from any value read, including an
// empty one.
const std::string Default = "<default>";

struct ReadCase {
    const char* label;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

// Names a failing case by its label in the test output.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesTheValueOrTheDefault)
{
    const ReadCase& c = GetParam();
    const std::string path = NewIniPath();
    WriteFileBytes(path, c.content);
    EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, Default), c.expected) << c.label;
}

// Names match in any letter case. Blanks around names, around = and around the value go, while
// blanks inside the value stay. One matching pair of quotes goes. A value longer than 2047
// characters is cut to 2047, and the first of two equal keys wins. The case names use the index
// because the labels hold blanks and quotes.
INSTANTIATE_TEST_SUITE_P(
    Values, IniRead,
    testing::Values(
        ReadCase{"plain value", "[Program]\r\nExists=YES\r\n", "Program", "Exists", "YES"},
        ReadCase{"names in other letter case", "[PROGRAM]\r\nexists=YES\r\n", "Program", "EXISTS", "YES"},
        ReadCase{"blanks around names, = and value", "  [ Program ] \r\n\t Exists  =  YES \t\r\n", "Program",
                 "Exists", "YES"},
        ReadCase{"blanks inside the value stay", "[P]\r\nName=a  b\r\n", "P", "Name", "a  b"},
        ReadCase{"double quotes go, blanks inside them stay", "[P]\r\nName = \" a b \" \r\n", "P", "Name", " a b "},
        ReadCase{"single quotes go", "[P]\r\nName='x'\r\n", "P", "Name", "x"},
        ReadCase{"only one pair of quotes goes", "[P]\r\nName=\"\"x\"\"\r\n", "P", "Name", "\"x\""},
        ReadCase{"unmatched quotes stay", "[P]\r\nName=\"x'\r\n", "P", "Name", "\"x'"},
        ReadCase{"a lone quote stays", "[P]\r\nName=\"\r\n", "P", "Name", "\""},
        ReadCase{"empty value is empty text, not the default", "[P]\r\nName=\r\n", "P", "Name", ""},
        ReadCase{"the first = ends the name", "[P]\r\nName=a=b\r\n", "P", "Name", "a=b"},
        ReadCase{"LF line ends", "[Program]\nExists=YES\n", "Program", "Exists", "YES"},
        ReadCase{"no final line break", "[Program]\r\nExists=YES", "Program", "Exists", "YES"},
        ReadCase{"8-bit text passes unchanged", "[P]\r\nName=b\xe9" "ach\r\n", "P", "Name", "b\xe9" "ach"},
        ReadCase{"value cut at 2047 characters", "[P]\r\nName=" + std::string(2048, 'v') + "\r\n", "P", "Name",
                 std::string(2047, 'v')},
        ReadCase{"first of two keys", "[P]\r\nName=1\r\nName=2\r\n", "P", "Name", "1"},
        ReadCase{"a later section of the same name is searched too",
                 "[Program]\r\nA=1\r\n[Other]\r\nExists=NO\r\n[program]\r\nExists=YES\r\n", "Program", "Exists",
                 "YES"},
        ReadCase{"empty file", "", "Program", "Exists", Default},
        ReadCase{"key in another section", "[Other]\r\nExists=YES\r\n[Program]\r\n", "Program", "Exists", Default},
        ReadCase{"key before any section", "Exists=YES\r\n[Program]\r\n", "Program", "Exists", Default},
        ReadCase{"commented-out key", "[Program]\r\n;Exists=YES\r\n", "Program", "Exists", Default},
        ReadCase{"line without =", "[Program]\r\nExists\r\n", "Program", "Exists", Default},
        ReadCase{"header without ] starts no section", "[Program\r\nExists=YES\r\n", "Program", "Exists", Default},
        ReadCase{"longer section name", "[Program2]\r\nExists=YES\r\n", "Program", "Exists", Default},
        ReadCase{"longer key name", "[Program]\r\nExistsNot=YES\r\n", "Program", "Exists", Default}),
    [](const testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

TEST(IniReadFailure, MissingOrUnreadableFileGivesTheDefault)
{
    const std::string folder = TheTempHome().NewFolder("ini-missing");
    // A folder named like an ini file cannot be read as one, and it gives the default, as does a
    // path through a missing folder.
    fs::create_directory(folder + "/folder.ini");
    for (const std::string& path : {folder + "/missing.ini", folder + "/folder.ini", folder + "/no/such/x.ini"})
        EXPECT_EQ(IniFile(path).ReadString("Program", "Exists", Default), Default) << path;
}

struct WriteCase {
    const char* label;
    std::optional<std::string> before; // nothing: no file
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOneKeyAndKeepsEveryOtherLine)
{
    const WriteCase& c = GetParam();
    const std::string path = NewIniPath();
    // Without before, no file exists and the write must create it.
    if (c.before)
        WriteFileBytes(path, *c.before);
    IniFile(path).WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadFileBytes(path), c.after) << c.label;
}

// A rewritten key keeps its spelling and indentation but loses the blanks around = and the value.
// A new key goes after the section's last key line, ahead of comments and blank lines. A new
// section goes at the end. A file with LF line ends gets LF lines.
INSTANTIATE_TEST_SUITE_P(
    Edits, IniWrite,
    testing::Values(
        WriteCase{"new file", std::nullopt, "Program", "Exists", "YES", "[Program]\r\nExists=YES\r\n"},
        WriteCase{"empty file", "", "Program", "Exists", "YES", "[Program]\r\nExists=YES\r\n"},
        WriteCase{"value replaced, other lines byte for byte",
                  "; kept\r\n[Program]\r\nExists=NO\r\nOther = keep me  \r\n\r\n[Foreign]\r\nExists=x\r\n", "Program",
                  "Exists", "YES",
                  "; kept\r\n[Program]\r\nExists=YES\r\nOther = keep me  \r\n\r\n[Foreign]\r\nExists=x\r\n"},
        WriteCase{"the name keeps its spelling and indentation", "[program]\r\n  EXISTS  = no \r\n", "Program",
                  "Exists", "YES", "[program]\r\n  EXISTS=YES\r\n"},
        WriteCase{"new key after the section's last key", "[Program]\r\nA=1\r\n; note\r\n\r\n[Other]\r\nB=2\r\n",
                  "Program", "C", "3", "[Program]\r\nA=1\r\nC=3\r\n; note\r\n\r\n[Other]\r\nB=2\r\n"},
        WriteCase{"new key right after the header of a section without keys", "[Program]\r\n;C=old\r\n\r\n[Other]\r\n",
                  "Program", "C", "3", "[Program]\r\nC=3\r\n;C=old\r\n\r\n[Other]\r\n"},
        WriteCase{"new key after a last line without a break", "[Program]\r\nA=1", "Program", "C", "3",
                  "[Program]\r\nA=1\r\nC=3\r\n"},
        WriteCase{"new section at the end", "top\r\n[Other]\r\nB=2", "Program", "C", "3",
                  "top\r\n[Other]\r\nB=2\r\n[Program]\r\nC=3\r\n"},
        WriteCase{"LF file gets LF lines", "[Other]\nB=2\n", "Program", "C", "3", "[Other]\nB=2\n[Program]\nC=3\n"},
        WriteCase{"key replaced in a later section of the same name",
                  "[Program]\r\nA=1\r\n[Other]\r\n[PROGRAM]\r\nc=old\r\n", "Program", "C", "3",
                  "[Program]\r\nA=1\r\n[Other]\r\n[PROGRAM]\r\nc=3\r\n"},
        WriteCase{"empty value", "[Program]\r\nC=3\r\n", "Program", "C", "", "[Program]\r\nC=\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return "case" + std::to_string(info.index); });

TEST(IniWriteFailure, TextThatCannotStandOnOneLineIsRefusedAndTheFileKept)
{
    const std::string path = NewIniPath();
    const std::string before = "[Program]\r\nA=1\r\n";
    WriteFileBytes(path, before);
    IniFile file(path);
    // A line break in the value, an = in the key or a ] in the section name cannot stand on one
    // line, so each is refused.
    EXPECT_THROW(file.WriteString("Program", "A", "1\r\nB=2"), std::invalid_argument);
    EXPECT_THROW(file.WriteString("Program", "A=B", "1"), std::invalid_argument);
    EXPECT_THROW(file.WriteString("Pro]gram", "A", "1"), std::invalid_argument);
    // The refusals come before any write, so the file is unchanged.
    EXPECT_EQ(ReadFileBytes(path), before);
}

void ExpectUnableToWrite(IniFile& file)
{
    try {
        file.WriteString("Program", "Exists", "YES");
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "the write did not fail";
    } catch (const UserError& failure) {
        // The message names the path the IniFile was made with.
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + file.Path());
    }
}

TEST(IniWriteFailure, FolderThatIsAFileGivesTheMessage)
{
    // The parent is a regular file, so nothing can be created under it.
    const std::string notAFolder = TheTempHome().NewFolder("ini-file-parent") + "/plain";
    WriteFileBytes(notAFolder, "x");
    IniFile file(notAFolder + "/test.ini");
    ExpectUnableToWrite(file);
}

TEST(IniWriteFailure, ExistingFileThatCannotBeReadIsNotReplaced)
{
    const std::string path = NewIniPath();
    fs::create_directory(path);
    IniFile file(path);
    ExpectUnableToWrite(file);
    // The folder at the ini path is left in place, not replaced by a file.
    EXPECT_TRUE(fs::is_directory(path));
}

// A file-size limit stands in for a full disk: it stops root too.
TEST(IniWriteFailure, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string path = NewIniPath();
    const std::string before = "[Program]\r\nExists=NO\r\n";
    WriteFileBytes(path, before);
    IniFile file(path);
    {
        // The limit is lifted when the block ends, before the file is checked.
        FileSizeLimit limit(4);
        ExpectUnableToWrite(file);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    // Only the ini file itself is counted, so a temporary file left behind would make two.
    const auto entries = std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator());
    EXPECT_EQ(entries, 1);
}

} // namespace
