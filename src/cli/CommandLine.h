#pragma once
#include <string>
#include <vector>

// The command line of quorbel-cli: "upload [--site URL] FILE", or "--help".
struct CommandLine {
    bool help = false;
    // Empty: the site base address built into the program.
    std::string site;
    std::string picture;
};

// The arguments after the program name. Throws UserError naming what is wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
