#pragma once
#include <string>

#include "platform/UserError.h"

// The user's message of the failure that `action` raises, or "no failure".
template <class Action>
std::string FailureOf(Action&& action)
{
    try {
        action();
    } catch (const UserError& error) {
        return error.what();
    }
    return "no failure";
}
