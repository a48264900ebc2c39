#pragma once
#include <stdexcept>
#include <string>

// A failure whose message is meant for the user, shown as it stands by the
// error box of the event handler that was running.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
