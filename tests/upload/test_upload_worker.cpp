/*
 * Drives TCLHTTPThread end to end against a TestPeer. The fixture points the process-wide site
 * address at the peer, builds an HttpClient and a PlainUiDispatcher, and turns each OnReply into a
 * Report of reply text and failure reason. Upload hands over a message and runs the UI side until
 * one more report comes. The tests check the exact request, how each reply or fault maps to a
 * reply or a failure, and how long cookies last. They check that proxy variables are ignored, that
 * messages are dropped or replaced as expected, and that destruction neither reports nor waits out
 * a stall.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <utility>

#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/PlainUiDispatcher.h"
#include "support/TestPeer.h"
#include "upload/CLComms.h"
#include "upload/HttpClient.h"
#include "upload/UploadTestFiles.h"

namespace {

using namespace std::chrono_literals;

// Bounds every wait of these tests, so that a fault shows as a failure rather
// than a hang; far longer than any of the waits should take.
constexpr auto HangGuard = 30s;

// The fault test expects failure to be empty exactly when reply is not.
struct Report {
    std::string reply;
    std::string failure;
};

// The site address is process-wide; every test points it at its own peer.
class ScopedSite {
public:
    // Saves the current site base before overriding it and restores it on destruction, so nested
    // ScopedSites unwind in reverse order.
    explicit ScopedSite(const std::string& site) : previous_(ServiceAddress::SiteBase())
    {
        ServiceAddress::OverrideSiteBase(site);
    }
    ~ScopedSite() { ServiceAddress::OverrideSiteBase(previous_); }

private:
    std::string previous_;
};

// Members are built in declaration order, so peer exists before site reads its address, and http
// and ui exist before StartWorker refers to them.
class UploadWorker : public testing::Test {
protected:
    UploadWorker() { StartWorker(); }
    // The worker goes first, while the client, the dispatcher and reports that it uses still
    // exist.
    ~UploadWorker() override { worker.reset(); }

    void StartWorker()
    {
        // The worker refers to *http and ui, so both must outlive it. A later StartWorker builds a
        // fresh worker on whatever client http holds then.
        worker = std::make_unique<TCLHTTPThread>(*http, ui);
        worker->OnReply = [this](TCLHTTPThread& sender) {
            reports.push_back({sender.Reply(), sender.FailureReason()});
            // std::exchange clears duringReport before calling it, so the hook runs for one report
            // only, even if it hands over new messages.
            if (duringReport)
                std::exchange(duringReport, nullptr)();
        };
    }

    // Hands the message over and runs the UI side until its report has come.
    Report Upload(const std::string& message)
    {
        // Counting from the current size leaves earlier reports in the vector and waits for
        // exactly one more.
        const std::size_t before = reports.size();
        worker->SetCommand(message);
        EXPECT_TRUE(WaitForReports(before + 1)) << "no report";
        // With no report at all, an empty Report lets the test carry on after the failed
        // expectation.
        return reports.empty() ? Report{} : reports.back();
    }

    bool WaitForReports(std::size_t count)
    {
        // RunUntil runs the UI side until the predicate holds or HangGuard passes.
        return ui.RunUntil([&] { return reports.size() >= count; }, HangGuard);
    }

    // The slot is polled, not signalled: look until the worker has taken the message.
    bool WaitUntilTaken()
    {
        // Returns false if the message is still waiting after HangGuard.
        const auto deadline = std::chrono::steady_clock::now() + HangGuard;
        while (worker->CommandWaiting()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::string PictureMessage(const std::string& name = "beach.jpg", const std::string& bytes = "jpeg bytes")
    {
        // Writes the picture into a fresh folder and builds an upload command message around its
        // path.
        return BuildCommandMessage(WriteTestFile(name, bytes), "PIC");
    }

    TestPeer peer;
    ScopedSite site{peer.Address()};
    std::unique_ptr<HttpClient> http = std::make_unique<HttpClient>();
    PlainUiDispatcher ui;
    std::vector<Report> reports;
    // Runs inside the next report only.
    std::function<void()> duringReport;
    std::unique_ptr<TCLHTTPThread> worker;
};

std::string BoundaryOf(const std::string& contentType)
{
    const std::string lead = "multipart/form-data; boundary=";
    // rfind at position 0 is a prefix test. Any other content type gives an empty boundary, which
    // the test asserts against.
    return contentType.rfind(lead, 0) == 0 ? contentType.substr(lead.size()) : std::string();
}

TEST_F(UploadWorker, SendsTheRequestExactlyAsTheServiceExpects)
{
    const std::string picture = WriteTestFile("my beach.jpg", AwkwardBytes());
    const std::string message = BuildCommandMessage(picture, "PIC");
    peer.Answer(PeerAnswer::Http(200, "<RES>1</RES>"));

    EXPECT_EQ(Upload(message).reply, "<RES>1</RES>");

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const PeerRequest& request = requests[0];
    EXPECT_EQ(request.RequestLine(), "POST /quorbel-api.php HTTP/1.0");

    // Header names are collected in lower case: the set catches a missing or extra header, and the
    // size check below catches a repeated one.
    std::set<std::string> names;
    for (const std::string& line : request.HeaderLines()) {
        std::string name = line.substr(0, line.find(':'));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"accept", "accept-encoding", "connection", "content-length",
                                            "content-type", "host", "user-agent"}));
    EXPECT_EQ(request.HeaderLines().size(), names.size()) << "a header came twice";
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_EQ(request.Header("Connection"), "keep-alive");
    EXPECT_EQ(request.Header("Accept"), "text/html, */*");
    EXPECT_EQ(request.Header("Accept-Encoding"), "identity");
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible; Quorbel)");
    // The announced length has to match the body bytes that the peer actually counted.
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(request.bodyLength));

    const std::string boundary = BoundaryOf(request.Header("Content-Type").value_or(""));
    ASSERT_FALSE(boundary.empty());
    // The boundary that was chosen must not occur anywhere in the message.
    EXPECT_EQ(message.find(boundary), std::string::npos);
    EXPECT_EQ(request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"XML\"\r\n\r\n" + message +
                                "\r\n--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"" + picture +
                                "\"\r\nContent-Type: image/jpeg\r\n\r\n" + AwkwardBytes() + "\r\n--" + boundary +
                                "--\r\n");
}

