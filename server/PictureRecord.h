#pragma once
#include <cstdint>
#include <string>

// What the service knows about one stored picture.
struct PictureRecord {
    std::string id;
    std::int64_t createdAt = 0; // seconds since the Unix epoch, UTC
    std::int64_t size = 0;      // bytes of the JPEG file
    int width = 0;
    int height = 0;
    std::string kind;        // how the client obtained it: DTOP, AREA, PIC
    std::string displayName; // the client's file name, shown on the pages only
};
