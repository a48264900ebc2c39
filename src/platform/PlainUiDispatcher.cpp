/*
 * Lets the owning thread act as the UI thread: workers queue calls and block in Wait, while the
 * owner drains the queue with RunPending or loops in RunUntil until its condition holds or the
 * time runs out.
 */
#include "platform/PlainUiDispatcher.h"

#include "platform/UiCall.h"

bool PlainUiDispatcher::RunAndWait(std::function<void()> task, std::stop_token stop)
{
    return calls_.Add(std::move(task))->Wait(stop);
}

void PlainUiDispatcher::RunPending() { calls_.RunAll(); }

bool PlainUiDispatcher::WaitForCall(std::chrono::milliseconds limit) { return calls_.AwaitCall(limit); }

bool PlainUiDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        RunPending();
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        // The result is not needed, because the loop runs whatever came and then checks done and
        // the deadline again.
        WaitForCall(left);
    }
}
