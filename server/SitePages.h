#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PictureRecord.h"
#include "ShareNetworks.h"

// The service's HTML pages. Every text that comes from an upload or a request
// is escaped; the pages carry no script and no inline style.

struct GalleryPosition {
    std::int64_t page = 1; // counted from 1
    std::int64_t pageCount = 1;
};

inline constexpr int GalleryPageSize = 24;

std::string GalleryPage(const std::vector<PictureRecord>& pictures, GalleryPosition position);
std::string PicturePage(const PictureRecord& picture, const std::string& siteUrl);
std::string SharePage(const PictureRecord& picture, const std::string& siteUrl);
// For a network that is gone: the picture link to copy.
std::string CopyLinkPage(const ShareNetwork& network, const PictureRecord& picture, const std::string& siteUrl);
std::string DownloadPage();
std::string ApiPage(const std::string& siteUrl, std::uint64_t maxUploadMb);
std::string ErrorPage(std::string_view title, std::string_view message);

// The picture link that the client's share window shows: the site, "/m", the id.
std::string PictureLink(const std::string& siteUrl, const std::string& id);

std::string_view SiteStyleSheet();
