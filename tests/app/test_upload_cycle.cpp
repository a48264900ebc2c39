/*
 * Drives whole upload cycles of the main window against a TestPeer on loopback that answers each
 * POST with a scripted reply. SetUp points ServiceAddress at the peer and writes a small picture
 * file, and TearDown restores the previous site. A test scripts the reply, opens the window with
 * chosen after-upload settings and calls StartUpload. It then pumps the Qt event loop until Busy()
 * clears, since the worker reports back through events. Checks cover the busy and idle displays,
 * the history file, browser and share windows, message boxes, and the tmrSec watchdog, which the
 * tests tick by hand.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/CircularProgress.h"
#include "app/HistoryList.h"
#include "app/LinkLabel.h"
#include "globals/ServiceAddress.h"
#include "share/Social.h"
#include "support/TestPeer.h"
#include "MainWindowFixture.h"

namespace {

using namespace std::chrono_literals;

// Builds a reply for command 1001 with the given result; the IMAGEID element is added only for a
// non-empty id. Reply("1", "Ab3X9") gives
// <comm-xml><CMD>1001</CMD><RES>1</RES><IMAGEID>Ab3X9</IMAGEID></comm-xml>.
std::string Reply(const std::string& result, const std::string& imageId = "")
{
    std::string reply = "<comm-xml><CMD>1001</CMD><RES>" + result + "</RES>";
    if (!imageId.empty())
        reply += "<IMAGEID>" + imageId + "</IMAGEID>";
    return reply + "</comm-xml>";
}

// The box text expected both when the watchdog gives up and when a reply is rejected.
const std::string ProblemMessage = "There was a problem with the picture upload. Please try again.";

// The main window against a scripted picture service on loopback.
class UploadCycleTest : public MainWindowTest {
protected:
    // The site base is saved before the override so TearDown can put it back; the picture goes
    // into a fresh folder of the temporary home.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        previousSite = ServiceAddress::SiteBase();
        ServiceAddress::OverrideSiteBase(peer.Address());
        picture = TheTempHome().NewFolder("pictures") + "/beach.jpg";
        std::ofstream(picture, std::ios::binary) << "\xff\xd8 picture bytes \xff\xd9";
    }

    void TearDown() override
    {
        // Restores the overridden site base so later tests reach the usual address again.
        MainWindowTest::TearDown();
        ServiceAddress::OverrideSiteBase(previousSite);
    }

    // The two flags are set after Open(), replacing the values the window started with.
    TfmMain& OpenWithSettings(bool showAfterUpload, bool showShare)
    {
        TfmMain& main = Open();
        ShowAfterUpload = showAfterUpload;
        ShowShare = showShare;
        return main;
    }

    // Runs the event loop until `done` holds; the worker reports through it.
    static void PumpFor(std::chrono::milliseconds span)
    {
        // Pumps for the whole span by passing PumpUntil a condition that never holds; the false
        // result is ignored.
        PumpUntil([] { return false; }, span);
    }

    // Returns true once done holds, or false when more than limit passes first. done is tested
    // before the first pass, and each pass processes events for up to 10 ms, so it is rechecked
    // about every 10 ms.
    static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit.count())
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Uploads with type PIC, then waits up to the default 10 s for Busy() to clear; false means no
    // report arrived.
    bool UploadAndWaitForTheReport(TfmMain& main)
    {
        main.StartUpload(picture, "PIC");
        return PumpUntil([&] { return !main.Busy(); });
    }

    // The busy display shows the uploading label and spinner, hides lblURLCentre, disables the
    // three capture buttons and runs tmrSec; IdleDisplay checks the exact opposite of each part.
    bool BusyDisplay(TfmMain& main) const
    {
        return main.lblUploading->isVisibleTo(main.tabMain) && main.progressLoader->isVisibleTo(main.tabMain) &&
               !main.lblURLCentre->isVisibleTo(main.tabMain) && !main.btnAddAPic->isEnabled() &&
               !main.btnGrabArea->isEnabled() && !main.btnSendMyScreen->isEnabled() && main.tmrSec->isActive();
    }

    // Busy() is not part of either display: after the watchdog fires, the display can be idle
    // while Busy() stays true.
    bool IdleDisplay(TfmMain& main) const
    {
        return !main.lblUploading->isVisibleTo(main.tabMain) && !main.progressLoader->isVisibleTo(main.tabMain) &&
               main.lblURLCentre->isVisibleTo(main.tabMain) && main.btnAddAPic->isEnabled() &&
               main.btnGrabArea->isEnabled() && main.btnSendMyScreen->isEnabled() && !main.tmrSec->isActive();
    }

    // Calls the timer slot directly instead of waiting real seconds, until the slot stops tmrSec;
    // the error-reply test shows that happens on the 180th call.
    void TickUntilTheWatchdogFires(TfmMain& main)
    {
        while (main.tmrSec->isActive())
            main.tmrSecTimer();
    }

    // Each Answer call queues one scripted reply, and queued replies serve later requests in
    // order.
    TestPeer peer;
    std::string previousSite;
    std::string picture;
};

TEST_F(UploadCycleTest, AStoredPictureWithBothSettingsClearOnlyEntersTheHistory)
{
    // With both settings off, a stored picture only adds the peer address, /l and the image id to
    // history.txt; no shell call or box follows.
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9")));
    TfmMain& main = OpenWithSettings(false, false);
    main.StartUpload(picture, "PIC");
    EXPECT_TRUE(main.Busy());
    EXPECT_TRUE(BusyDisplay(main));
    // WaitTicks is already 1 right after StartUpload, before any tick.
    EXPECT_EQ(main.WaitTicks(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !main.Busy(); }));
    EXPECT_TRUE(IdleDisplay(main));
    EXPECT_EQ(ReadDataFile("history.txt"), peer.Address() + "/lAb3X9\r\n");
    EXPECT_TRUE(shell->calls.empty());
    EXPECT_TRUE(dialogs->shown.empty());
    ASSERT_EQ(peer.Requests().size(), 1u);
    // The single POST body carries the ITYPE passed to StartUpload.
    EXPECT_NE(peer.Requests()[0].body.find("<ITYPE>PIC</ITYPE>"), std::string::npos);
}

TEST_F(UploadCycleTest, WithBothSettingsTheHistoryComesFirstThenTheBrowserThenTheModalShareWindow)
{
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9")));
    TfmMain& main = OpenWithSettings(true, true);
    std::string shownLink;
    std::size_t historyWhileOpen = 0;
    std::vector<std::string> browserWhileOpen;
    std::size_t requestsWhileOpen = 0;
    // The share window is modal, so this callback runs while the report is still being handled:
    // history has its entry and the browser has been sent to share.php. A second command set on
    // the worker stays unsent for 300 ms because the worker is blocked, and it arrives only after
    // the window closes.
    OnNextModalWindow<TfmSocial>([&](TfmSocial& social) {
        shownLink = social.lblURL->text().toStdString();
        historyWhileOpen = static_cast<std::size_t>(main.historyEntries->rowCount());
        browserWhileOpen = shell->Addresses();
        // A second upload asked for now waits in the slot: the worker is blocked.
        main.UploadWorker->SetCommand(BuildCommandMessage(picture, "PIC"));
        PumpFor(300ms);
        requestsWhileOpen = peer.Requests().size();
    });
    ASSERT_TRUE(UploadAndWaitForTheReport(main));
    EXPECT_EQ(historyWhileOpen, 1u);
    EXPECT_EQ(browserWhileOpen, (std::vector<std::string>{peer.Address() + "/share.php?p=Ab3X9"}));
    // The share window shows the /m form of the link, while history holds the /l form.
    EXPECT_EQ(shownLink, peer.Address() + "/mAb3X9");
    EXPECT_EQ(requestsWhileOpen, 1u);
    EXPECT_TRUE(peer.WaitForRequests(2, 10s));
}

TEST_F(UploadCycleTest, ANewVersionReplyAsksAndOnlyYesOpensTheDownloadPage)
{
    // One window handles two new-version replies, answered No and then Yes; it is opened only on
    // the first pass. Only Yes opens download.php, and result 9 writes no history.
    for (const MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
        peer.Answer(PeerAnswer::Http(200, Reply("9")));
        dialogs->answers = {answer};
        if (!window)
            OpenWithSettings(true, true);
        ASSERT_TRUE(UploadAndWaitForTheReport(*window));
    }
    EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>{"There is a new version of Quorbel. Visit the web site now?",
                                                          "There is a new version of Quorbel. Visit the web site now?"}));
    EXPECT_EQ(dialogs->shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(shell->Addresses(), (std::vector<std::string>{peer.Address() + "/download.php"}));
    EXPECT_FALSE(DataFileExists("history.txt"));
}

TEST_F(UploadCycleTest, AnErrorReplyKeepsTheBusyDisplayUntilTheWatchdogsMessageAtThe180thTick)
{
    // A reply carrying an error MSG clears Busy() but keeps the busy display and tmrSec running.
    // Ticks 1 to 179 show nothing; the 180th shows the problem box and returns to idle.
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9") + "<MSG>Error: disk</MSG>"));
    TfmMain& main = OpenWithSettings(false, false);
    ASSERT_TRUE(UploadAndWaitForTheReport(main));
    EXPECT_TRUE(BusyDisplay(main));
    EXPECT_FALSE(DataFileExists("history.txt"));
    for (int tick = 1; tick < 180; ++tick)
        main.tmrSecTimer();
    EXPECT_TRUE(dialogs->shown.empty());
    main.tmrSecTimer();
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{ProblemMessage});
    EXPECT_EQ(dialogs->shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(IdleDisplay(main));

    // After an error reply a new upload is accepted and counts afresh.
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Zz9Zz")));
    ASSERT_TRUE(UploadAndWaitForTheReport(main));
    EXPECT_EQ(ReadDataFile("history.txt"), peer.Address() + "/lZz9Zz\r\n");
}

TEST_F(UploadCycleTest, ARequestWhileBusyIsRefusedAndOnlyOnePostIsSent)
{
    // The 300 ms delay keeps the first upload busy, so the second StartUpload, of another type, is
    // dropped; the extra 200 ms pump gives a second post time to appear if one had been sent.
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9")).After(300ms));
    TfmMain& main = OpenWithSettings(false, false);
    main.StartUpload(picture, "PIC");
    main.StartUpload(picture, "DTOP");
    ASSERT_TRUE(PumpUntil([&] { return !main.Busy(); }));
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(main.historyEntries->rowCount(), 1);
}

TEST_F(UploadCycleTest, ALateSuccessAfterTheWatchdogStillEntersTheHistoryAndOpensTheShareWindow)
{
    // The 500 ms delay lets the watchdog run out first: the display turns idle but Busy() stays
    // true, so a fresh StartUpload is still refused. The late success then adds history and opens
    // the share window, and the watchdog's box is the only one shown.
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Late1")).After(500ms));
    TfmMain& main = OpenWithSettings(false, true);
    main.StartUpload(picture, "PIC");
    TickUntilTheWatchdogFires(main);
    EXPECT_TRUE(main.Busy());
    EXPECT_TRUE(IdleDisplay(main));
    main.StartUpload(picture, "PIC"); // timed out: refused although the buttons are enabled
    bool shareWindowOpened = false;
    OnNextModalWindow<TfmSocial>([&](TfmSocial&) { shareWindowOpened = true; });
    ASSERT_TRUE(PumpUntil([&] { return !main.Busy(); }));
    EXPECT_TRUE(shareWindowOpened);
    EXPECT_EQ(ReadDataFile("history.txt"), peer.Address() + "/lLate1\r\n");
    EXPECT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{ProblemMessage});
}

TEST_F(UploadCycleTest, AReportArrivingWhileTheWatchdogsBoxIsOpenIsHandledAtOnce)
{
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9")).After(300ms));
    TfmMain& main = OpenWithSettings(false, false);
    bool handledWhileOpen = false;
    // whileShown runs while the watchdog's box is open; pumping there lets the delayed report be
    // handled inside the box's modal loop instead of after the box closes.
    dialogs->whileShown = [&](const ScriptedDialogs::Shown&) {
        handledWhileOpen = PumpUntil([&] { return !main.Busy(); });
    };
    main.StartUpload(picture, "PIC");
    TickUntilTheWatchdogFires(main);
    EXPECT_TRUE(handledWhileOpen);
    EXPECT_EQ(main.historyEntries->rowCount(), 1);
    EXPECT_TRUE(IdleDisplay(main));
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{ProblemMessage});
}

// A named scripted reply that must count as a lost upload.
struct LostUploadCase {
    const char* label;
    PeerAnswer answer;
};

class LostUpload : public UploadCycleTest, public testing::WithParamInterface<LostUploadCase> {};

TEST_P(LostUpload, EndsIdleAndSaysThatThereWasAProblem)
{
    peer.Answer(GetParam().answer);
    // Both settings are on, yet no browser call, no history entry and exactly one problem box may
    // follow.
    TfmMain& main = OpenWithSettings(true, true);
    ASSERT_TRUE(UploadAndWaitForTheReport(main)) << GetParam().label;
    EXPECT_TRUE(IdleDisplay(main)) << GetParam().label;
    EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{ProblemMessage}) << GetParam().label;
    EXPECT_FALSE(DataFileExists("history.txt")) << GetParam().label;
    EXPECT_TRUE(shell->calls.empty()) << GetParam().label;
}

// Cases cover an HTTP 500, a missing or different CMD, a result other than 1, a missing or empty
// IMAGEID, and a RES with a leading blank, which is not trimmed. Test names use the index because
// the labels hold spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    UploadCycle, LostUpload,
    testing::Values(LostUploadCase{"service failure (empty reply)", PeerAnswer::Http(500, "oops")},
                    LostUploadCase{"no CMD", PeerAnswer::Http(200, "<RES>1</RES><IMAGEID>Ab3X9</IMAGEID>")},
                    LostUploadCase{"another CMD", PeerAnswer::Http(200, "<CMD>1002</CMD><RES>1</RES><IMAGEID>Ab3X9</IMAGEID>")},
                    LostUploadCase{"another RES", PeerAnswer::Http(200, Reply("2", "Ab3X9"))},
                    LostUploadCase{"RES 1 without IMAGEID", PeerAnswer::Http(200, Reply("1"))},
                    LostUploadCase{"RES 1 with an empty IMAGEID", PeerAnswer::Http(200, "<CMD>1001</CMD><RES>1</RES><IMAGEID></IMAGEID>")},
                    LostUploadCase{"RES with blanks", PeerAnswer::Http(200, "<CMD>1001</CMD><RES> 1</RES><IMAGEID>Ab3X9</IMAGEID>")}),
    [](const testing::TestParamInfo<LostUploadCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(UploadCycleTest, RepliesAreAppendedToTheDebugMemoWithoutLineBreaks)
{
    // Three queued answers serve three uploads in order. CR and LF are dropped from each reply
    // before it is appended to memoDebug, with nothing between replies; the HTTP 500 reply adds no
    // text, and only the two successes enter the history.
    peer.Answer(PeerAnswer::Http(200, "<CMD>1001</CMD>\r\n<RES>1</RES>\n<IMAGEID>AAAAA</IMAGEID>\r\n"));
    peer.Answer(PeerAnswer::Http(500, "lost"));
    peer.Answer(PeerAnswer::Http(200, Reply("1", "BBBBB")));
    TfmMain& main = OpenWithSettings(false, false);
    for (int upload = 0; upload < 3; ++upload)
        ASSERT_TRUE(UploadAndWaitForTheReport(main));
    EXPECT_EQ(main.memoDebug->toPlainText().toStdString(),
              "<CMD>1001</CMD><RES>1</RES><IMAGEID>AAAAA</IMAGEID>" + Reply("1", "BBBBB"));
    EXPECT_EQ(main.historyEntries->rowCount(), 2);
}

TEST_F(UploadCycleTest, TheShareWindowPreviewsThePictureThatWasSent)
{
    peer.Answer(PeerAnswer::Http(200, Reply("1", "Ab3X9")));
    // A real 40 by 30 image replaces the written bytes so the share window can load it; a non-null
    // preview pixmap shows that the sent file was read.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(picture), "JPG"));
    TfmMain& main = OpenWithSettings(false, true);
    bool previewShown = false;
    OnNextModalWindow<TfmSocial>([&](TfmSocial& social) { previewShown = !social.imgPreview->pixmap().isNull(); });
    ASSERT_TRUE(UploadAndWaitForTheReport(main));
    EXPECT_TRUE(previewShown);
}

} // namespace
