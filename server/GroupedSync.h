#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// A disk sync shared by the threads that need it at the same time: a caller
// waits for a sync that begins after its call, and the callers that arrive
// while one is running share the next one. Each caller hears of a failure of
// the sync it waited for.
class GroupedSync {
public:
    explicit GroupedSync(std::function<void()> sync);
    GroupedSync(const GroupedSync&) = delete;
    GroupedSync& operator=(const GroupedSync&) = delete;

    // Returns once a sync that began after this call has ended; rethrows its failure.
    void Sync();

private:
    struct Round {
        bool done = false;
        std::exception_ptr failure;
    };

    std::function<void()> sync_;
    std::mutex lock_;
    std::condition_variable roundDone_;
    std::shared_ptr<Round> next_ = std::make_shared<Round>();
    bool running_ = false;
};
