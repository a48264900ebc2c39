#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class UiCall;

// The calls that wait for the UI thread, in the order they came, behind the
// program's own mutex: other threads add them, the UI thread takes and runs
// them all. Both dispatchers hand their calls over through one.
class UiCallQueue {
public:
    // Queues the task; the caller then waits on the returned call.
    std::shared_ptr<UiCall> Add(std::function<void()> task);
    // On the UI thread: runs every call that waits now.
    void RunAll();
    // Waits until a call waits, at most `limit`; true when one does. Runs nothing.
    bool AwaitCall(std::chrono::milliseconds limit);

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::shared_ptr<UiCall>> calls_;
};
