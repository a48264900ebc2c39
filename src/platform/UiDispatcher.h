#pragma once
#include <functional>
#include <stop_token>

// "Run this on the UI thread and wait until it has returned", for a worker thread
// that reports to the windows. The wait ends early when the worker is being
// stopped, so that stopping a worker never deadlocks with the UI thread.
class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;

    // Called by a thread other than the UI thread.
    // Runs `task` on the UI thread and waits until it has returned, modal windows
    // that it opens included; gives true then. `task` must not throw.
    // A stop requested through `stop` before the UI thread has begun the task
    // withdraws it: it never runs and the result is false. Once begun, the task is
    // waited for to its end, unless the stop is requested from inside the task
    // itself, which could not wait for its own end; the result is false then.
    virtual bool RunAndWait(std::function<void()> task, std::stop_token stop) = 0;
};
