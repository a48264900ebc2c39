/*
 * Runs one upload from the main window. StartUpload sets FBusy, shows the busy display and hands
 * the command message to UploadWorker, while tmrSec ticks once a second as a watchdog.
 * HandleUploadReply logs the worker's reply to the debug memo and decides how the upload ended.
 * ProcessUploadResult reads the RES node: "1" records and shows the stored picture, and "9" offers
 * the new version. The state of tmrSec is shared: if it is no longer active when the reply comes,
 * the watchdog has already shown the problem message.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

#include "app/CircularProgress.h"
#include "app/LinkLabel.h"
#include "app/Main.h"
#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "share/UrlEncode.h"

namespace {

// The watchdog tells the user after this many ticks of one second.
constexpr std::int32_t WatchdogTicks = 180;

// Every CR and LF is dropped, so the reply is logged as one line, and node lookups work on that
// same stripped text.
std::string WithoutLineBreaks(std::string reply)
{
    reply.erase(std::remove(reply.begin(), reply.end(), '\n'), reply.end());
    reply.erase(std::remove(reply.begin(), reply.end(), '\r'), reply.end());
    return reply;
}

void OpenSiteAddress(const std::string& address)
{
    TheShell().Open(address, ShellOwner::ApplicationWindow, ShowCommand::Show);
}

} // namespace

void TfmMain::StartUpload(const std::string& pictureFile, const std::string& imageKind)
{
    // A start while an upload is running is ignored, not queued.
    if (FBusy)
        return;
    FBusy = true;
    ShowBusy();
    FUploadFile = pictureFile;
    UploadWorker->SetCommand(BuildCommandMessage(pictureFile, imageKind));
}

void TfmMain::ShowBusy()
{
    lblURLCentre->hide();
    lblUploading->show();
    progressLoader->show();
    btnAddAPic->setEnabled(false);
    btnSendMyScreen->setEnabled(false);
    btnGrabArea->setEnabled(false);
    // Starting at 1 means the watchdog fires on the tick that takes the count to 181. That is 180
    // ticks, about three minutes, after the start.
    FWaitTicks = 1;
    tmrSec->start();
}

void TfmMain::ShowIdle()
{
    lblUploading->hide();
    progressLoader->hide();
    btnAddAPic->setEnabled(true);
    btnGrabArea->setEnabled(true);
    btnSendMyScreen->setEnabled(true);
    lblURLCentre->show();
    tmrSec->stop();
}

void TfmMain::tmrSecTimer()
{
    ++FWaitTicks;
    if (FWaitTicks <= WatchdogTicks)
        return;
    // Stopping the timer first also makes isActive false, and HandleUploadReply reads that as the
    // user having been told already.
    tmrSec->stop();
    ShowUploadProblem();
    ShowIdle();
}

void TfmMain::ShowUploadProblem()
{
    TheDialogs().Message("Information", "There was a problem with the picture upload. Please try again.",
                         MessageIcon::Information, MessageButtons::Ok);
}

// An error reply leaves the busy display to the watchdog. Any other report ends
// the upload; one that brings neither a stored picture nor the new-version
// question is a lost upload and says so, unless the watchdog has already told
// the user (its timer stops when it fires).
void TfmMain::HandleUploadReply(TCLHTTPThread&)
{
    const std::string reply = WithoutLineBreaks(UploadWorker->Reply());
    memoDebug->moveCursor(QTextCursor::End);
    memoDebug->insertPlainText(QString::fromLocal8Bit(reply));
    const std::string command = GetNodeVal("CMD", reply);
    if (IsErrorReply(reply)) {
        FBusy = false;
        return;
    }
    // This must be read before ShowIdle, which stops the timer and would make every reply look as
    // if the watchdog had fired.
    const bool watchdogFired = !tmrSec->isActive();
    FBusy = false;
    ShowIdle();
    // A reply carrying another command, or a false result from ProcessUploadResult, falls through
    // to the problem message.
    if (command == UploadCommand && ProcessUploadResult(reply))
        return;
    if (!watchdogFired)
        ShowUploadProblem();
}

bool TfmMain::ProcessUploadResult(const std::string& reply)
{
    const std::string result = GetNodeVal("RES", reply);
    if (result == "1") {
        const std::string imageId = GetNodeVal("IMAGEID", reply);
        // An empty id, or one equal to NodeValSentinel, counts as no stored picture and returns
        // false.
        if (imageId.empty() || imageId == NodeValSentinel)
            return false;
        AddHistoryEntry(imageId);
        // ShowAfterUpload and ShowShare are checked separately, so both the site page and the
        // share window may open.
        if (ShowAfterUpload)
            OpenSiteAddress(ServiceAddress::SiteBase() + "/share.php?p=" + UrlEncode(imageId));
        if (ShowShare)
            OpenShareWindow(imageId, false);
        return true;
    }
    // The "9" result returns true whatever the user answers, so no problem message follows it.
    if (result == "9") {
        if (TheDialogs().Message("Confirm", "There is a new version of Quorbel. Visit the web site now?",
                                 MessageIcon::Question, MessageButtons::YesNo) == MessageResult::Yes)
            OpenSiteAddress(ServiceAddress::SiteBase() + "/download.php");
        return true;
    }
    return false;
}