struct ReplyCase {
    const char* label;
    PeerAnswer answer;
    std::string expected;
};

std::string Filled(std::size_t size) { return std::string(size, 'r'); }

// One worker goes through all rows in turn, so every row also shows that the
// worker goes on after the row before, and that one reply never leaks into the next.
TEST_F(UploadWorker, TurnsEveryReplyIntoTheReplyTextOrAnEmptyOne)
{
    // Only 200 replies with a non-empty body of at most 1 MiB keep their text, sent whole, chunked
    // or ended by the close. Every other status, a reply over 1 MiB, a cut body, a dropped
    // connection or non-HTTP bytes gives an empty reply.
    const ReplyCase cases[] = {
        {"200 with a body", PeerAnswer::Http(200, "<RES>1</RES>"), "<RES>1</RES>"},
        {"404 with a body", PeerAnswer::Http(404, "<RES>1</RES>"), ""},
        {"500 with a body", PeerAnswer::Http(500, "<RES>1</RES>"), ""},
        {"204", PeerAnswer::Http(204, ""), ""},
        {"200 with an empty body", PeerAnswer::Http(200, ""), ""},
        {"302 is not followed", PeerAnswer::Http(302, "<RES>1</RES>", {"Location: /quorbel-api.php"}), ""},
        {"401 asks for credentials", PeerAnswer::Http(401, "<RES>1</RES>", {"WWW-Authenticate: Basic realm=\"q\""}),
         ""},
        {"2 MiB reply", PeerAnswer::Http(200, Filled(2 << 20)), ""},
        {"1 MiB reply, the most allowed", PeerAnswer::Http(200, Filled(1 << 20)), Filled(1 << 20)},
        {"short reply after a long one", PeerAnswer::Http(200, "short"), "short"},
        {"chunked", PeerAnswer::Chunked(200, {"<RES>", "1</RES>"}), "<RES>1</RES>"},
        {"body ends with the connection", PeerAnswer::Raw("HTTP/1.0 200 OK\r\n\r\nuntil close"), "until close"},
        {"interim 100 is skipped",
         PeerAnswer::Http(200, "<RES>1</RES>").Before("HTTP/1.1 100 Continue\r\n\r\n"), "<RES>1</RES>"},
        {"bytes unchanged, no content decoding",
         PeerAnswer::Http(200, std::string("a\r\nb\0\xe9", 6), {"Content-Encoding: gzip"}),
         std::string("a\r\nb\0\xe9", 6)},
        {"body cut short", PeerAnswer::Raw("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\nshort"), ""},
        {"connection dropped without an answer", PeerAnswer::Silent(), ""},
        {"connection reset", PeerAnswer::Silent().ThenReset(), ""},
        {"not HTTP at all", PeerAnswer::Raw("<RES>1</RES>"), ""},
    };
    // One picture serves every row; each Upload waits for its own report before the next row's
    // answer is queued.
    const std::string message = PictureMessage();
    std::size_t connections = 0;
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.label);
        peer.Answer(c.answer);
        EXPECT_EQ(Upload(message).reply, c.expected);
        // Each upload must open exactly one new connection, even though the request asks for
        // keep-alive.
        EXPECT_EQ(peer.ConnectionCount(), ++connections) << "one connection per upload";
    }
    EXPECT_EQ(reports.size(), std::size(cases));
}

