#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <thread>
#include <utility>

#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/QtUiDispatcher.h"
#include "platform/UserError.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPeer.h"
#include "upload/CLComms.h"
#include "upload/HttpClient.h"
#include "upload/UploadTestFiles.h"

namespace {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault shows as a failure rather than a hang.
constexpr auto HangGuard = 30s;

// Runs the Qt event loop until `done` holds; false when the guard ran out first.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + HangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `dialog` modally; the guard rejects it should nobody close it.
int RunModal(QDialog& dialog)
{
    QTimer::singleShot(HangGuard, &dialog, &QDialog::reject);
    return dialog.exec();
}

// The worker as the main window runs it: reports go through the Qt event loop.
class UploadWorkerOnQt : public testing::Test {
protected:
    UploadWorkerOnQt()
    {
        ServiceAddress::OverrideSiteBase(peer.Address());
        worker = std::make_unique<TCLHTTPThread>(http, ui);
        worker->OnReply = [this](TCLHTTPThread& sender) {
            replies.push_back(sender.Reply());
            reportThreads.push_back(std::this_thread::get_id());
            if (onReport)
                std::exchange(onReport, nullptr)();
        };
    }
    ~UploadWorkerOnQt() override
    {
        worker.reset();
        ServiceAddress::OverrideSiteBase(previousSite);
    }

    std::string Message(const std::string& name)
    {
        return BuildCommandMessage(WriteTestFile(name, "jpeg"), "PIC");
    }

    const std::string previousSite = ServiceAddress::SiteBase();
    TestPeer peer;
    HttpClient http;
    QtUiDispatcher ui;
    std::vector<std::string> replies;
    std::vector<std::thread::id> reportThreads;
    // Runs inside the next report only.
    std::function<void()> onReport;
    std::unique_ptr<TCLHTTPThread> worker;
};

TEST_F(UploadWorkerOnQt, ReportArrivesOnTheUiThreadWhileAModalDialogRuns)
{
    peer.Answer(PeerAnswer::Http(200, "<RES>1</RES>"));
    QDialog dialog;
    onReport = [&] { dialog.accept(); };
    QTimer::singleShot(0, &dialog, [&] { worker->SetCommand(Message("modal.jpg")); });

    EXPECT_EQ(RunModal(dialog), QDialog::Accepted) << "the report did not come during the dialog";
    EXPECT_EQ(replies, std::vector<std::string>{"<RES>1</RES>"});
    ASSERT_EQ(reportThreads.size(), 1u);
    EXPECT_EQ(reportThreads[0], std::this_thread::get_id());
}

// The handler opens a modal window, as the share window and the download
// question do; a message handed over meanwhile waits in the slot until the
// handler has returned.
TEST_F(UploadWorkerOnQt, WorkerWaitsUntilTheHandlerAndItsModalWindowHaveReturned)
{
    bool waitingWhileOpen = false;
    std::size_t connectionsWhileOpen = 0;
    const std::string second = Message("second.jpg");
    onReport = [&] {
        QDialog shareWindow;
        QTimer::singleShot(0, &shareWindow, [&] { worker->SetCommand(second); });
        QTimer::singleShot(300ms, &shareWindow, [&] {
            waitingWhileOpen = worker->CommandWaiting();
            connectionsWhileOpen = peer.ConnectionCount();
            shareWindow.accept();
        });
        RunModal(shareWindow);
    };
    worker->SetCommand(Message("first.jpg"));

    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 2; }));
    EXPECT_TRUE(waitingWhileOpen);
    EXPECT_EQ(connectionsWhileOpen, 1u);
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_NE(peer.Requests()[1].body.find(second), std::string::npos);
}

TEST_F(UploadWorkerOnQt, FailureInTheHandlerIsShownAndTheWorkerGoesOn)
{
    DialogScript dialogs;
    onReport = [&] {
        throw UserError("The history file cannot be written");
    };
    peer.Answer(PeerAnswer::Http(200, "first"));
    peer.Answer(PeerAnswer::Http(200, "second"));
    worker->SetCommand(Message("first.jpg"));
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 1; }));
    worker->SetCommand(Message("second.jpg"));
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 2; }));

    EXPECT_EQ(replies, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].title, AppTitle);
    EXPECT_EQ(dialogs->shown[0].text, "The history file cannot be written.");
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Error);
}

} // namespace
