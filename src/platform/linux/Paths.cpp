#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string PathSeparator() { return "/"; }

std::string FileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// XDG base directories: $XDG_DATA_HOME when it holds an absolute path, else
// ~/.local/share — the same rule the desktop's own tools follow.
std::string AppDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        std::string folder = std::string(home) + "/.local/share";
        return folder;
    }
    return {};
}

std::string ExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}
