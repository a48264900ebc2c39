/*
 * Runs the client's upload worker against a live test server that the overridden site base points
 * to, and checks the replies the worker reports. A test must call StartServer before UploadFile.
 * Each upload writes a picture file, hands the worker its command and pumps the plain UI
 * dispatcher until a new reply arrives. The tests cover a stored upload, a server that demands a
 * newer client, and an upload the server refuses.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ServerUnderTest.h"
#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/PlainUiDispatcher.h"
#include "support/FileBytes.h"
#include "support/TempHome.h"
#include "upload/CLComms.h"
#include "upload/HttpClient.h"

// The client's own upload worker against the service: the request exactly as
// the client sends it (HTTP/1.0, "Connection: keep-alive", a new connection
// each time), the reply read with the client's tag reader.

namespace {

using namespace std::chrono_literals;

class ClientAgainstServer : public testing::Test {
protected:
    // Overrides the global site base so the worker talks to this server, remembering the old value
    // for the destructor; the reply hook appends each report to replies, which UploadFile watches.
    void StartServer(const std::function<void(ServerOptions&)>& adjust = {})
    {
        server = std::make_unique<ServerUnderTest>(folder, adjust);
        previousSite = ServiceAddress::SiteBase();
        ServiceAddress::OverrideSiteBase(server->SiteUrl());
        http.SetConnectTimeout(20s);
        worker = std::make_unique<TCLHTTPThread>(http, ui);
        worker->OnReply = [this](TCLHTTPThread& sender) { replies.push_back(sender.Reply()); };
    }

    // The worker is torn down before the site base is restored; the restore runs only when
    // StartServer ran, since previousSite is set only there.
    ~ClientAgainstServer() override
    {
        worker.reset();
        if (server)
            ServiceAddress::OverrideSiteBase(previousSite);
    }

    // Writes the picture file, hands its command message to the worker as the
    // upload cycle does, and waits for the worker's report.
    std::string UploadFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = TheTempHome().NewFolder("client-pictures") + "/" + name;
        WriteFileBytes(path, bytes);
        // Only a reply arriving after this point counts, so an earlier upload's report is never
        // taken for this one; on timeout the marker string is returned instead.
        const std::size_t before = replies.size();
        worker->SetCommand(BuildCommandMessage(path, "PIC"));
        EXPECT_TRUE(ui.RunUntil([&] { return replies.size() > before; }, 60s)) << "no report from the worker";
        return replies.size() > before ? replies.back() : std::string("(no report)");
    }

    std::string folder = TheTempHome().NewFolder("server-data");
    std::unique_ptr<ServerUnderTest> server;
    std::string previousSite;
    HttpClient http;
    PlainUiDispatcher ui;
    std::vector<std::string> replies;
    std::unique_ptr<TCLHTTPThread> worker;
};

TEST_F(ClientAgainstServer, UploadsAreStoredAndTheirIdentifiersReadByTheClient)
{
    StartServer();
    const std::string holiday = SolidJpeg(800, 600, 20, 120, 220);
    const std::string reply = UploadFile("holiday.jpg", holiday);
    EXPECT_FALSE(IsErrorReply(reply)) << reply;
    EXPECT_EQ(GetNodeVal("CMD", reply), UploadCommand);
    EXPECT_EQ(GetNodeVal("RES", reply), "1");
    const std::string id = GetNodeVal("IMAGEID", reply);
    ASSERT_EQ(id.size(), 5u) << reply;

    // A second upload must get its own five-character identifier, different from the first.
    const std::string second = GetNodeVal("IMAGEID", UploadFile("second.jpg", SolidJpeg(64, 64, 0, 0, 0)));
    EXPECT_EQ(second.size(), 5u);
    EXPECT_NE(second, id);

    // Fetching the stored file back shows the bytes were kept unchanged, and the picture page must
    // mention the original file name.
    const auto picture = server->Client()->Get("/i/" + id + ".jpg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->body, holiday);
    const auto page = server->Client()->Get("/l" + id);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("holiday.jpg"), std::string::npos);
    EXPECT_EQ(StoredRows(folder), 2);
}

TEST_F(ClientAgainstServer, AnOutdatedClientHearsResultNine)
{
    StartServer([](ServerOptions& options) { options.latestClientId = 101; }); // the client sends ID 100
    const std::string reply = UploadFile("shot.jpg", SolidJpeg(64, 48, 1, 1, 1));
    EXPECT_EQ(GetNodeVal("CMD", reply), UploadCommand);
    EXPECT_EQ(GetNodeVal("RES", reply), "9");
    // A client turned away with result 9 leaves no stored row.
    EXPECT_EQ(StoredRows(folder), 0);
}

TEST_F(ClientAgainstServer, ARefusedUploadReachesTheClientAsAFailedAttempt)
{
    StartServer();
    // A body that is not a picture yields an empty report from the worker and stores nothing; the
    // upload after it still succeeds, so one refusal leaves the worker usable.
    EXPECT_EQ(UploadFile("notes.jpg", "these are notes, not a picture"), "");
    EXPECT_EQ(StoredRows(folder), 0);
    EXPECT_EQ(GetNodeVal("RES", UploadFile("real.jpg", SolidJpeg(64, 48, 1, 1, 1))), "1");
}

} // namespace
