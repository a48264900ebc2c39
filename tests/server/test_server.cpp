/*
 * Integration tests for the picture server. Most tests start a ServerUnderTest on a fresh data
 * folder, upload solid-colour JPEGs the way the client does, and check what the pages, picture
 * addresses and share redirects answer; they then look straight into the SQLite index and the
 * store's folders to confirm what was or was not kept. Other tests drive the lower-level pieces
 * (IncomingFile, PictureStore, ThumbnailWorker, GroupedSync) without any server. The connection
 * tests use RawConnection to send malformed, slow or oversized requests byte by byte. Upload and
 * StoredId make the successful-upload path reusable and fail the test whenever the reply's exact
 * form differs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "GroupedSync.h"
#include "PictureStore.h"
#include "ServerUnderTest.h"
#include "ThumbnailWorker.h"
#include "UploadEndpoint.h"
#include "capture/JpegCodec.h"
#include "globals/Globals.h"
#include "platform/UserError.h"
#include "share/UrlEncode.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

namespace {

using namespace std::chrono_literals;

// Identifiers are exactly five ASCII letters or digits; every successful upload's reply is checked
// against this pattern.
const std::regex ImageIdPattern("[A-Za-z0-9]{5}");

std::string NewDataFolder() { return TheTempHome().NewFolder("server-data"); }

// The identifier of a successful upload's reply, after checking the reply's form.
std::string StoredId(const httplib::Result& result)
{
    // ADD_FAILURE is used instead of ASSERT so that the helper can still return a value; the empty
    // identifier it returns then fails the caller's own checks.
    if (!result) {
        ADD_FAILURE() << "no reply: " << httplib::to_string(result.error());
        return {};
    }
    EXPECT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(GetNodeVal("CMD", result->body), "1001") << result->body;
    EXPECT_EQ(GetNodeVal("RES", result->body), "1") << result->body;
    const std::string id = GetNodeVal("IMAGEID", result->body);
    EXPECT_TRUE(std::regex_match(id, ImageIdPattern)) << result->body;
    // Comparing the whole body rules out extra elements or whitespace beyond the three expected
    // nodes.
    EXPECT_EQ(result->body, "<comm-xml><CMD>1001</CMD><RES>1</RES><IMAGEID>" + id + "</IMAGEID></comm-xml>");
    return id;
}

std::string Upload(const ServerUnderTest& server, const std::string& jpeg, const std::string& path = "/tmp/shot.jpg",
                   const std::string& kind = "PIC")
{
    // The upload sends both form fields and uses a fresh client each time.
    return StoredId(PostUpload(*server.Client(), {UploadMessage(path, kind), jpeg}));
}

std::string BodyOf(const ServerUnderTest& server, const std::string& target, int expectedStatus = 200)
{
    // Only the status is checked with EXPECT, so the body is still returned on a mismatch and
    // later checks can report what came back.
    const auto result = server.Client()->Get(target);
    if (!result) {
        ADD_FAILURE() << target << ": no reply";
        return {};
    }
    EXPECT_EQ(result->status, expectedStatus) << target;
    return result->body;
}

// --- Uploads and what they are served as ------------------------------------------

TEST(ServerUpload, StoredPictureIsServedByteForByteAndNamedOnEveryPage)
{
    const std::string folder = NewDataFolder();
    ServerUnderTest server(folder);
    // A 640 x 480 picture; the thumbnail checked below is expected at 320 x 240.
    const std::string jpeg = SolidJpeg(640, 480, 200, 30, 160);
    // A path with folders and the "AREA" kind: the pages must show only "beach.jpg", never the
    // client's folders.
    const std::string id = Upload(server, jpeg, "/home/user/Pictures/beach.jpg", "AREA");

    const auto picture = server.Client()->Get("/i/" + id + ".jpg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, jpeg);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(picture->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    const std::string tag = picture->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());
    // Sending the ETag back in If-None-Match must produce 304 with an empty body.
    const auto again = server.Client()->Get("/i/" + id + ".jpg", {{"If-None-Match", tag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());

    // Thumbnails are made in the background, so the test waits for them before fetching one.
    ASSERT_TRUE(server.AwaitThumbnails());
    const JpegHeader thumbnail = ReadJpegHeader(BodyOf(server, "/t/" + id + ".jpg"));
    EXPECT_EQ(thumbnail.width, 320);
    EXPECT_EQ(thumbnail.height, 240);

    const std::string pictureLink = server.SiteUrl() + "/m" + id;
    // Each of the four HTML pages must name the picture, hide the client's folders, carry the
    // security headers, and contain neither scripts nor inline styles.
    for (const std::string& page : std::vector<std::string>{"/", "/l" + id, "/m" + id, "/share.php?p=" + id}) {
        const auto result = server.Client()->Get(page);
        ASSERT_TRUE(result) << page;
        EXPECT_EQ(result->status, 200) << page;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8") << page;
        EXPECT_NE(result->body.find(id), std::string::npos) << page;
        EXPECT_NE(result->body.find("beach.jpg"), std::string::npos) << page;
        EXPECT_EQ(result->body.find("/home/user"), std::string::npos) << page << ": the client's folders are private";
        EXPECT_NE(result->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_FALSE(result->get_header_value("Referrer-Policy").empty());
        EXPECT_EQ(result->body.find("<script"), std::string::npos) << page;
        EXPECT_EQ(result->body.find("style=\""), std::string::npos) << page;
    }
    // The link page shows the full /m address, built from SiteUrl.
    EXPECT_NE(BodyOf(server, "/l" + id).find(pictureLink), std::string::npos);
    EXPECT_NE(BodyOf(server, "/l" + id).find("<img src=\"/i/" + id + ".jpg\""), std::string::npos);
    // The gallery embeds the thumbnail, while the link page embeds the full picture.
    EXPECT_NE(BodyOf(server, "/").find("<img src=\"/t/" + id + ".jpg\""), std::string::npos);
    EXPECT_EQ(StoredRows(folder), 1);
}

TEST(ServerUpload, FixedPagesAndTheNotFoundPageAnswer)
{
    ServerUnderTest server(NewDataFolder());
    EXPECT_NE(BodyOf(server, "/download.php").find("scripts/run"), std::string::npos);
    EXPECT_NE(BodyOf(server, "/api.php").find("IMAGEID"), std::string::npos);
    EXPECT_NE(BodyOf(server, "/static/site.css").find(".gallery"), std::string::npos);
    EXPECT_NE(BodyOf(server, "/").find("No pictures yet"), std::string::npos);
    // These targets cover identifiers of the wrong length, path traversal in plain and
    // percent-encoded form, identifiers that were never stored, a missing share parameter, and
    // pages past the end; with no pictures stored, even page 2 does not exist.
    const std::vector<std::string> missing{"/nowhere",
                                           "/lABCDE",
                                           "/lABCD",
                                           "/l../../x",
                                           "/i/ABCDE.jpg",
                                           "/i/ABC.jpg",
                                           "/t/..%2F..%2Fpictures.db",
                                           "/share.php?p=ABCDE",
                                           "/share.php",
                                           "/?page=2",
                                           "/?page=x",
                                           "/i/%2e%2e%2fpictures.db"};
    for (const std::string& target : missing)
        EXPECT_NE(BodyOf(server, target, 404).find("Not found"), std::string::npos) << target;
}

TEST(ServerUpload, GalleryShowsTheNewestFirstAndPages)
{
    ServerUnderTest server(NewDataFolder());
    std::vector<std::string> ids;
    // Twenty-five uploads in red shades 0, 10, …, 240, all of which fit in unsigned char.
    for (int i = 0; i < 25; ++i)
        ids.push_back(Upload(server, SolidJpeg(40, 30, static_cast<unsigned char>(i * 10), 0, 0)));

    const std::string first = BodyOf(server, "/");
    // Newest first: the last upload must appear before the one uploaded just before it.
    EXPECT_LT(first.find("/l" + ids[24]), first.find("/l" + ids[23]));
    EXPECT_EQ(first.find("/l" + ids[0]), std::string::npos);
    EXPECT_NE(first.find("href=\"/?page=2\""), std::string::npos);
    const std::string second = BodyOf(server, "/?page=2");
    EXPECT_NE(second.find("/l" + ids[0]), std::string::npos);
    // The first page lacks ids[0] and the second lacks ids[1], so the page size is exactly 24:
    // ids[1] through ids[24] fill page one and ids[0] alone falls to page two.
    EXPECT_EQ(second.find("/l" + ids[1] + "\""), std::string::npos);
}

TEST(ServerUpload, OutdatedClientIsToldToUpdateAndNothingIsStored)
{
    const std::string folder = NewDataFolder();
    // The server is told the latest client is 101, while UploadMessage builds a message carrying
    // 100.
    ServerUnderTest server(folder, [](ServerOptions& options) { options.latestClientId = 101; });
    const std::string jpeg = SolidJpeg(64, 48, 0, 0, 255);

    const auto outdated = PostUpload(*server.Client(), {UploadMessage("/tmp/a.jpg"), jpeg}); // sends ID 100
    ASSERT_TRUE(outdated);
    EXPECT_EQ(outdated->status, 200);
    // RES 9 tells the client to update; the reply has no IMAGEID.
    EXPECT_EQ(outdated->body, "<comm-xml><CMD>1001</CMD><RES>9</RES></comm-xml>");
    EXPECT_EQ(StoredRows(folder), 0);
    EXPECT_TRUE(FilesIn(folder + "/pictures").empty());

    std::string current = UploadMessage("/tmp/a.jpg");
    // Twelve is the length of "<ID>100</ID>", so only the identifier element is swapped.
    current.replace(current.find("<ID>100</ID>"), 12, "<ID>101</ID>");
    EXPECT_FALSE(StoredId(PostUpload(*server.Client(), {current, jpeg})).empty());
    EXPECT_EQ(StoredRows(folder), 1);
}

// --- Refusals ------------------------------------------------------------------------

std::string MultipartRequest(const std::string& extraHeaders, const std::string& body)
{
    // HTTP/1.0 with keep-alive and an explicit Content-Length; `extraHeaders` must end each line
    // with CRLF.
    return "POST /quorbel-api.php HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Refusal {
    const char* what;
    // `send` returns the status and body; a status of 0 means no reply came, which the 4xx check
    // then rejects.
    std::function<std::pair<int, std::string>(const ServerUnderTest&)> send;
};

std::pair<int, std::string> ByParts(const ServerUnderTest& server, const UploadParts& parts)
{
    const auto result = PostUpload(*server.Client(), parts);
    return result ? std::pair{result->status, result->body} : std::pair{0, std::string()};
}

std::pair<int, std::string> ByRaw(const ServerUnderTest& server, const std::string& request)
{
    const RawReply reply = RawExchange(server.Port(), request);
    return {reply.Status(), reply.Body()};
}

TEST(ServerUpload, RefusesBadInputWithAnErrorAndStoresNothing)
{
    const std::string folder = NewDataFolder();
    // A 1 MB upload cap, so the oversized case needs only one mebibyte of trailing bytes.
    ServerUnderTest server(folder, [](ServerOptions& options) { options.maxUploadMb = 1; });
    const std::string jpeg = SolidJpeg(64, 48, 10, 200, 10);
    const std::string message = UploadMessage("/tmp/pic.jpg");
    // The frame header claims 60000 x 60000 pixels: decoding even a thumbnail of it would take gigabytes.
    std::string giant = jpeg;
    const auto frame = giant.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the frame marker come a two-byte length and a one-byte precision, so the four bytes at
    // offset 5 are the height and the width.
    giant.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
    std::string otherCommand = message;
    // The first "1001" in the message is the command code; changing it leaves everything else
    // valid.
    otherCommand.replace(otherCommand.find("1001"), 4, "1002");

    const std::vector<Refusal> refusals{
        {"no XML part",
         [&](auto& s) {
             return ByParts(s, {std::nullopt, jpeg});
         }},
        {"no image part",
         [&](auto& s) {
             return ByParts(s, {message, std::nullopt});
         }},
        {"not a JPEG",
         [&](auto& s) {
             return ByParts(s, {message, std::string("GIF89a not a JPEG at all")});
         }},
        {"JPEG cut short",
         [&](auto& s) {
             return ByParts(s, {message, jpeg.substr(0, 20)});
         }},
        {"empty image",
         [&](auto& s) {
             return ByParts(s, {message, std::string()});
         }},
        // A readable JPEG with trailing bytes: only its size is wrong.
        {"picture over the limit",
         [&](auto& s) {
             // 1 << 20 = 1048576 extra bytes on top of the JPEG exceed the 1 MB cap.
             return ByParts(s, {message, jpeg + std::string(1 << 20, 'x')});
         }},
        {"too many pixels",
         [&](auto& s) {
             return ByParts(s, {message, giant});
         }},
        {"another command",
         [&](auto& s) {
             return ByParts(s, {otherCommand, jpeg});
         }},
        {"no command",
         [&](auto& s) {
             return ByParts(s, {std::string("<comm-xml><ID>100</ID></comm-xml>"), jpeg});
         }},
        {"not multipart",
         [&](auto& s) {
             // These cases go through raw sockets because the HTTP library's client would not send
             // such bodies as given.
             return ByRaw(s, MultipartRequest("Content-Type: application/x-www-form-urlencoded\r\n", "XML=x&image=y"));
         }},
        {"malformed multipart",
         [&](auto& s) {
             return ByRaw(s, MultipartRequest("Content-Type: multipart/form-data; boundary=zz\r\n",
                                              "--zz\r\nno headers and never closed"));
         }},
        {"chunked body",
         [&](auto& s) {
             return ByRaw(s, "POST /quorbel-api.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: multipart/form-data; boundary=zz\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
         }},
        {"compressed body",
         [&](auto& s) {
             return ByRaw(s, MultipartRequest("Content-Type: multipart/form-data; boundary=zz\r\n"
                                              "Content-Encoding: gzip\r\n",
                                              "\x1f\x8b not really"));
         }},
        {"body announced over the limit, never sent",
         [&](auto& s) {
             // The request announces 500000000 bytes but sends none, so the server must refuse
             // from the headers alone; if it waited for the body, the raw read would time out with
             // status 0.
             return ByRaw(s, "POST /quorbel-api.php HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=zz\r\n"
                             "Content-Length: 500000000\r\n\r\n");
         }},
        {"GET on the upload address", [&](auto& s) { return ByRaw(s, "GET /quorbel-api.php HTTP/1.0\r\n\r\n"); }},
    };
    for (const Refusal& refusal : refusals) {
        const auto [status, body] = refusal.send(server);
        // Every refusal must be a 4xx with a short body containing "error", and must leave the
        // index, the pictures folder and the incoming folder empty.
        EXPECT_GE(status, 400) << refusal.what;
        EXPECT_LT(status, 500) << refusal.what;
        EXPECT_NE(body.find("error"), std::string::npos) << refusal.what << ": " << body;
        EXPECT_LT(body.size(), 200u) << refusal.what;
        EXPECT_EQ(StoredRows(folder), 0) << refusal.what;
        EXPECT_TRUE(FilesIn(folder + "/pictures").empty()) << refusal.what;
        EXPECT_TRUE(FilesIn(folder + "/incoming").empty()) << refusal.what;
    }
    // After all the refusals, a valid upload still succeeds, which shows the server kept working.
    EXPECT_FALSE(Upload(server, jpeg).empty());
    EXPECT_EQ(StoredRows(folder), 1);
}

// The JPEG with `bytes` of application data (APP15 segments) between its start and its frame.
std::string WithApplicationData(const std::string& jpeg, std::size_t bytes)
{
    // A segment's 16-bit length counts its own two bytes, so one segment carries at most 65535 - 2
    // = 65533 bytes of data.
    constexpr std::size_t MostPerSegment = 65533;
    std::string segments;
    while (bytes > 0) {
        const std::size_t payload = std::min(bytes, MostPerSegment);
        const std::size_t length = payload + 2;
        segments += "\xFF\xEF";
        // The length is written high byte first; a full segment's length of 65535 becomes two
        // bytes of 255.
        segments += static_cast<char>(length >> 8);
        segments += static_cast<char>(length & 0xFF);
        segments.append(payload, 'a');
        bytes -= payload;
    }
    // The segments are inserted right after the two-byte start marker, so the frame comes only
    // after all of them.
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

TEST(ServerUpload, TheJpegHeaderIsReadWithinItsLimitOnly)
{
    ServerUnderTest server(NewDataFolder());
    const std::string jpeg = SolidJpeg(64, 48, 10, 200, 10);
    // One mebibyte of data takes 17 segments (16 of 65533 bytes, totalling 1048528, then 48) and
    // must still be accepted.
    EXPECT_FALSE(Upload(server, WithApplicationData(jpeg, std::size_t{1} << 20)).empty())
        << "a megabyte of metadata is taken";
    const auto [status, body] =
        ByParts(server, {UploadMessage("/tmp/pic.jpg"), WithApplicationData(jpeg, MaxJpegHeaderBytes)});
    EXPECT_EQ(status, 415) << body;
}

// --- Storage ------------------------------------------------------------------------

TEST(ServerStorage, AReceivedFileHoldsEveryByteAppendedWhateverThePieces)
{
    const std::string folder = NewDataFolder();
    std::mt19937 random(3);
    // Around the blocks the file is written in (128 KiB), and a picture's size.
    for (const std::size_t size : {0u, 1u, 131071u, 131072u, 131073u, 307200u}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        for (const std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{200000}}) {
            {
                IncomingFile file(folder);
                // substr clips at the end, so the last piece may be shorter; for size 0 nothing is
                // appended.
                for (std::size_t at = 0; at < size; at += piece)
                    file.Append(std::string_view(bytes).substr(at, piece));
                EXPECT_EQ(file.Size(), size);
                EXPECT_TRUE(file.Head(size) == bytes) << size << " in pieces of " << piece;
                // For files under 1000 bytes both sides are the whole content.
                EXPECT_TRUE(file.Head(1000) == bytes.substr(0, 1000)) << size << " in pieces of " << piece;
                file.Finish();
                // Linking to a taken name must fail; leaving the block destroys the IncomingFile,
                // and FilesIn afterwards shows its temporary name is gone.
                ASSERT_TRUE(file.LinkAs(folder + "/kept.jpg"));
                EXPECT_FALSE(file.LinkAs(folder + "/kept.jpg")) << "a taken name is refused";
            }
            EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.jpg"}) << "the temporary name went";
            EXPECT_TRUE(ReadFileBytes(folder + "/kept.jpg") == bytes) << size << " in pieces of " << piece;
            // kept.jpg is removed so the next round can link under the same name.
            std::filesystem::remove(folder + "/kept.jpg");
        }
    }
}

TEST(ServerStorage, RestartKeepsEveryPictureAndClearsWhatAnInterruptedUploadLeft)
{
    const std::string folder = NewDataFolder();
    std::map<std::string, std::string> stored;
    {
        ServerUnderTest server(folder);
        for (unsigned char shade : {50, 100, 150}) {
            const std::string jpeg = SolidJpeg(100, 80, shade, shade, 0);
            stored[Upload(server, jpeg)] = jpeg;
        }
        // A second server on a folder still in use must throw UserError.
        EXPECT_THROW(ServerUnderTest{folder}, UserError) << "a second server on the same folder";
    }
    // What a kill in the middle of uploads leaves: a half-written file, and a
    // picture whose record was never committed.
    WriteFileBytes(folder + "/incoming/upload-Ab12Cd", "half a pic");
    WriteFileBytes(folder + "/pictures/Orph4.jpg", SolidJpeg(8, 8, 0, 0, 0));
    WriteFileBytes(folder + "/thumbnails/Orph4.jpg", SolidJpeg(8, 8, 0, 0, 0));
    WriteFileBytes(folder + "/pictures/README", "not the service's own");

    ServerUnderTest restarted(folder);
    // Only the three committed pictures have rows.
    EXPECT_EQ(StoredRows(folder), 3);
    for (const auto& [id, jpeg] : stored) {
        EXPECT_EQ(BodyOf(restarted, "/i/" + id + ".jpg"), jpeg);
        EXPECT_EQ(BodyOf(restarted, "/l" + id).find("Not found"), std::string::npos);
    }
    BodyOf(restarted, "/i/Orph4.jpg", 404);
    ASSERT_TRUE(restarted.AwaitThumbnails());
    EXPECT_TRUE(FilesIn(folder + "/incoming").empty());
    const auto pictures = FilesIn(folder + "/pictures");
    // Four entries means the three pictures plus README: the orphan is removed, the foreign file
    // is kept, and the orphan's thumbnail is gone too, leaving three.
    EXPECT_EQ(pictures.size(), 4u);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "Orph4.jpg"), 0);
    EXPECT_EQ(std::count(pictures.begin(), pictures.end(), "README"), 1);
    EXPECT_EQ(FilesIn(folder + "/thumbnails").size(), 3u);
}

TEST(ServerStorage, AFailedWriteIsReportedAndLeavesNothingBehind)
{
    const std::string folder = NewDataFolder();
    ServerUnderTest server(folder);
    RgbImage noise;
    noise.width = 400;
    noise.height = 300;
    std::mt19937 random(1);
    // Random noise compresses poorly, so the JPEG stays well above the 32 KiB the write is limited
    // to below.
    for (int i = 0; i < noise.width * noise.height * 3; ++i)
        noise.pixels.push_back(static_cast<std::uint8_t>(random()));
    const std::string large = EncodeJpeg(noise, false);
    ASSERT_GT(large.size(), 64u * 1024);
    {
        // Within this scope the upload is expected to fail while writing, answer 500, and leave
        // nothing behind.
        FileSizeLimit diskFull(32 * 1024);
        const auto result = PostUpload(*server.Client(), {UploadMessage("/tmp/big.jpg"), large});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_NE(result->body.find("error"), std::string::npos);
    }
    EXPECT_EQ(StoredRows(folder), 0);
    EXPECT_TRUE(FilesIn(folder + "/pictures").empty());
    EXPECT_TRUE(FilesIn(folder + "/incoming").empty());
    // Once the limit's scope ends, the same picture uploads normally.
    EXPECT_FALSE(Upload(server, large).empty());
}

TEST(ServerStorage, ConcurrentUploadsGetDistinctIdentifiersAndAllAreServed)
{
    const std::string folder = NewDataFolder();
    ServerUnderTest server(folder);
    // 8 threads x 25 uploads = 200; the shades t*30 reach 210 and i*10 reach 240, all within
    // unsigned char.
    constexpr int Threads = 8;
    constexpr int EachThread = 25;
    std::mutex lock;
    std::map<std::string, std::string> stored;
    std::vector<std::thread> uploaders;
    for (int t = 0; t < Threads; ++t) {
        uploaders.emplace_back([&, t] {
            for (int i = 0; i < EachThread; ++i) {
                const std::string jpeg =
                    SolidJpeg(48, 32, static_cast<unsigned char>(t * 30), static_cast<unsigned char>(i * 10), 77);
                const std::string id = Upload(server, jpeg);
                std::lock_guard guard(lock);
                // emplace ignores a key that is already present, so a map of 200 entries proves
                // all 200 identifiers are distinct.
                stored.emplace(id, jpeg);
            }
        });
    }
    for (auto& uploader : uploaders)
        uploader.join();

    EXPECT_EQ(stored.size(), static_cast<std::size_t>(Threads * EachThread));
    EXPECT_EQ(StoredRows(folder), Threads * EachThread);
    for (const auto& [id, jpeg] : stored)
        EXPECT_EQ(BodyOf(server, "/i/" + id + ".jpg"), jpeg) << id;
}

TEST(ServerStorage, EveryCallerWaitsForASyncThatBeganAfterItsCall)
{
    // Each increment of the shared counter yields a unique timestamp, which orders the events
    // across threads.
    std::atomic<int> clock{0};
    std::mutex lock;
    std::vector<std::pair<int, int>> syncs; // when each began and ended
    std::vector<std::pair<int, int>> calls; // when each was made and returned
    GroupedSync grouped([&] {
        const int began = ++clock;
        std::this_thread::sleep_for(1ms); // long enough for other callers to arrive meanwhile
        const int ended = ++clock;
        std::lock_guard guard(lock);
        syncs.emplace_back(began, ended);
    });
    constexpr int Threads = 8;
    constexpr int EachThread = 20;
    std::vector<std::thread> callers;
    for (int t = 0; t < Threads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < EachThread; ++i) {
                const int made = ++clock;
                grouped.Sync();
                const int returned = ++clock;
                std::lock_guard guard(lock);
                calls.emplace_back(made, returned);
            }
        });
    }
    for (auto& caller : callers)
        caller.join();

    for (const auto& [made, returned] : calls) {
        const bool covered = std::any_of(syncs.begin(), syncs.end(),
                                         [&](const auto& sync) { return sync.first > made && sync.second < returned; });
        EXPECT_TRUE(covered) << "the call made at " << made << " returned at " << returned;
    }
    // Fewer syncs than the 160 calls shows that callers arriving together shared one sync.
    EXPECT_LT(syncs.size(), calls.size()) << "callers that arrive together share a sync";

    int runs = 0;
    // The first run throws: that error must reach its caller, and the next Sync must run again
    // rather than reuse the failure, making two runs in all.
    GroupedSync failing([&] {
        if (++runs == 1)
            throw UserError("Cannot sync the folder: Input/output error");
    });
    EXPECT_THROW(failing.Sync(), UserError);
    EXPECT_NO_THROW(failing.Sync());
    EXPECT_EQ(runs, 2);
}

// --- Thumbnails ----------------------------------------------------------------------

// A progressive JPEG whose header reads but whose second scan asks for an
// impossible progression: the decoder gives up on it.
std::string UndecodableJpeg()
{
    RgbImage image;
    image.width = 200;
    image.height = 150;
    for (int i = 0; i < image.width * image.height; ++i)
        image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(i), 90, 200});
    std::string jpeg = EncodeJpeg(image, true);
    const auto first = jpeg.find("\xFF\xDA");
    const auto second = jpeg.find("\xFF\xDA", first + 2);
    // With a single scan there is no second scan to damage, so the helper throws and the test
    // fails loudly.
    if (second == std::string::npos)
        throw std::runtime_error("the encoder wrote one scan only");
    // After the marker: the length (2 bytes), the component count, 2 bytes per component, then Ss and Se.
    const std::size_t spectrum = second + 5 + 2 * static_cast<unsigned char>(jpeg[second + 4]);
    // A spectral start of 63 with an end of 0 puts the start after the end, which the decoder
    // cannot follow.
    jpeg[spectrum] = 63;
    jpeg[spectrum + 1] = 0;
    return jpeg;
}

TEST(ServerThumbnails, AThumbnailMissingAtStartIsMadeAgain)
{
    const std::string folder = NewDataFolder();
    std::string id;
    {
        ServerUnderTest server(folder);
        id = Upload(server, SolidJpeg(800, 600, 10, 20, 30));
        ASSERT_TRUE(server.AwaitThumbnails());
    }
    // What a stop right after the reply leaves: the picture and its record, no thumbnail yet.
    ASSERT_TRUE(std::filesystem::remove(folder + "/thumbnails/" + id + ".jpg"));

    ServerUnderTest restarted(folder);
    ASSERT_TRUE(restarted.AwaitThumbnails());
    const auto thumbnail = restarted.Client()->Get("/t/" + id + ".jpg");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->status, 200);
    EXPECT_EQ(thumbnail->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    const JpegHeader header = ReadJpegHeader(thumbnail->body);
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 240);
}

TEST(ServerThumbnails, ThePictureStandsInForAThumbnailThatDoesNotExist)
{
    ServerUnderTest server(NewDataFolder());
    const std::string damaged = UndecodableJpeg();
    // Only the header is read before the reply: the picture is stored as sent.
    const std::string id = Upload(server, damaged, "/tmp/damaged.jpg");
    ASSERT_TRUE(server.AwaitThumbnails());

    const auto standIn = server.Client()->Get("/t/" + id + ".jpg");
    ASSERT_TRUE(standIn);
    // The original bytes stand in for the missing thumbnail, marked no-cache and without an ETag.
    EXPECT_EQ(standIn->status, 200);
    EXPECT_EQ(standIn->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(standIn->body, damaged);
    EXPECT_EQ(standIn->get_header_value("Cache-Control"), "no-cache") << "the thumbnail may replace it later";
    EXPECT_FALSE(standIn->has_header("ETag"));
    EXPECT_NE(BodyOf(server, "/").find("<img src=\"/t/" + id + ".jpg\""), std::string::npos);
    const auto log = server.LogLines();
    // The failure is logged exactly once for the damaged picture.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [&](const std::string& line) { return line.starts_with("no thumbnail for picture " + id); }),
        1);

    // A failure on one picture must not stop the worker from making later thumbnails.
    const std::string readable = Upload(server, SolidJpeg(640, 480, 0, 200, 0));
    ASSERT_TRUE(server.AwaitThumbnails());
    EXPECT_EQ(ReadJpegHeader(BodyOf(server, "/t/" + readable + ".jpg")).width, 320);
}

// A 640 x 480 picture of one shade, straight into the store.
std::string AddSolidPicture(PictureStore& store, unsigned char shade)
{
    PictureRecord record;
    record.width = 640;
    record.height = 480;
    record.kind = "PIC";
    IncomingFile picture(store.IncomingFolder());
    // The whole picture is appended before Add, which returns the new identifier.
    picture.Append(SolidJpeg(640, 480, shade, shade, 0));
    return store.Add(picture, record);
}

// What a thumbnail worker logs, from its own thread.
class WorkerLog {
public:
    ThumbnailWorker::LogSink Sink()
    {
        // The sink runs on the worker's thread, hence the lock; the WorkerLog must outlive the
        // worker, which is why it is declared before the worker's scope.
        return [this](const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

TEST(ServerThumbnails, PicturesThatFindTheQueueFullStillGetTheirThumbnails)
{
    const std::string folder = NewDataFolder();
    PictureStore store(folder);
    std::vector<std::string> ids;
    for (unsigned char shade : {10, 20, 30, 40})
        ids.push_back(AddSolidPicture(store, shade));

    WorkerLog log;
    {
        // Room for one: the look through the store at start overflows it at once.
        ThumbnailWorker worker(store, log.Sink(), 1);
        for (unsigned char shade : {50, 60, 70, 80}) {
            ids.push_back(AddSolidPicture(store, shade));
            worker.Request(ids.back());
        }
        ASSERT_TRUE(worker.AwaitIdle(1min));
    }
    // All eight pictures must get thumbnails with nothing logged, so requests that overflow the
    // queue are not lost.
    for (const std::string& id : ids)
        EXPECT_TRUE(store.HasThumbnail(id)) << id;
    EXPECT_EQ(log.Lines(), std::vector<std::string>{});
    EXPECT_TRUE(FilesIn(folder + "/incoming").empty());
}

TEST(ServerThumbnails, APictureWithoutRecordOrFileIsLoggedAndLeftAlone)
{
    const std::string folder = NewDataFolder();
    PictureStore store(folder);
    const std::string fileGone = AddSolidPicture(store, 9);
    ASSERT_TRUE(std::filesystem::remove(folder + "/pictures/" + fileGone + ".jpg"));
    // The second identifier is chosen so that it always differs from the stored one.
    const std::string neverStored = fileGone == "Zz9Zz" ? "Yy8Yy" : "Zz9Zz";

    WorkerLog log;
    {
        ThumbnailWorker worker(store, log.Sink());
        worker.Request(fileGone);
        worker.Request(neverStored);
        ASSERT_TRUE(worker.AwaitIdle(1min));
    }
    const std::vector<std::string> expected{"no thumbnail for picture " + fileGone + ": its file cannot be read",
                                            "no thumbnail for picture " + neverStored + ": it has no record"};
    // The log lines follow the order of the requests.
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_FALSE(store.HasThumbnail(fileGone));
}

// --- Share redirects -------------------------------------------------------------------

TEST(ServerShare, RedirectsToTheNetworksOwnAddressWithTheLinkAndTextEncoded)
{
    ServerUnderTest server(NewDataFolder());
    const std::string id = Upload(server, SolidJpeg(64, 48, 1, 2, 3));
    // The expected link is the /m address percent-encoded, with ':' as %3A and '/' as %2F.
    const std::string link = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.Port()) + "%2Fm" + id;

    struct Redirect {
        std::string code;
        std::string text;
        std::string location;
    };
    const std::vector<Redirect> redirects{
        {"FBOOK", "look at this", "https://www.facebook.com/sharer/sharer.php?u=" + link},
        {"TWITTER", "a b&c#d\r\ne", "https://twitter.com/intent/tweet?url=" + link + "&text=a%20b%26c%23d%0D%0Ae"},
        {"TWITTER", "", "https://twitter.com/intent/tweet?url=" + link},
        {"REDDIT", "", "https://www.reddit.com/submit?url=" + link},
        {"REDDIT", "My title", "https://www.reddit.com/submit?url=" + link + "&title=My%20title"},
        // Another address in the text stays a value of the network's own address.
        {"TWITTER", "https://evil.example/",
         "https://twitter.com/intent/tweet?url=" + link + "&text=https%3A%2F%2Fevil.example%2F"},
        {"FBOOK", "https://evil.example/", "https://www.facebook.com/sharer/sharer.php?u=" + link},
    };
    for (const Redirect& redirect : redirects) {
        // Empty text is sent as a bare "&t=" and must not add a text parameter to the redirect.
        const std::string target = "/api/share.php?i=" + id + "&s=" + redirect.code + "&t=" + UrlEncode(redirect.text);
        // RawGet does not follow redirects, so the Location header is read exactly as sent.
        const RawReply reply = RawGet(server.Port(), target);
        EXPECT_EQ(reply.Status(), 302) << target;
        EXPECT_EQ(reply.Header("Location"), redirect.location) << target;
    }
    // The client sends no text at all for Reddit.
    EXPECT_EQ(RawGet(server.Port(), "/api/share.php?i=" + id + "&s=REDDIT").Header("Location"),
              "https://www.reddit.com/submit?url=" + link);
}

TEST(ServerShare, GoneNetworksGetThePictureLinkToCopy)
{
    ServerUnderTest server(NewDataFolder());
    const std::string id = Upload(server, SolidJpeg(64, 48, 1, 2, 3));
    for (const std::string code : {"STUMBLE", "DIGG"}) {
        const auto result = server.Client()->Get("/api/share.php?i=" + id + "&s=" + code + "&t=hello");
        ASSERT_TRUE(result) << code;
        EXPECT_EQ(result->status, 200) << code;
        EXPECT_FALSE(result->has_header("Location")) << code;
        EXPECT_NE(result->body.find("value=\"" + server.SiteUrl() + "/m" + id + "\""), std::string::npos) << code;
    }
}

TEST(ServerShare, UnknownCodesAndPicturesAreRefusedWithoutARedirect)
{
    ServerUnderTest server(NewDataFolder());
    const std::string id = Upload(server, SolidJpeg(64, 48, 1, 2, 3));
    // The unknown identifier is chosen so that it always differs from the stored one.
    const std::string unknown = id == "zzzzz" ? "yyyyy" : "zzzzz";
    const std::vector<std::pair<std::string, int>> cases{
        {"/api/share.php?i=" + id + "&s=fbook", 400},
        {"/api/share.php?i=" + id + "&s=EVIL&t=https%3A%2F%2Fevil.example", 400},
        {"/api/share.php?i=" + id + "&s=", 400},
        {"/api/share.php?i=" + id, 400},
        {"/api/share.php?i=" + unknown + "&s=FBOOK", 404},
        {"/api/share.php?i=https%3A%2F%2Fevil.example&s=FBOOK", 404},
        {"/api/share.php?i=..%2F..&s=TWITTER", 404},
        {"/api/share.php?s=TWITTER&t=x", 404},
    };
    for (const auto& [target, status] : cases) {
        const RawReply reply = RawGet(server.Port(), target);
        EXPECT_EQ(reply.Status(), status) << target;
        EXPECT_FALSE(reply.Header("Location")) << target;
    }
}

// --- Pages ------------------------------------------------------------------------------

TEST(ServerPages, HostileDisplayNameIsEscapedEverywhere)
{
    ServerUnderTest server(NewDataFolder());
    // The name holds a tag, double and single quotes, and an entity; in its escaped form the '&'
    // of "&amp;" itself becomes "&amp;amp;".
    const std::string hostile = "<b onmouseover=\"alert('x')\">&amp;.jpg";
    const std::string id = Upload(server, SolidJpeg(64, 48, 9, 9, 9), "/tmp/" + hostile);
    const std::string escaped = "&lt;b onmouseover=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;amp;.jpg";
    for (const std::string& page : std::vector<std::string>{"/", "/l" + id, "/share.php?p=" + id}) {
        const std::string body = BodyOf(server, page);
        EXPECT_NE(body.find(escaped), std::string::npos) << page;
        EXPECT_EQ(body.find("<b onmouseover"), std::string::npos) << page;
    }
}

// --- Connections --------------------------------------------------------------------------

ConnectionLimits TightLimits()
{
    ConnectionLimits limits;
    limits.idleTimeout = 1s;
    limits.headerTimeout = 1s;
    limits.keepAliveTimeout = 1s;
    limits.maxHeaderBytes = 4096;
    // One worker thread, so any connection the server failed to drop would block every request
    // that follows.
    limits.workerThreads = 1;
    return limits;
}

TEST(ServerConnections, AnHttp10KeepAliveRequestIsAnsweredAndTheConnectionClosed)
{
    ServerUnderTest server(NewDataFolder(), {}, TightLimits());
    RawConnection connection(server.Port());
    connection.Send("GET /api.php HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const RawReply reply = connection.ReadUntilClosed(500ms); // shorter than any server wait
    EXPECT_EQ(reply.Status(), 200);
    EXPECT_TRUE(reply.HasHeader("Connection: close"));
    EXPECT_TRUE(reply.closedByServer);
}

TEST(ServerConnections, SlowOrOversizedHeadersCannotHoldTheOnlyWorker)
{
    ServerUnderTest server(NewDataFolder(), {}, TightLimits());

    RawConnection stalled(server.Port());
    // The headers never end; the server must close the connection well within ten seconds.
    stalled.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(stalled.ReadUntilClosed(10s).closedByServer);

    RawConnection trickle(server.Port());
    trickle.Send("GET / HTTP/1.1\r\n");
    // Each piece arrives within the 1 s idle timeout, but the six take 1.8 s in all, beyond the 1
    // s header timeout.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(300ms);
        trickle.Send("X-Slow: " + std::to_string(i) + "\r\n");
    }
    EXPECT_TRUE(trickle.ReadUntilClosed(10s).closedByServer);

    std::string huge = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Each filler line is 112 bytes, and about 20000 bytes in all far exceed the 4096-byte header
    // limit.
    while (huge.size() < 20000)
        huge += "X-Filler: " + std::string(100, 'a') + "\r\n";
    const RawReply oversized = RawExchange(server.Port(), huge + "\r\n");
    EXPECT_NE(oversized.Status(), 200);
    EXPECT_TRUE(oversized.closedByServer);

    // After all three abuses, the single worker still answers a normal request.
    const RawReply after = RawExchange(server.Port(), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(after.Status(), 200);
}

// True once a connection to `port` is refused, within ten seconds.
bool StopsListening(int port)
{
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < giveUp) {
        try {
            // The probe closes at once; only whether the connection is refused matters.
            RawConnection probe(port);
        } catch (const std::runtime_error&) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(ServerConnections, ASecondServiceCannotTakeTheSamePort)
{
    ServerUnderTest first(NewDataFolder());
    // Taking the first server's port must throw UserError and leave the first server serving.
    EXPECT_THROW(ServerUnderTest(NewDataFolder(), [&](ServerOptions& options) { options.listenPort = first.Port(); }),
                 UserError);
    EXPECT_EQ(first.Client()->Get("/")->status, 200);
}

TEST(ServerConnections, StopFinishesTheUploadInFlight)
{
    const std::string folder = NewDataFolder();
    ServerUnderTest server(folder);
    const std::string boundary = "x7Yq2";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"XML\"\r\n\r\n" +
                             UploadMessage("/tmp/late.jpg") + "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"/tmp/late.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" +
                             SolidJpeg(64, 48, 5, 5, 5) + "\r\n--" + boundary + "--\r\n";
    // The server answers "100 Continue" once it holds the headers and is about to read the body.
    const std::string request = MultipartRequest(
        "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nExpect: 100-continue\r\n", body);
    // The split point falls just after the blank line ending the headers.
    const std::size_t headerEnd = request.find("\r\n\r\n") + 4;

    RawReply reply;
    std::future<void> stopping;
    {
        RawConnection connection(server.Port());
        connection.Send(request.substr(0, headerEnd));
        // "100 Continue" shows the server has read the headers and is waiting for the body.
        ASSERT_EQ(connection.ReadUntil("\r\n\r\n").Status(), 100);
        // Stop runs on another thread because it waits for the upload in flight, which this thread
        // can only complete by sending the body.
        stopping = std::async(std::launch::async, [&server] { server.Stop(); });
        // The listening socket closes before the body is sent, so the upload is truly in flight
        // during the shutdown.
        ASSERT_TRUE(StopsListening(server.Port()));
        connection.Send(request.substr(headerEnd));
        reply = connection.ReadUntilClosed();
    }
    // get() also rethrows anything Stop threw.
    stopping.get();

    EXPECT_EQ(reply.Status(), 200);
    EXPECT_EQ(GetNodeVal("RES", reply.Body()), "1");
    EXPECT_EQ(StoredRows(folder), 1);
}

// --- Command line -----------------------------------------------------------------------

TEST(ServerCommandLine, ReadsEveryOptionAndRefusesNonsense)
{
    const ServerOptions parsed =
        ParseServerOptions({"--listen", "[::1]:9000", "--data-dir=/srv/q", "--site-url", "https://pics.example/",
                            "--max-upload-mb", "5", "--latest-client-id=101"});
    EXPECT_EQ(parsed.listenHost, "::1");
    EXPECT_EQ(parsed.listenPort, 9000);
    EXPECT_EQ(parsed.dataFolder, "/srv/q");
    EXPECT_EQ(parsed.siteUrl, "https://pics.example");
    EXPECT_EQ(parsed.maxUploadMb, 5u);
    EXPECT_EQ(parsed.latestClientId, 101);

    const ServerOptions defaults = ParseServerOptions({});
    EXPECT_EQ(defaults.listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.listenPort, 8080);
    EXPECT_EQ(defaults.dataFolder, TheTempHome().Path() + "/.local/share/quorbel-server");
    EXPECT_EQ(defaults.maxUploadMb, 20u);
    // With no such option given, latestClientId is left unset.
    EXPECT_FALSE(defaults.latestClientId);
    EXPECT_TRUE(ParseServerOptions({"--help"}).help);

    const std::vector<std::vector<std::string>> nonsense{
        {"--listen", "8080"},         {"--listen", "host:99999"}, {"--listen"},
        {"--max-upload-mb", "0"},     {"--max-upload-mb", "ten"}, {"--site-url", "javascript:alert(1)"},
        {"--latest-client-id", "-1"}, {"--frobnicate", "1"},      {"stray"},
    };
    for (const auto& arguments : nonsense)
        EXPECT_THROW(ParseServerOptions(arguments), UserError) << arguments.front();
}

} // namespace
