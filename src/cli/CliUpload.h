#pragma once
#include <chrono>
#include <ostream>
#include <string>

// One upload from the command line: the picture is fitted into the data folder
// as "Add a picture" does it, sent through the upload worker, and the
// service's reply is turned into the printed link and the exit status.
class CliUpload {
public:
    // Exit statuses besides 0 (stored) and 1 (failed).
    static constexpr int NewerVersionExists = 3;
    // As long as the main window's watchdog waits before it gives up.
    static constexpr std::chrono::seconds ReplyLimit{180};

    CliUpload(std::ostream& out, std::ostream& err);

    // Prints the picture's link and gives 0, or gives NewerVersionExists after a
    // line on `err`. Throws UserError naming the cause of any failure.
    int Run(const std::string& picture);

private:
    struct Attempt {
        std::string reply;
        std::string failure;
    };

    static std::string PrepareCopy(const std::string& picture);
    static Attempt Send(const std::string& copy);
    int Interpret(const Attempt& attempt);

    std::ostream& out_;
    std::ostream& err_;
};
