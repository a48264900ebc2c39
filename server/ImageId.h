#pragma once
#include <string>
#include <string_view>

// Picture identifiers: five characters from A-Z, a-z and 0-9.

inline constexpr std::size_t ImageIdLength = 5;

// A fresh identifier drawn from the system's random source, every character
// equally likely. Throws UserError when the source cannot be read.
std::string NewImageId();

// True for exactly five ASCII letters or digits: the only texts that are ever
// looked up or turned into a file name.
bool IsImageId(std::string_view text);
