/*
 * Checks how the five settings flags are loaded from and saved to the program's ini file in the
 * data folder. It also checks how the install date is written and how the autostart desktop entry
 * follows the start flag. The fixture points the global DataFolder at a fresh folder and removes
 * any autostart entry before and after each test, so nothing leaks between tests. A load changes
 * the flags only when the file holds a non-empty Exists key. A save writes its keys one at a time
 * and stops at the first failing write, leaving the file whole and writing no autostart entry.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "globals/Globals.h"
#include "globals/Settings.h"
#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "platform/UserError.h"
#include "platform/linux/XdgAutostart.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Snapshot of the five global flags, so whole states compare in one check.
struct Flags {
    bool showAfterUpload;
    bool showShare;
    bool startWithWin;
    bool openMinimized;
    bool closeToTray;

    bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f)
{
    return out << "{ShowAfterUpload " << f.showAfterUpload << ", ShowShare " << f.showShare << ", StartWithWin "
               << f.startWithWin << ", OpenMinimized " << f.openMinimized << ", CloseToTray " << f.closeToTray << "}";
}

// Reads the globals at the moment of the call.
Flags CurrentFlags() { return {ShowAfterUpload, ShowShare, StartWithWin, OpenMinimized, CloseToTray}; }

void SetFlags(const Flags& f)
{
    ShowAfterUpload = f.showAfterUpload;
    ShowShare = f.showShare;
    StartWithWin = f.startWithWin;
    OpenMinimized = f.openMinimized;
    CloseToTray = f.closeToTray;
}

// Only ShowShare is set by default.
const Flags Defaults{false, true, false, false, false};
// The opposite of every default: shows whether a load left the flags alone.
const Flags Untouched{true, false, true, true, true};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits on LF and drops a trailing CR, so CR LF and LF files give the same lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // IniPath reads DataFolder at each call, so a test may point it elsewhere.
        DataFolder = TheTempHome().NewFolder("data") + "/";
        // Clears any entry an earlier save may have left.
        RemoveAutostartEntry();
    }
    void TearDown() override { RemoveAutostartEntry(); }

    static std::string IniPath() { return DataFolder + "quorbel.ini"; }
};

struct LoadCase {
    const char* label;
    std::optional<std::string> file;
    bool loaded;
    Flags expected;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.label; }

class LoadSettingsTable : public SettingsTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTable, ReadsTheFlagsOnlyFromASavedFile)
{
    const LoadCase& c = GetParam();
    if (c.file)
        WriteFileBytes(IniPath(), *c.file);
    // Untouched differs from the defaults in every flag, so a load that fell back to the defaults
    // shows.
    SetFlags(Untouched);
    EXPECT_EQ(LoadSettings(), c.loaded) << c.label;
    EXPECT_EQ(CurrentFlags(), c.expected) << c.label;
}

// A file without a non-empty Exists is not loaded and leaves every flag alone. Once Exists is
// found, any missing flag takes its default, and flags outside [Program] are ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettingsTable,
    testing::Values(
        LoadCase{"no file", std::nullopt, false, Untouched},
        LoadCase{"\"Exists\" only", "[Program]\r\nExists=YES\r\n", true, Defaults},
        LoadCase{"flags without \"Exists\"",
                 "[Program]\r\nShowAfterUpload=1\r\nShowShare=0\r\nStartWithWin=0\r\nOpenMinimized=0\r\nCloseToTray=0\r\n",
                 false, Untouched},
        LoadCase{"empty \"Exists\"", "[Program]\r\nExists=\r\nShowAfterUpload=1\r\n", false, Untouched},
        LoadCase{"keys and section in other letter case",
                 "[PROGRAM]\r\nexists=yes\r\nSHOWAFTERUPLOAD=1\r\nshowshare=0\r\nstartwithwin=1\r\nOpenminimized=1\r\n"
                 "closeTOtray=1\r\n",
                 true, Flags{true, false, true, true, true}},
        LoadCase{"all clear", "[Program]\r\nExists=YES\r\nShowAfterUpload=0\r\nShowShare=0\r\nCloseToTray=0\r\n", true,
                 Flags{false, false, false, false, false}},
        LoadCase{"flags in a foreign section",
                 "[Program]\r\nExists=YES\r\n[Other]\r\nShowAfterUpload=1\r\nShowShare=0\r\n", true, Defaults}),
    [](const testing::TestParamInfo<LoadCase>& info) { return "case" + std::to_string(info.index); });

struct ValueCase {
    std::string stored;
    bool setWhereDefaultClear; // read as ShowAfterUpload
    bool setWhereDefaultSet;   // read as ShowShare
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << '"' << c.stored << '"'; }

class FlagValueTable : public SettingsTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(FlagValueTable, NonZeroNumberSetsZeroClearsAnythingElseGivesTheDefault)
{
    const ValueCase& c = GetParam();
    // The same text goes into a flag whose default is clear and a flag whose default is set, so an
    // unparsable value shows as the two defaults.
    WriteFileBytes(IniPath(),
                   "[Program]\r\nExists=YES\r\nShowAfterUpload=" + c.stored + "\r\nShowShare=" + c.stored + "\r\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(ShowAfterUpload, c.setWhereDefaultClear) << '"' << c.stored << '"';
    EXPECT_EQ(ShowShare, c.setWhereDefaultSet) << '"' << c.stored << '"';
}

// Values are whole numbers, decimal or 0x hexadecimal, with an optional sign, and they must fit 32
// bits: 0xFFFFFFFF is accepted, but decimal 2147483648 and 0x100000000 are not. Nonzero sets the
// flag, zero clears it, and anything else keeps the default. The blanks of " 7 " and the quotes of
// "\"1\"" are already removed by the ini reader.
INSTANTIATE_TEST_SUITE_P(
    Values, FlagValueTable,
    testing::Values(ValueCase{"1", true, true}, ValueCase{"2", true, true}, ValueCase{"0", false, false},
                    ValueCase{"0x1", true, true}, ValueCase{"0X1f", true, true}, ValueCase{"0x0", false, false},
                    ValueCase{"-1", true, true}, ValueCase{"+1", true, true}, ValueCase{"-0", false, false},
                    ValueCase{"007", true, true}, ValueCase{" 7 ", true, true}, ValueCase{"\"1\"", true, true},
                    ValueCase{"2147483647", true, true}, ValueCase{"-2147483648", true, true},
                    ValueCase{"0xFFFFFFFF", true, true}, ValueCase{"abc", false, true}, ValueCase{"", false, true},
                    ValueCase{"1.5", false, true}, ValueCase{"1x", false, true}, ValueCase{"0x", false, true},
                    ValueCase{"0xg", false, true}, ValueCase{"--1", false, true}, ValueCase{"0x-1", false, true},
                    ValueCase{"1 0", false, true}, ValueCase{"2147483648", false, true},
                    ValueCase{"0x100000000", false, true}),
    [](const testing::TestParamInfo<ValueCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(SettingsTest, DefaultsSetOnlyShowShare)
{
    SetFlags(Untouched);
    DefaultSettings();
    EXPECT_EQ(CurrentFlags(), Defaults);
}

std::string InstallDateNow()
{
    const std::time_t now = std::time(nullptr);
    // The local time is taken at the moment of the call.
    return InstallDateText(*std::localtime(&now));
}

TEST_F(SettingsTest, FirstSaveWritesTheSevenKeysInOrder)
{
    SetFlags({true, false, false, true, true});
    // The date is taken before and after the save and either one is accepted, because the clock
    // can tick during the save.
    const std::string before = InstallDateNow();
    SaveSettings();
    const std::string after = InstallDateNow();

    const std::string text = ReadFileBytes(IniPath());
    // The key order is fixed: ShowShare comes last among the flags, after CloseToTray.
    const std::string keys = "[Program]\r\nExists=YES\r\nShowAfterUpload=1\r\nStartWithWin=0\r\nOpenMinimized=1\r\n"
                             "CloseToTray=1\r\nShowShare=0\r\n";
    EXPECT_TRUE(text == keys + "InstallDate=" + before + "\r\n" || text == keys + "InstallDate=" + after + "\r\n")
        << text;
}

TEST_F(SettingsTest, InstallDateIsWrittenOnlyByTheSaveThatCreatesTheFile)
{
    SaveSettings();
    // A mark that no save would write: a rewrite of the key would show.
    WriteFileBytes(IniPath(), [] {
        std::string text = ReadFileBytes(IniPath());
        return text.substr(0, text.find("InstallDate=")) + "InstallDate=mark\r\n";
    }());
    SetFlags({false, true, true, false, false});
    SaveSettings();
    // The flags changed but the marker survived, so the second save did not rewrite InstallDate.
    EXPECT_EQ(Lines(ReadFileBytes(IniPath())),
              (std::vector<std::string>{"[Program]", "Exists=YES", "ShowAfterUpload=0", "StartWithWin=1",
                                        "OpenMinimized=0", "CloseToTray=0", "ShowShare=1", "InstallDate=mark"}));

    fs::remove(IniPath());
    // A save that creates the file anew writes a fresh date as the eighth line.
    SaveSettings();
    const std::vector<std::string> lines = Lines(ReadFileBytes(IniPath()));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_NE(lines[7], "InstallDate=mark");
    EXPECT_EQ(lines[7].rfind("InstallDate=", 0), 0u) << lines[7];
}

TEST_F(SettingsTest, FileWithoutExistsGetsTheKeysButNoInstallDate)
{
    WriteFileBytes(IniPath(), "[Program]\r\nShowShare=0\r\n");
    SetFlags(Defaults);
    // With Exists missing the load fails, but the file exists, so the save that follows writes no
    // InstallDate.
    ASSERT_FALSE(LoadSettings());
    SaveSettings();
    // The existing ShowShare line is changed in place, and the other keys follow it in their usual
    // order.
    EXPECT_EQ(ReadFileBytes(IniPath()), "[Program]\r\nShowShare=1\r\nExists=YES\r\nShowAfterUpload=0\r\n"
                                        "StartWithWin=0\r\nOpenMinimized=0\r\nCloseToTray=0\r\n");
}

TEST_F(SettingsTest, SaveKeepsCommentsForeignKeysAndSections)
{
    WriteFileBytes(IniPath(), "; written by hand\r\n[Program]\r\nExists=YES\r\nTheme = dark\r\nShowAfterUpload=0\r\n"
                              "\r\n[Window]\r\nLeft=10\r\n");
    SetFlags({true, true, false, false, false});
    SaveSettings();
    // The comment and Theme stay, and the new keys go after the last key of [Program], ahead of
    // the blank line and [Window].
    EXPECT_EQ(ReadFileBytes(IniPath()),
              "; written by hand\r\n[Program]\r\nExists=YES\r\nTheme = dark\r\nShowAfterUpload=1\r\nStartWithWin=0\r\n"
              "OpenMinimized=0\r\nCloseToTray=0\r\nShowShare=1\r\n\r\n[Window]\r\nLeft=10\r\n");
}

TEST_F(SettingsTest, SavedFlagsLoadBack)
{
    for (const Flags& saved : {Flags{true, false, true, false, true}, Flags{false, true, false, true, false}}) {
        SetFlags(saved);
        SaveSettings();
        // Untouched between the save and the load makes the check see only what was read back.
        SetFlags(Untouched);
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(CurrentFlags(), saved);
    }
}

void ExpectUnableToWriteSettings()
{
    try {
        SaveSettings();
        ADD_FAILURE() << "the save did not fail";
    } catch (const UserError& failure) {
        // The message names the ini file under the current DataFolder.
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + DataFolder + "quorbel.ini");
    }
}

// Root passes permission bits, so the faults are ones that stop root too: a
// data folder whose path runs through a regular file, and a file-size limit.
TEST_F(SettingsTest, DataFolderUnderARegularFileGivesTheMessageAndNoAutostartEntry)
{
    const std::string plainFile = DataFolder + "plain";
    WriteFileBytes(plainFile, "x");
    // DataFolder now runs through a regular file, so the ini file cannot be created.
    DataFolder = plainFile + "/";
    SetFlags({false, true, true, false, false});
    ExpectUnableToWriteSettings();
    // The save failed, so no autostart entry is written even though StartWithWin is set.
    EXPECT_FALSE(fs::exists(AutostartEntryPath()));
}

struct FaultCase {
    const char* label;
    rlim_t limit;
    std::string after;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class SaveFaultTable : public SettingsTest, public testing::WithParamInterface<FaultCase> {};

const std::string OldFile = "[Program]\r\nExists=YES\r\nShowAfterUpload=0\r\n";

TEST_P(SaveFaultTable, SaveStopsAtTheFailingKeyWithTheFileWhole)
{
    const FaultCase& c = GetParam();
    WriteFileBytes(IniPath(), OldFile);
    SetFlags({true, true, true, false, false});
    {
        FileSizeLimit limit(c.limit);
        ExpectUnableToWriteSettings();
    }
    EXPECT_EQ(ReadFileBytes(IniPath()), c.after) << c.label;
    EXPECT_FALSE(fs::exists(AutostartEntryPath())) << c.label;
    // Only the ini file remains, so the failed write left no temporary file.
    const auto files = std::distance(fs::directory_iterator(DataFolder), fs::directory_iterator());
    EXPECT_EQ(files, 1) << c.label;
}

// With a limit of the old file's size, Exists=YES and ShowAfterUpload=1 are each rewritten at the
// same length, and the new StartWithWin line is the first write that fails. The keys before it
// stay written.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTable,
    testing::Values(
        FaultCase{"the first key fails: the old file byte for byte", 1, OldFile},
        // Keys of the same size fit; "StartWithWin" would make the file longer.
        FaultCase{"keys before the failing one stay written", OldFile.size(),
                  "[Program]\r\nExists=YES\r\nShowAfterUpload=1\r\n"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return "case" + std::to_string(info.index); });

class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied, since a later setenv may change the text getenv pointed to.
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value unsets the variable for the lifetime of this object.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        // Restores the old value, or unsets a variable that did not exist before.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(InstallDate, ShortDateBlankLongTimeAndNoTimeAtMidnight)
{
    // The C locale's forms: %x is mm/dd/yy, %X is HH:MM:SS.
    ScopedVariable locale("LC_ALL", "C");
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 14 September 2010, printed as
    // 09/14/10.
    time.tm_year = 110;
    time.tm_mon = 8;
    time.tm_mday = 14;
    time.tm_hour = 13;
    time.tm_min = 5;
    time.tm_sec = 9;
    EXPECT_EQ(InstallDateText(time), "09/14/10 13:05:09");
    // At exactly midnight the time part is left out, but one second past midnight it is written.
    time.tm_hour = time.tm_min = time.tm_sec = 0;
    EXPECT_EQ(InstallDateText(time), "09/14/10");
    time.tm_sec = 1;
    EXPECT_EQ(InstallDateText(time), "09/14/10 00:00:01");
}

// The autostart entry: written at every save with "Start with windows" set,
// deleted at every save with it clear.
TEST_F(SettingsTest, AutostartEntryFollowsTheFlagAtEachSave)
{
    // The test environment sets XDG_CONFIG_HOME, and the entry must go under it.
    const std::string entry = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/quorbel.desktop";
    ASSERT_EQ(AutostartEntryPath(), entry);
    // Removing the autostart folder shows that the save creates it.
    fs::remove_all(fs::path(entry).parent_path());

    SetFlags({false, true, true, false, false});
    SaveSettings();
    const std::string expected = DesktopEntryText(ExecutablePath());
    EXPECT_EQ(ReadFileBytes(entry), expected) << "created with its folder";

    // A stale entry with another Exec is replaced, not kept.
    WriteFileBytes(entry, "[Desktop Entry]\nExec=/somewhere/else\n");
    SaveSettings();
    EXPECT_EQ(ReadFileBytes(entry), expected) << "rewritten";

    StartWithWin = false;
    SaveSettings();
    EXPECT_FALSE(fs::exists(entry)) << "removed";
    // Removing an entry that is not there is not an error, neither through a save nor directly.
    EXPECT_NO_THROW(SaveSettings()) << "removing a missing entry";
    EXPECT_NO_THROW(RemoveStartupShortcut());
}

TEST(AutostartEntry, PointsAtTheProgramWithItsFolderAndNoArguments)
{
    // Exec holds the quoted path, and Path holds the folder with a trailing slash. Blanks inside
    // the quotes are not escaped.
    EXPECT_EQ(DesktopEntryText("/opt/my apps/quorbel"), "[Desktop Entry]\n"
                                                        "Type=Application\n"
                                                        "Name=Quorbel\n"
                                                        "Exec=\"/opt/my apps/quorbel\"\n"
                                                        "Path=/opt/my apps/\n");
}

TEST(AutostartEntry, ExecIsQuotedAndEscaped)
{
    // A tab and a line break become the two-character escapes \t and \n, and % is doubled to %%.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/quorbel", R"("/usr/bin/quorbel")"},
        {"/opt/my apps/quorbel", R"("/opt/my apps/quorbel")"},
        // Inside quotes ", `, $ and \ take a backslash; then every \ of the value is doubled.
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a`b$c", R"("/a\\`b\\$c")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%/q", R"("/100%%/q")"},
        {"/tab\there", R"("/tab\there")"},
        {"/line\nbreak", R"("/line\nbreak")"},
    };
    for (const auto& [program, exec] : cases)
        EXPECT_EQ(DesktopEntryExec(program), exec) << program;
}

TEST(AutostartEntry, LivesInTheConfigFolderOrUnderHome)
{
    const std::string home = std::getenv("HOME");
    const struct {
        const char* configHome;
        std::string expected;
    } cases[] = {
        {"/elsewhere/config", "/elsewhere/config/autostart/quorbel.desktop"},
        {"relative/config", home + "/.config/autostart/quorbel.desktop"},
        {"", home + "/.config/autostart/quorbel.desktop"},
        {nullptr, home + "/.config/autostart/quorbel.desktop"},
    };
    for (const auto& c : cases) {
        // Each case sets the variable and restores it when its loop turn ends.
        ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(AutostartEntryPath(), c.expected) << (c.configHome ? c.configHome : "(unset)");
    }
}

} // namespace