struct FaultCase {
    const char* label;
    PeerAnswer answer;
    std::size_t pictureSize;
    std::string expected;
};

// With a stall limit of one second every attempt ends by itself, in exactly one
// report, with the reply that the protocol gives or an empty one and a reason.
TEST_F(UploadWorker, EndsEveryFaultOfThePeerOrTheConnectionInOneReport)
{
    // Each stalled row then ends after about a second instead of hanging until HangGuard.
    http->SetStallLimit(1s);
    constexpr std::size_t Small = 1000;
    // More than the socket buffers of both ends hold: the peer acts while the body still goes out.
    constexpr std::size_t Large = 32 << 20;
    // Announces 100 body bytes but sends only the 6 of "<RES>1", so the client has to give up
    // through the reset or the stall limit.
    const std::string halfReply = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<RES>1";
    // The trickle row sends its 51 bytes in 13 pieces with 12 pauses of 150 ms, 1.8 s in all. It
    // passes only if the 1 s limit counts silence rather than total time. The short Content-Length
    // row keeps just its first 5 body bytes, "<RES>".
    const FaultCase cases[] = {
        {"reset while sending", PeerAnswer::Silent().WithoutReadingBody().ThenReset(), Large, ""},
        {"closed before reading the body", PeerAnswer::Silent().WithoutReadingBody(), Large, ""},
        {"reset while receiving", PeerAnswer::Raw(halfReply).ThenReset(), Small, ""},
        {"no reply, connection held open", PeerAnswer::Silent().ThenStall(), Small, ""},
        {"Content-Length longer than the body, connection held open", PeerAnswer::Raw(halfReply).ThenStall(),
         Small, ""},
        {"Content-Length shorter than the body",
         PeerAnswer::Raw("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n<RES>1</RES>"), Small, "<RES>"},
        {"body that never ends", PeerAnswer::Raw("HTTP/1.0 200 OK\r\n\r\n" + Filled(2 << 20)).ThenStall(), Small,
         ""},
        {"slow reply that keeps moving", PeerAnswer::Http(200, "<RES>1</RES>").Trickle(4, 150ms), Small,
         "<RES>1</RES>"},
    };
    std::size_t connections = 0;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        peer.Answer(c.answer);
        const Report report = Upload(PictureMessage("fault.jpg", std::string(c.pictureSize, 'j')));
        EXPECT_EQ(report.reply, c.expected);
        // A failure reason must be present exactly when no reply text is expected.
        EXPECT_EQ(report.failure.empty(), !c.expected.empty()) << report.failure;
        EXPECT_EQ(peer.ConnectionCount(), ++connections) << "one connection per upload";
    }
    // Runs any report still queued, so a second report from some row would show in the count.
    ui.RunPending();
    EXPECT_EQ(reports.size(), std::size(cases));
}

