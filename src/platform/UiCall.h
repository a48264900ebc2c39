#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

// One task handed to the UI thread by another thread, and the rendezvous of the
// two: the UI thread runs it (Run), the caller waits for its end (Wait). The
// dispatchers share it; both hold it, so neither outlives the other's use.
class UiCall {
public:
    explicit UiCall(std::function<void()> task);
    UiCall(const UiCall&) = delete;
    UiCall& operator=(const UiCall&) = delete;

    // On the UI thread: runs the task unless it was withdrawn.
    void Run() noexcept;
    // On the calling thread: the result of UiDispatcher::RunAndWait.
    bool Wait(std::stop_token stop);

private:
    enum class State { Waiting, Running, Done, Withdrawn };

    // Runs on the thread that requests the stop.
    void OnStop();

    std::function<void()> task_;
    std::mutex lock_;
    std::condition_variable changed_;
    State state_ = State::Waiting;
    std::thread::id runner_;
    bool stoppedFromInside_ = false;
};
