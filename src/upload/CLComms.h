#pragma once
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class HttpClient;
class UiDispatcher;

// The upload worker: a thread of its own that takes command messages out of a
// mailbox of one slot, posts the picture that a message names to the upload
// endpoint, and reports every attempt to the UI thread, waiting there until the
// report's handler has returned.
class TCLHTTPThread {
public:
    // Starts the worker at once, with an empty slot. It borrows both arguments:
    // they must outlive it.
    TCLHTTPThread(HttpClient& http, UiDispatcher& ui);
    // Stops the worker: an upload in flight is abandoned at once and no report is
    // fired after this begins.
    ~TCLHTTPThread();
    TCLHTTPThread(const TCLHTTPThread&) = delete;
    TCLHTTPThread& operator=(const TCLHTTPThread&) = delete;

    // UI thread: puts the message into the slot, replacing one that waits there.
    void SetCommand(const std::string& message);
    // Whether a message waits in the slot, not yet taken by the worker.
    bool CommandWaiting() const;

    // Fired on the UI thread after every attempt; set right after construction.
    // A failure thrown by it is shown in the error box; the worker goes on.
    std::function<void(TCLHTTPThread& sender)> OnReply;

    // Valid while OnReply runs: the reply text of the attempt, empty when it failed.
    const std::string& Reply() const { return FReply; }
    // Valid while OnReply runs: why the attempt failed, empty when it did not.
    const std::string& FailureReason() const { return FFailureReason; }

private:
    void Execute(std::stop_token stop);
    std::string TakeCommand();
    void DoUpload(const std::string& message, std::stop_token stop);
    void Report(std::stop_token stop);

    HttpClient& FHttp;
    UiDispatcher& FUi;
    mutable std::mutex FCommandLock;
    std::string FCommand;
    std::string FReply;
    std::string FFailureReason;
    std::string FReplyStream;
    // Last, so that the thread starts once everything above exists.
    std::jthread FThread;
};
