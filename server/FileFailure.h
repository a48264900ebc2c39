#pragma once
#include <cstring>
#include <string>

#include "platform/UserError.h"

// A failed file operation as the service reports it: "Cannot <what> <path>: <reason>".
[[noreturn]] inline void FailOn(const std::string& what, const std::string& path, int error)
{
    throw UserError("Cannot " + what + " " + path + ": " + std::strerror(error));
}