TEST_F(UploadWorker, KeepsCookiesInMemoryForTheClientsLifeOnly)
{
    // Only the first connection sets the cookie; the later ones get the default empty 200.
    peer.Answer(PeerAnswer::Http(200, "first", {"Set-Cookie: session=abc123; Path=/"}));
    const std::string message = PictureMessage();
    Upload(message);
    Upload(message);

    // A restart of the program: a new client, a new worker.
    worker.reset();
    http = std::make_unique<HttpClient>();
    StartWorker();
    Upload(message);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[1].Header("Cookie"), "session=abc123");
    EXPECT_EQ(requests[2].Header("Cookie"), std::nullopt);
}

TEST_F(UploadWorker, ReportsARefusedConnectionWithAnEmptyReply)
{
    // Overrides the fixture's site for this test only; it is restored before the fixture's own
    // ScopedSite is destroyed.
    ScopedSite nobody("http://127.0.0.1:" + std::to_string(TestPeer::UnusedPort()));
    const Report report = Upload(PictureMessage());
    EXPECT_EQ(report.reply, "");
    EXPECT_NE(report.failure, "");
}

// Records each variable's earlier value, or that it was unset, and restores them in reverse order,
// so a name set twice ends with its oldest value.
class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first, it->second->c_str(), 1);
            else
                unsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(UploadWorker, GoesDirectEvenWhenTheEnvironmentNamesAProxy)
{
    TestPeer proxy;
    // The proxy would answer and count any connection that reached it, so a count of 0 shows that
    // it was bypassed.
    proxy.SetDefaultAnswer(PeerAnswer::Http(200, "from the proxy"));
    ScopedEnvironment environment;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.Set(name, proxy.Address());
    // Empty no_proxy lists exempt nothing, so they cannot be what keeps the loopback address
    // direct.
    environment.Set("no_proxy", "");
    environment.Set("NO_PROXY", "");
    peer.Answer(PeerAnswer::Http(200, "direct"));

    EXPECT_EQ(Upload(PictureMessage()).reply, "direct");
    EXPECT_EQ(proxy.ConnectionCount(), 0u);
    ASSERT_EQ(peer.Requests().size(), 1u);
    // A request sent through a proxy would carry an absolute URL here; the path-only form shows
    // that it went direct.
    EXPECT_EQ(peer.Requests()[0].RequestLine(), "POST /quorbel-api.php HTTP/1.0");
}

TEST_F(UploadWorker, SendsNothingWithoutAReadablePictureAndGoesOn)
{
    const std::string deleted = WriteTestFile("deleted.jpg", "jpeg");
    // The file is never created; the row depends only on the length of its path.
    const std::string tooLong = TheTempHome().NewFolder("long") + "/" + std::string(242, 'p') + ".jpg";
    const std::pair<const char*, std::string> cases[] = {
        {"picture deleted before the take", BuildCommandMessage(deleted, "PIC")},
        {"path longer than the tag reader reads", BuildCommandMessage(tooLong, "PIC")},
        {"no path at all", "<comm-xml><CMD>1001</CMD></comm-xml>"},
    };
    // Removed after its message was built, so that message names a file that is gone.
    std::filesystem::remove(deleted);
    for (const auto& [label, message] : cases) {
        SCOPED_TRACE(label);
        const Report report = Upload(message);
        EXPECT_EQ(report.reply, "");
        EXPECT_NE(report.failure, "");
    }
    // None of the three rows may open a connection; the upload after them shows that the worker
    // still serves.
    EXPECT_EQ(peer.ConnectionCount(), 0u);

    peer.Answer(PeerAnswer::Http(200, "still working"));
    EXPECT_EQ(Upload(PictureMessage()).reply, "still working");
}

// The tag reader's "not found" text must not be taken for a file name.
TEST_F(UploadWorker, DoesNotOpenAFileNamedLikeTheTagReadersSentinel)
{
    const auto previous = std::filesystem::current_path();
    // A file named after NodeValSentinel is placed in the working directory, where opening that
    // bare name would find it.
    std::filesystem::current_path(TheTempHome().NewFolder("cwd"));
    std::ofstream(NodeValSentinel) << "jpeg";
    const Report report = Upload("<comm-xml><CMD>1001</CMD></comm-xml>");
    // The old working directory is restored before the checks, so a failing expectation does not
    // leave it changed.
    std::filesystem::current_path(previous);
    EXPECT_EQ(report.reply, "");
    EXPECT_EQ(peer.ConnectionCount(), 0u);
}

