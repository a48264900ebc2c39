#pragma once
#include <chrono>
#include <functional>

#include "platform/UiCallQueue.h"
#include "platform/UiDispatcher.h"

// The dispatcher of a program without an event loop (the command-line tool, plain
// tests): the thread that owns it is the "UI thread" and runs the calls that
// workers hand over whenever it asks for them.
class PlainUiDispatcher : public UiDispatcher {
public:
    bool RunAndWait(std::function<void()> task, std::stop_token stop) override;

    // The owning thread's side. Runs every call that waits now.
    void RunPending();
    // Waits until a call waits, at most `limit`; true when one does. Runs nothing.
    bool WaitForCall(std::chrono::milliseconds limit);
    // Runs calls as they come until `done` holds; false when `limit` passes first.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    UiCallQueue calls_;
};
