#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// The pieces of the settings store below LoadSettings and SaveSettings (Globals.h).

// DataFolder followed by "quorbel.ini".
std::string SettingsFilePath();

// A stored flag's text as a 32-bit integer: an optional sign, then decimal
// digits, or "0x"/"0X" and up to the 32-bit pattern in hexadecimal digits.
// Nothing for any other text, the empty text and out-of-range numbers included.
std::optional<std::int64_t> ReadSettingsInteger(const std::string& text);

// The "InstallDate" value: the date in the short form of the user's time locale
// (LC_TIME, strftime's %x), a blank, and the time in its long form (%X); the
// blank and the time are left out at 00:00:00.
std::string InstallDateText(const std::tm& localTime);
