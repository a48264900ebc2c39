#pragma once
#include <string>
#include <string_view>

#include "capture/PictureFit.h"

// The gallery's small pictures: fitted into a 320 x 240 box, never enlarged.

inline constexpr PictureSize ThumbnailBox{320, 240};

// The thumbnail's size for a picture of the given size (each side at least 1).
PictureSize ThumbnailSize(PictureSize picture);

// Decodes the JPEG at the largest reduction libjpeg offers that still leaves
// enough pixels, averages down to ThumbnailSize and encodes the result.
// Throws UserError("JPEG error #N") when the picture cannot be decoded.
std::string MakeThumbnail(std::string_view jpeg, PictureSize picture);
