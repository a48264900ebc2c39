/*
 * Stores the five flags in section "Program" of quorbel.ini in DataFolder and keeps the autostart
 * entry in step with StartWithWin. LoadSettings reads the flags only when the "Exists" key holds
 * text, so a file without it leaves the globals as they are. SaveSettings writes one key per
 * IniFile call, each a full atomic rewrite, and adds the install date only when it created the
 * file. Flags go through ReadSettingsInteger, and any nonzero value reads as true.
 */
#include "globals/Settings.h"

#include <charconv>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "globals/Globals.h"
#include "globals/IniFile.h"
#include "platform/Autostart.h"

namespace {

constexpr const char* Section = "Program";

std::optional<std::uint64_t> ReadDigits(std::string_view digits, int base)
{
    std::uint64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, magnitude, base);
    // from_chars must use every digit: "12a" and the empty text after a bare "0x" are no number.
    if (digits.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return magnitude;
}

bool ReadFlag(const IniFile& file, const char* key, bool defaultValue)
{
    const auto number = ReadSettingsInteger(file.ReadString(Section, key, ""));
    // A missing key, empty value or non-number keeps the default; "0x10" or "-1" read as true.
    return number ? *number != 0 : defaultValue;
}

void WriteFlag(IniFile& file, const char* key, bool value) { file.WriteString(Section, key, value ? "1" : "0"); }

std::locale UserTimeLocale()
{
    try {
        // Only the time category comes from the environment's locale; the rest stays classic.
        return std::locale(std::locale::classic(), std::locale(""), std::locale::time);
    } catch (const std::runtime_error&) {
        // The environment names a locale this system does not have.
        return std::locale::classic();
    }
}

std::string Formatted(const std::tm& time, const char* format, const std::locale& locale)
{
    std::ostringstream text;
    text.imbue(locale);
    text << std::put_time(&time, format);
    return text.str();
}

std::string NowAsInstallDate()
{
    // Only the UI thread asks for the local time, so the shared result of localtime is safe here.
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    return InstallDateText(local);
}

} // namespace

std::string SettingsFilePath() { return DataFolder + "quorbel.ini"; }

std::optional<std::int64_t> ReadSettingsInteger(const std::string& text)
{
    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
        rest.remove_prefix(1);
    // Example: "-0x1F" reads -31; the sign is taken before the prefix.
    const bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (hex)
        rest.remove_prefix(2);
    // from_chars takes no sign of its own; a second one is not a number.
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
        return std::nullopt;
    const auto magnitude = ReadDigits(rest, hex ? 16 : 10);
    // Decimal stays within 32-bit signed range: "-2147483648" reads, "2147483648" does not. Hex
    // allows up to 0xFFFFFFFF, read as 4294967295.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return negative ? -value : value;
}

std::string InstallDateText(const std::tm& localTime)
{
    const std::locale locale = UserTimeLocale();
    std::string text = Formatted(localTime, "%x", locale);
    // A time of exactly midnight shows the date alone.
    if (localTime.tm_hour != 0 || localTime.tm_min != 0 || localTime.tm_sec != 0)
        text += " " + Formatted(localTime, "%X", locale);
    return text;
}

bool LoadSettings()
{
    const IniFile file(SettingsFilePath());
    if (file.ReadString(Section, "Exists", "").empty())
        return false;
    ShowAfterUpload = ReadFlag(file, "ShowAfterUpload", false);
    ShowShare = ReadFlag(file, "ShowShare", true);
    StartWithWin = ReadFlag(file, "StartWithWin", false);
    OpenMinimized = ReadFlag(file, "OpenMinimized", false);
    CloseToTray = ReadFlag(file, "CloseToTray", false);
    return true;
}

void DefaultSettings()
{
    ShowAfterUpload = false;
    ShowShare = true;
    StartWithWin = false;
    OpenMinimized = false;
    CloseToTray = false;
}

void SaveSettings()
{
    IniFile file(SettingsFilePath());
    std::error_code ignored;
    // Checked before the first write, which creates the file; afterwards existence would always be
    // true.
    const bool existedBefore = std::filesystem::exists(file.Path(), ignored);
    file.WriteString(Section, "Exists", "YES");
    WriteFlag(file, "ShowAfterUpload", ShowAfterUpload);
    WriteFlag(file, "StartWithWin", StartWithWin);
    WriteFlag(file, "OpenMinimized", OpenMinimized);
    WriteFlag(file, "CloseToTray", CloseToTray);
    WriteFlag(file, "ShowShare", ShowShare);
    if (!existedBefore)
        file.WriteString(Section, "InstallDate", NowAsInstallDate());
    // Runs only after every key is written; a failed write throws first and leaves the autostart
    // entry as it was.
    if (StartWithWin)
        CreateStartupShortcut();
    else
        RemoveStartupShortcut();
}

void CreateStartupShortcut() { CreateAutostartEntry(); }

void RemoveStartupShortcut() { RemoveAutostartEntry(); }
