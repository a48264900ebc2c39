/*
 * Turns one picture file into a printed link: Run prepares a fitted copy, sends it and interprets
 * the reply, each step feeding the next. Send drives the upload worker on a local dispatcher until
 * the worker's reply callback has filled the attempt or the reply limit passes. Interpret checks
 * the reply in a fixed order, so an empty reply, an error text, a foreign command and a failed
 * result each throw a distinct UserError before any link is printed.
 */
#include "cli/CliUpload.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "capture/PictureFit.h"
#include "globals/Globals.h"
#include "globals/ServiceAddress.h"
#include "platform/Paths.h"
#include "platform/PlainUiDispatcher.h"
#include "platform/UserError.h"
#include "upload/CLComms.h"
#include "upload/HttpClient.h"

namespace {

constexpr int FitWidth = 1024;
constexpr int FitHeight = 768;
constexpr std::chrono::milliseconds ConnectTimeout{20000};

std::string WithoutLineBreaks(std::string reply)
{
    // Line breaks are removed everywhere in the reply, not only at its ends, so a value split
    // across lines reads as one.
    reply.erase(std::remove(reply.begin(), reply.end(), '\n'), reply.end());
    reply.erase(std::remove(reply.begin(), reply.end(), '\r'), reply.end());
    return reply;
}

} // namespace

CliUpload::CliUpload(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int CliUpload::Run(const std::string& picture)
{
    return Interpret(Send(PrepareCopy(picture)));
}

std::string CliUpload::PrepareCopy(const std::string& picture)
{
    // Sets the process-wide DataFolder from the user's application-data folder; a failure to
    // create the folder is not reported here.
    DataFolder = DataFolderFrom(GetAppDataFolder());
    std::error_code ignored;
    std::filesystem::create_directories(DataFolder, ignored);
    std::string copy = DataFolder + FileNamePart(picture);
    FitJpegToBox(picture, copy, FitWidth, FitHeight);
    return copy;
}

CliUpload::Attempt CliUpload::Send(const std::string& copy)
{
    HttpClient http;
    http.SetConnectTimeout(ConnectTimeout);
    PlainUiDispatcher ui;
    std::optional<Attempt> attempt;
    TCLHTTPThread worker(http, ui);
    // The callback stores the reply and failure text; the optional is only read after RunUntil has
    // seen it filled, and a timeout throws first.
    worker.OnReply = [&](TCLHTTPThread& sender) { attempt = Attempt{sender.Reply(), sender.FailureReason()}; };
    worker.SetCommand(BuildCommandMessage(copy, "PIC"));
    if (!ui.RunUntil([&] { return attempt.has_value(); }, ReplyLimit))
        throw UserError("No reply from the picture service within " + std::to_string(ReplyLimit.count()) +
                        " seconds");
    return *attempt;
}

// Read as the main window reads a reply; the service's values are only compared,
// never printed, except the picture id that forms the link.
int CliUpload::Interpret(const Attempt& attempt)
{
    const std::string reply = WithoutLineBreaks(attempt.reply);
    if (reply.empty())
        throw UserError(attempt.failure.empty() ? "The picture service sent an empty reply" : attempt.failure);
    if (IsErrorReply(reply))
        throw UserError("The picture service reported an error");
    if (GetNodeVal("CMD", reply) != UploadCommand)
        throw UserError("The picture service's reply does not answer the upload");
    const std::string result = GetNodeVal("RES", reply);
    // Result "9" ends with status 3 and no link; any text other than "1" or "9", the sentinel of a
    // missing RES included, is a failure.
    if (result == "9") {
        err_ << "quorbel-cli: There is a new version of Quorbel: " << ServiceAddress::SiteBase()
             << "/download.php\n";
        return NewerVersionExists;
    }
    if (result != "1")
        throw UserError("The picture service did not store the picture");
    const std::string imageId = GetNodeVal("IMAGEID", reply);
    if (imageId.empty() || imageId == NodeValSentinel)
        throw UserError("The picture service's reply names no picture");
    out_ << ServiceAddress::SiteBase() << "/l" << imageId << "\n";
    return 0;
}