TEST_F(UploadWorker, DropsMessagesWithoutTheUploadCommand)
{
    // Neither message has the upload command; WaitUntilTaken makes sure each one was taken before
    // the next is handed over.
    for (const std::string& message : {std::string("<comm-xml><CMD>1002</CMD><PATHANDFILE>x</PATHANDFILE></comm-xml>"),
                                       std::string("<comm-xml><ID>100</ID></comm-xml>")}) {
        worker->SetCommand(message);
        ASSERT_TRUE(WaitUntilTaken());
    }
    peer.Answer(PeerAnswer::Http(200, "the upload"));
    const std::string upload = PictureMessage();
    // Reports come in the order of the messages: one for a dropped message
    // would come before this one.
    EXPECT_EQ(Upload(upload).reply, "the upload");
    // One report in all: the dropped messages produced none.
    EXPECT_EQ(reports.size(), 1u);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_NE(peer.Requests()[0].body.find(upload), std::string::npos);
}

// The worker takes no message while it reports, so both messages handed over
// during a report meet in the slot.
TEST_F(UploadWorker, SendsOnlyTheLastOfTwoMessagesHandedOverBeforeItLooks)
{
    const std::string replaced = PictureMessage("replaced.jpg");
    const std::string kept = PictureMessage("kept.jpg");
    // Both calls run inside the first report, while the worker is not looking at its slot, so kept
    // overwrites replaced.
    duringReport = [&] {
        worker->SetCommand(replaced);
        worker->SetCommand(kept);
    };
    Upload(PictureMessage("first.jpg"));
    // The second report, the one for kept, comes without a new Upload call.
    ASSERT_TRUE(WaitForReports(2));
    const std::string last = PictureMessage("last.jpg");
    Upload(last);

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // With three requests in all, replaced was never sent.
    EXPECT_NE(requests[1].body.find(kept), std::string::npos);
    EXPECT_NE(requests[2].body.find(last), std::string::npos);
}

TEST_F(UploadWorker, NeverReportsOnceItIsBeingDestroyed)
{
    worker->SetCommand(PictureMessage());
    // Once the dispatcher has a call waiting, the worker is destroyed before RunPending runs that
    // call, and no report may come from it.
    ASSERT_TRUE(ui.WaitForCall(HangGuard));
    worker.reset();
    ui.RunPending();
    EXPECT_TRUE(reports.empty());
}

struct StallCase {
    const char* label;
    PeerAnswer answer;
    std::size_t pictureSize;
};

// Destruction must not wait for the stall limit of the transfer.
TEST_F(UploadWorker, DestructionAbandonsAStalledUploadAtOnce)
{
    const StallCase cases[] = {
        {"waiting for the reply", PeerAnswer::Silent().ThenStall(), 1000},
        {"sending into a full connection", PeerAnswer::Silent().WithoutReadingBody().ThenStall(), 32 << 20},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row has its own peer; at the end of the row its destruction also wakes its thread
        // out of the stall.
        TestPeer stalling;
        stalling.Answer(c.answer);
        ScopedSite site(stalling.Address());
        StartWorker();
        worker->SetCommand(PictureMessage("big.jpg", std::string(c.pictureSize, 'j')));
        // The peer records the request once its head is read: for the second row that is while the
        // client is still pushing 32 MiB.
        ASSERT_TRUE(stalling.WaitForRequests(1, HangGuard));

        // Destroyed on another thread, so a destructor stuck in the stall shows up as a timeout
        // here rather than as a hang.
        auto destroyed = std::async(std::launch::async, [&] { worker.reset(); });
        ASSERT_EQ(destroyed.wait_for(HangGuard), std::future_status::ready);
        ui.RunPending();
        EXPECT_TRUE(reports.empty());
    }
}

} // namespace
