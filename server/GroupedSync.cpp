#include "GroupedSync.h"

GroupedSync::GroupedSync(std::function<void()> sync) : sync_(std::move(sync)) {}

// Whoever finds no sync running runs the round it joined; the others of that
// round wait for it.
void GroupedSync::Sync()
{
    std::unique_lock lock(lock_);
    const std::shared_ptr<Round> round = next_;
    roundDone_.wait(lock, [&] { return round->done || !running_; });
    if (!round->done) {
        running_ = true;
        next_ = std::make_shared<Round>();
        lock.unlock();
        try {
            sync_();
        } catch (...) {
            round->failure = std::current_exception();
        }
        lock.lock();
        round->done = true;
        running_ = false;
        roundDone_.notify_all();
    }
    if (round->failure)
        std::rethrow_exception(round->failure);
}
