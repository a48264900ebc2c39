#pragma once
#include <string>

// A fresh temporary folder made HOME (and the XDG data and config folders under
// it) for the whole test process, so no test reads or writes the real user's files.
// Removed at exit.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Path() const { return path_; }

    // A new empty folder under the temporary HOME, for one test.
    std::string NewFolder(const std::string& hint);

private:
    std::string path_;
};

// The process's temporary HOME, made by the test main.
TempHome& TheTempHome();
