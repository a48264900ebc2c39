#include "platform/PlainUiDispatcher.h"

#include "platform/UiCall.h"

bool PlainUiDispatcher::RunAndWait(std::function<void()> task, std::stop_token stop)
{
    auto call = std::make_shared<UiCall>(std::move(task));
    {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    arrived_.notify_all();
    return call->Wait(stop);
}

void PlainUiDispatcher::RunPending()
{
    std::deque<std::shared_ptr<UiCall>> waiting;
    {
        std::lock_guard guard(lock_);
        waiting.swap(calls_);
    }
    for (const auto& call : waiting)
        call->Run();
}

bool PlainUiDispatcher::WaitForCall(std::chrono::milliseconds limit)
{
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, limit, [this] { return !calls_.empty(); });
}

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
        WaitForCall(left);
    }
}
