/*
 * Checks one upload command from the client step by step and, only when every check passes, stores
 * the picture with its metadata and asks for its thumbnail. The checks run in this order: the
 * command message, the client ID, whether an image is present and its size, then its JPEG header,
 * read from a bounded head of the file, and its pixel count.
 */
#include "UploadEndpoint.h"

#include <charconv>
#include <ctime>
#include <string>

#include "capture/JpegCodec.h"
#include "globals/Globals.h"
#include "platform/UserError.h"

namespace {

HttpReply Reply(const std::string& message) { return {200, "text/xml", message, {}}; }

// A value of the command message; a missing element gives the empty text.
std::string MessageValue(const std::string& name, const std::string& message)
{
    std::string value = GetNodeVal(name, message);
    // GetNodeVal gives NodeValSentinel for an absent element, and that value must not reach the
    // record as text.
    return value == NodeValSentinel ? std::string() : value;
}

// The client sends its own file name, or on some systems a whole path: only
// the last part is shown, so no folder names of the user reach the pages.
std::string DisplayName(const std::string& fileName)
{
    // "photos/trip/a.jpg" and "photos\trip\a.jpg" both give "a.jpg"; a name ending in a separator
    // gives empty text.
    const auto separator = fileName.find_last_of("/\\:");
    return separator == std::string::npos ? fileName : fileName.substr(separator + 1);
}

std::optional<std::int64_t> WholeNumber(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike the router's page-number parser, this one lets zero and negative numbers through.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

HttpReply UploadRefusal(int status, std::string_view reason)
{
    return {status, "text/plain; charset=utf-8", "error: " + std::string(reason) + "\n", {}};
}

UploadEndpoint::UploadEndpoint(PictureStore& store, ThumbnailWorker& thumbnails, UploadLimits limits)
    : store_(store), thumbnails_(thumbnails), limits_(limits)
{
}

HttpReply UploadEndpoint::Handle(std::optional<std::string_view> message, IncomingFile* image)
{
    if (!message)
        return UploadRefusal(400, "the request has no XML part");
    const std::string command(*message);
    if (GetNodeVal("CMD", command) != UploadCommand)
        return UploadRefusal(400, "the command is not an upload (CMD 1001)");
    // The version check comes before the image checks, so an outdated client is told to update
    // even when its upload is incomplete.
    if (limits_.latestClientId) {
        const auto clientId = WholeNumber(GetNodeVal("ID", command));
        if (!clientId)
            return UploadRefusal(400, "the message has no client ID");
        // An outdated client gets a 200 XML reply with RES 9, not a refusal, and nothing is
        // stored.
        if (*clientId < *limits_.latestClientId)
            return Reply("<comm-xml><CMD>1001</CMD><RES>9</RES></comm-xml>");
    }
    if (!image)
        return UploadRefusal(400, "the request has no image part");
    if (image->Size() > limits_.maxPictureBytes)
        return UploadRefusal(413, "the picture is larger than the service takes");

    const std::string head = image->Head(MaxJpegHeaderBytes);
    JpegHeader header;
    try {
        header = ReadJpegHeader(head);
    } catch (const UserError& failure) {
        return UploadRefusal(415, "the picture is not a JPEG that can be read (" + std::string(failure.what()) + ")");
    }
    // Widened to 64 bits before multiplying, so two large sides cannot overflow int.
    if (static_cast<std::uint64_t>(header.width) * header.height > MaxPicturePixels)
        return UploadRefusal(413, "the picture has more pixels than the service takes");

    PictureRecord record;
    // Seconds from the server's own clock; nothing the client sends sets the time.
    record.createdAt = static_cast<std::int64_t>(std::time(nullptr));
    record.size = static_cast<std::int64_t>(image->Size());
    record.width = header.width;
    record.height = header.height;
    record.kind = MessageValue("ITYPE", command);
    record.displayName = DisplayName(MessageValue("FILENAME", command));
    // The picture is stored before its thumbnail is requested, and Request never waits, so the
    // reply is not held up by the thumbnail.
    const std::string id = store_.Add(*image, std::move(record));
    thumbnails_.Request(id);
    return Reply("<comm-xml><CMD>1001</CMD><RES>1</RES><IMAGEID>" + id + "</IMAGEID></comm-xml>");
}
