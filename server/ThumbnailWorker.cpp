#include "ThumbnailWorker.h"

#include <algorithm>
#include <sched.h>

#include "Thumbnail.h"
#include "platform/UserError.h"

namespace {

// The thread runs only on a processor that nothing else wants, so the
// requests never wait for a thumbnail: under a steady load the thumbnails
// wait instead, and are made as soon as the load leaves room. (On Linux the
// policy is the calling thread's own.)
void YieldToRequests()
{
    sched_param none{};
    sched_setscheduler(0, SCHED_IDLE, &none);
}

} // namespace

ThumbnailWorker::ThumbnailWorker(PictureStore& store, LogSink log, std::size_t capacity)
    : store_(store), log_(std::move(log)), capacity_(std::max<std::size_t>(1, capacity)), thread_([this] { Run(); })
{
}

ThumbnailWorker::~ThumbnailWorker()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    idle_.notify_all();
    thread_.join();
}

void ThumbnailWorker::Request(const std::string& id)
{
    {
        std::lock_guard lock(lock_);
        if (queue_.size() < capacity_)
            queue_.push_back(id);
        else
            lookThroughStore_ = true;
    }
    wake_.notify_one();
}

bool ThumbnailWorker::AwaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(lock_);
    return idle_.wait_for(lock, limit, [this] { return stopping_ || IsIdle(); }) && !stopping_;
}

void ThumbnailWorker::Run()
{
    YieldToRequests();
    std::unique_lock lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || lookThroughStore_; });
        if (stopping_)
            return;
        busy_ = true;
        if (queue_.empty()) {
            Refill(lock);
        } else {
            const std::string id = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            MakeOne(id);
            lock.lock();
        }
        busy_ = false;
        if (IsIdle())
            idle_.notify_all();
    }
}

// Called with the lock held and the queue empty; the look through the store
// itself runs without it.
void ThumbnailWorker::Refill(std::unique_lock<std::mutex>& lock)
{
    lookThroughStore_ = false;
    lock.unlock();
    std::vector<std::string> missing;
    try {
        missing = store_.PicturesWithoutThumbnail();
    } catch (const std::exception& failure) {
        log_(std::string("cannot look for missing thumbnails: ") + failure.what());
    }
    lock.lock();
    for (std::string& id : missing) {
        if (failed_.contains(id))
            continue;
        if (queue_.size() >= capacity_) {
            lookThroughStore_ = true;
            break;
        }
        queue_.push_back(std::move(id));
    }
}

void ThumbnailWorker::MakeOne(const std::string& id)
{
    try {
        if (store_.HasThumbnail(id))
            return;
        const auto record = store_.Find(id);
        const auto jpeg = store_.PictureBytes(id);
        if (!record || !jpeg)
            throw UserError(record ? "its file cannot be read" : "it has no record");
        store_.AddThumbnail(id, MakeThumbnail(*jpeg, {record->width, record->height}));
    } catch (const std::exception& failure) {
        log_("no thumbnail for picture " + id + ": " + failure.what());
        std::lock_guard lock(lock_);
        failed_.insert(id);
    }
}
