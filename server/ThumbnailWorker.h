#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PictureStore.h"

// Makes the gallery's thumbnails on a thread of its own, right after the
// uploads are answered, so that no reply waits for a decode and an encode.
// The thread takes only processor time the requests leave. Its queue holds at most
// `capacity` pictures; when it overflows, and once at start (an upload was
// answered, then the service stopped before its thumbnail was made), the
// pictures without a thumbnail are found by a look through the store.
class ThumbnailWorker {
public:
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr std::size_t DefaultCapacity = 4096;

    ThumbnailWorker(PictureStore& store, LogSink log, std::size_t capacity = DefaultCapacity);
    // Finishes the thumbnail under way; the rest are made at the next start.
    ~ThumbnailWorker();
    ThumbnailWorker(const ThumbnailWorker&) = delete;
    ThumbnailWorker& operator=(const ThumbnailWorker&) = delete;

    // For a picture just stored. Never waits.
    void Request(const std::string& id);
    // Waits until every stored picture has its thumbnail or failed to get one;
    // false when `limit` passes first.
    bool AwaitIdle(std::chrono::milliseconds limit);

private:
    void Run();
    void Refill(std::unique_lock<std::mutex>& lock);
    void MakeOne(const std::string& id);
    bool IsIdle() const { return queue_.empty() && !busy_ && !lookThroughStore_; }

    PictureStore& store_;
    LogSink log_;
    std::size_t capacity_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    // Pictures that cannot be decoded: left alone until the next start.
    std::set<std::string> failed_;
    bool lookThroughStore_ = true;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
