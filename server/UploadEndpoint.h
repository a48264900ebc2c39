#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "HttpReply.h"
#include "PictureStore.h"
#include "ThumbnailWorker.h"

struct UploadLimits {
    std::uint64_t maxPictureBytes = 20ull * 1024 * 1024;
    // Clients whose ID is below this are told to update (RES 9); none when empty.
    std::optional<std::int64_t> latestClientId;
};

// The picture pixels one upload may hold: the thumbnail is decoded at 1/8 at
// most, and this keeps that decode within a few megabytes.
inline constexpr std::uint64_t MaxPicturePixels = 100'000'000;

// How much of a picture its JPEG header (up to the first scan) may take: the
// header is read from a copy of the picture's beginning, not from all of it.
inline constexpr std::size_t MaxJpegHeaderBytes = std::size_t{4} * 1024 * 1024;

// The upload command (CMD 1001) as the client sends it: the form fields "XML"
// (the command message, read with the tag reader) and "image" (the JPEG).
// A stored picture is answered with RES 1 and its IMAGEID; its thumbnail is
// made right after, by the thumbnail worker. An outdated client is answered
// with RES 9. Every refusal is a 4xx reply whose text holds the word error,
// and nothing is stored then.
class UploadEndpoint {
public:
    UploadEndpoint(PictureStore& store, ThumbnailWorker& thumbnails, UploadLimits limits);

    // `image` is the received picture, or null when the upload had none.
    HttpReply Handle(std::optional<std::string_view> message, IncomingFile* image);

private:
    PictureStore& store_;
    ThumbnailWorker& thumbnails_;
    UploadLimits limits_;
};

// The 4xx or 5xx reply of the upload address: a short text with the reason.
HttpReply UploadRefusal(int status, std::string_view reason);
