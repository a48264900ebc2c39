/*
 * Makes a private folder with mkdtemp, points HOME and the XDG folders at it, and deletes it again
 * when destroyed; NewFolder hands each caller its own numbered subfolder.
 */
#include "support/TempHome.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

TempHome::TempHome()
{
    std::string pattern = (fs::temp_directory_path() / "quorbel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary HOME");
    path_ = pattern;
    fs::create_directories(path_ + "/.local/share");
    fs::create_directories(path_ + "/.config");
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

TempHome::~TempHome()
{
    std::error_code ignored;
    // Owner rights are added back first, so remove_all can also enter folders that a test left
    // unreadable.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempHome::NewFolder(const std::string& hint)
{
    // One counter is shared by every call and thread, so equal hints still get separate folders,
    // e.g. pictures-1 and then pictures-2.
    static std::atomic<int> counter{0};
    const std::string folder = path_ + "/" + hint + "-" + std::to_string(++counter);
    fs::create_directories(folder);
    return folder;
}
