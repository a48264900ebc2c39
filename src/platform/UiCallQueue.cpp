/*
 * Holds queued calls in arrival order; Add wakes the owner blocked in AwaitCall, and RunAll takes
 * the whole queue at once.
 */
#include "platform/UiCallQueue.h"

#include "platform/UiCall.h"

std::shared_ptr<UiCall> UiCallQueue::Add(std::function<void()> task)
{
    auto call = std::make_shared<UiCall>(std::move(task));
    {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    arrived_.notify_all();
    return call;
}

void UiCallQueue::RunAll()
{
    std::deque<std::shared_ptr<UiCall>> waiting;
    {
        std::lock_guard guard(lock_);
        // The calls run after the lock is released, so a task can queue further calls; those wait
        // for the next RunAll.
        waiting.swap(calls_);
    }
    for (const auto& call : waiting)
        call->Run();
}

bool UiCallQueue::AwaitCall(std::chrono::milliseconds limit)
{
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, limit, [this] { return !calls_.empty(); });
}
