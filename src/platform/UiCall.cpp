/*
 * Keeps one handed-over task's state under a mutex: Waiting until the UI thread claims it, then
 * Running, then Done, or Withdrawn when a stop comes first; the waiter sleeps on the condition
 * variable until one of those ends it.
 */
#include "platform/UiCall.h"

UiCall::UiCall(std::function<void()> task) : task_(std::move(task)) {}

void UiCall::Run() noexcept
{
    {
        std::lock_guard guard(lock_);
        if (state_ != State::Waiting)
            return;
        state_ = State::Running;
        runner_ = std::this_thread::get_id();
    }
    task_();
    {
        std::lock_guard guard(lock_);
        state_ = State::Done;
    }
    changed_.notify_all();
}

bool UiCall::Wait(std::stop_token stop)
{
    // When the stop was requested before this line, the callback runs at once on this waiting
    // thread, and a task not yet begun is withdrawn.
    std::stop_callback onStop(stop, [this] { OnStop(); });
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] {
        return state_ == State::Done || state_ == State::Withdrawn || stoppedFromInside_;
    });
    return state_ == State::Done;
}

void UiCall::OnStop()
{
    {
        std::lock_guard guard(lock_);
        // A running task releases the waiter early only when the stop comes from the task itself
        // on the runner's thread; a stop from anywhere else keeps the waiter until Done.
        if (state_ == State::Waiting)
            state_ = State::Withdrawn;
        else if (state_ == State::Running && runner_ == std::this_thread::get_id())
            stoppedFromInside_ = true;
    }
    changed_.notify_all();
}
