#pragma once
#include <string>

#include "platform/ServiceSlot.h"

// Whose window owns a shell call: the application's, or the share window's.
enum class ShellOwner { ApplicationWindow, ShareWindow };

// How the opened program shows itself: "show" activates it at its current size,
// "show normal" also restores it from a minimised or maximised state.
enum class ShowCommand { Show, ShowNormal };

// Hands a web or mailto address to the desktop, which opens the default browser
// or mail program. The verb is always "open", with no parameters and no working
// folder; a failure is ignored.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void Open(const std::string& address, ShellOwner owner, ShowCommand show) = 0;
};

inline Shell& TheShell() { return ServiceSlot<Shell>::Get(); }
