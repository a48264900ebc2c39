#pragma once
#include <exception>
#include <string>

// The one place where a failure inside an event handler reaches the user: an
// error box titled with the application title. Nothing is thrown past it, so no
// exception crosses the event loop.

// The message as the error box shows it: a full stop is added when the last
// character sorts after the full stop.
std::string ErrorBoxText(const std::string& message);

void ShowErrorBox(const std::string& message);

// Runs one event handler; a failure ends the handler and is shown.
template <class Handler>
void RunGuarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& failure) {
        ShowErrorBox(failure.what());
    } catch (...) {
        ShowErrorBox("Unexpected failure");
    }
}
