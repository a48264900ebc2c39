/*
 * Runs the built command-line program as a child process against a local test peer, then checks
 * its exit status, its standard output and error text, the requests the peer received and the
 * fitted copy left in the data folder. RunCli is the only way the tests reach the program, and
 * each run gets a fresh folder for its output files, so runs never see each other's text.
 * PictureFile and Reply build the inputs. IsOneLine enforces that every failure is reported as a
 * single line on standard error.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include "capture/JpegCodec.h"
#include "globals/Globals.h"
#include "platform/FileLock.h"
#include "support/TempHome.h"
#include "support/TestPeer.h"

extern char** environ;

namespace {

// Result of one run. status stays -1 when the spawn fails or the child ends by a signal instead of
// an exit, so such a run fails every status check.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs quorbel-cli with the arguments, its output caught in files.
Outcome RunCli(const std::vector<std::string>& arguments)
{
    const std::string folder = TheTempHome().NewFolder("cli-run");
    const std::string out = folder + "/out";
    const std::string err = folder + "/err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> line{QUORBEL_CLI_PATH};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // argv points into the strings of line, which must stay alive and unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    Outcome outcome;
    if (posix_spawn(&child, QUORBEL_CLI_PATH, &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&files);
    // The files are read even when the spawn failed, which then gives empty text.
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

std::string PictureFile(const std::string& name, int width, int height)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    // i * 7 / 3 is cut to its low byte, so the bytes keep varying over the picture: for i = 3 the
    // value is 7, and for i = 111 it is 259, stored as 3.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
    const std::string path = TheTempHome().NewFolder("picked") + "/" + name;
    std::ofstream(path, std::ios::binary) << EncodeJpeg(image, false);
    return path;
}

std::string DataFolderNow() { return DataFolderFrom(GetAppDataFolder()); }

std::string Reply(const std::string& result, const std::string& extra = "")
{
    // For example, Reply("1", "<IMAGEID>x</IMAGEID>") gives
    // <comm-xml><CMD>1001</CMD><RES>1</RES><IMAGEID>x</IMAGEID></comm-xml>.
    return "<comm-xml><CMD>1001</CMD><RES>" + result + "</RES>" + extra + "</comm-xml>";
}

bool IsOneLine(const std::string& text)
{
    // True only for text with exactly one newline, at its end: "a\n" passes, while "" and "a\nb\n"
    // do not.
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(CliUpload, PrintsTheLinkOfTheFittedPicture)
{
    TestPeer peer;
    peer.Answer(PeerAnswer::Http(200, Reply("1", "\r\n<IMAGEID>aB3x9</IMAGEID>")));
    const std::string picked = PictureFile("holiday.jpg", 2048, 1536);

    // The site is given with a trailing slash, yet the expected link has a single slash before
    // "l", so the slash is not doubled.
    const Outcome outcome = RunCli({"upload", "--site", peer.Address() + "/", picked});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, peer.Address() + "/laB3x9\n");
    EXPECT_EQ(outcome.err, "");
    // The copy in the data folder went out, fitted into the box.
    const std::string copy = DataFolderNow() + "holiday.jpg";
    const JpegHeader header = ReadJpegHeader(LockedFileReader(copy).ReadAll());
    // 2048 by 1536 halves to 1024 by 768, keeping the aspect ratio.
    EXPECT_EQ(header.width, 1024);
    EXPECT_EQ(header.height, 768);
    ASSERT_EQ(peer.Requests().size(), 1u);
    // The request carries the path and bytes of the data-folder copy, not of the picked file.
    EXPECT_NE(peer.Requests()[0].body.find("<PATHANDFILE>" + copy + "</PATHANDFILE>"), std::string::npos);
    EXPECT_NE(peer.Requests()[0].body.find(LockedFileReader(copy).ReadAll()), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(DataFolderNow() + "history.txt"));
}

TEST(CliUpload, SaysWhenANewerVersionExists)
{
    TestPeer peer;
    // A result of 9 must end the run with status 3 and a message naming a new version, apart from
    // the status 1 of the other failures.
    peer.Answer(PeerAnswer::Http(200, Reply("9")));
    const Outcome outcome = RunCli({"upload", "--site", peer.Address(), PictureFile("a.jpg", 40, 30)});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err;
    EXPECT_NE(outcome.err.find("new version"), std::string::npos) << outcome.err;
}

struct FailureCase {
    const char* label;
    PeerAnswer answer;
};

TEST(CliUpload, NamesTheCauseOfAFailureInOneLine)
{
    // Each answer breaks one condition of a successful upload: the HTTP status, the absence of an
    // error word, the result, the picture id, the reply wrapper, or a body at all.
    const FailureCase cases[] = {
        {"status 404", PeerAnswer::Http(404, Reply("1", "<IMAGEID>aB3x9</IMAGEID>"))},
        {"error reply", PeerAnswer::Http(200, Reply("1", "<IMAGEID>aB3x9</IMAGEID><MSG>Error</MSG>"))},
        {"not stored", PeerAnswer::Http(200, Reply("2"))},
        {"no picture id", PeerAnswer::Http(200, Reply("1"))},
        {"not an answer to the upload", PeerAnswer::Http(200, "<RES>1</RES><IMAGEID>aB3x9</IMAGEID>")},
        {"empty reply", PeerAnswer::Http(200, "")},
    };
    const std::string picked = PictureFile("b.jpg", 40, 30);
    TestPeer peer;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        peer.Answer(c.answer);
        const Outcome outcome = RunCli({"upload", "--site", peer.Address(), picked});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err;
    }
    // Each failing run sent exactly one request, so no case was retried.
    EXPECT_EQ(peer.Requests().size(), std::size(cases));
}

TEST(CliUpload, FailsWithoutTrafficWhenThePictureIsNoJpeg)
{
    TestPeer peer;
    const std::string text = TheTempHome().NewFolder("text") + "/notes.jpg";
    std::ofstream(text) << "not a picture";
    const Outcome outcome = RunCli({"upload", "--site", peer.Address(), text});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "quorbel-cli: JPEG error #53\n");
    // The file is read and rejected before any connection is opened.
    EXPECT_EQ(peer.ConnectionCount(), 0u);
}

TEST(CliUpload, FailsWhenNobodyListens)
{
    const Outcome outcome = RunCli(
        {"upload", "--site", "http://127.0.0.1:" + std::to_string(TestPeer::UnusedPort()), PictureFile("c.jpg", 4, 4)});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err;
}

TEST(CliUpload, DocumentsItselfAndRejectsMisuse)
{
    const Outcome help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("quorbel-cli upload [--site URL] FILE"), std::string::npos);

    // The empty list, an unknown command, a missing file, --site without its value, an unknown
    // option and a second file must each end in status 1.
    const std::vector<std::string> misuses[] = {{}, {"download", "x.jpg"}, {"upload"}, {"upload", "--site"},
                                                {"upload", "--bogus", "x.jpg"}, {"upload", "a.jpg", "b.jpg"}};
    for (const auto& arguments : misuses) {
        const Outcome outcome = RunCli(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(IsOneLine(outcome.err)) << outcome.err;
    }
}

} // namespace
