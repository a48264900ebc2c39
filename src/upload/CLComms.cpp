/*
 * Runs the upload worker's loop. Every 20 ms the thread empties the one-slot mailbox, and a
 * message whose CMD node equals UploadCommand is posted through HttpClient. The outcome goes into
 * FReply or FFailureReason. Report then runs OnReply on the UI thread and blocks until it returns,
 * so the worker does not change those fields while the handler reads them.
 */
#include "upload/CLComms.h"

#include <chrono>

#include "globals/ErrorDisplay.h"
#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/UiDispatcher.h"
#include "platform/UserError.h"
#include "upload/HttpClient.h"
#include "upload/MultipartBody.h"

namespace {
constexpr std::chrono::milliseconds PollInterval{20};
} // namespace

TCLHTTPThread::TCLHTTPThread(HttpClient& http, UiDispatcher& ui)
    : FHttp(http), FUi(ui), FThread([this](std::stop_token stop) { Execute(stop); })
{
}

TCLHTTPThread::~TCLHTTPThread()
{
    // The stop request wakes the loop and HttpClient's stop callback. join then waits until the
    // thread no longer uses the members being destroyed.
    FThread.request_stop();
    FThread.join();
}

void TCLHTTPThread::SetCommand(const std::string& message)
{
    std::lock_guard guard(FCommandLock);
    FCommand = message;
}

bool TCLHTTPThread::CommandWaiting() const
{
    std::lock_guard guard(FCommandLock);
    return !FCommand.empty();
}

std::string TCLHTTPThread::TakeCommand()
{
    std::lock_guard guard(FCommandLock);
    std::string taken;
    // The swap empties the slot under the lock, so each message is taken once.
    taken.swap(FCommand);
    return taken;
}

void TCLHTTPThread::Execute(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(PollInterval);
        const std::string message = TakeCommand();
        // A message whose CMD is anything else is taken and dropped.
        if (GetNodeVal("CMD", message) == UploadCommand)
            DoUpload(message, stop);
    }
}

void TCLHTTPThread::DoUpload(const std::string& message, std::stop_token stop)
{
    FReply.clear();
    FFailureReason.clear();
    try {
        // The sentinel is no path: it must not open a file of that name.
        const std::string pictureFile = GetNodeVal("PATHANDFILE", message);
        if (pictureFile == NodeValSentinel)
            throw UserError("The command message names no picture file that can be read");
        MultipartBody body(message, pictureFile);
        // FReply gets the text only after Post returns without throwing. On failure it stays
        // empty.
        FReplyStream.clear();
        FHttp.Post(ServiceAddress::UploadEndpoint(), body, FReplyStream, stop);
        FReply = FReplyStream;
    } catch (const std::exception& failure) {
        FReply.clear();
        FFailureReason = failure.what();
    }
    // No report follows a stop, so OnReply never runs while the object is being destroyed.
    if (!stop.stop_requested())
        Report(stop);
}

void TCLHTTPThread::Report(std::stop_token stop)
{
    FUi.RunAndWait(
        [this] {
            if (OnReply)
                RunGuarded([this] { OnReply(*this); });
        },
        stop);
}
