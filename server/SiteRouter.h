#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "HttpReply.h"
#include "PictureStore.h"

// A GET (or HEAD) request as the pages see it: the decoded path and query values.
struct PageRequest {
    std::string path;
    std::multimap<std::string, std::string> query;
    std::string ifNoneMatch;
};

// Answers every page address of the site:
//   /                      the newest pictures, ?page=N
//   /l<id>, /m<id>         a picture's page
//   /share.php?p=<id>      its share page
//   /i/<id>.jpg, /t/<id>.jpg  the picture and its thumbnail (the picture
//                          itself until the thumbnail is made)
//   /api/share.php?i=<id>&s=<code>&t=<text>  the share redirect
//   /download.php, /api.php, /static/site.css
// Identifiers are checked to be five letters or digits before any lookup.
class SiteRouter {
public:
    SiteRouter(PictureStore& store, std::string siteUrl, std::uint64_t maxUploadMb);

    HttpReply Handle(const PageRequest& request);

private:
    HttpReply Gallery(const PageRequest& request);
    HttpReply PictureView(const std::string& id);
    HttpReply ShareView(const PageRequest& request);
    HttpReply ShareRedirect(const PageRequest& request);
    HttpReply PictureFile(const std::string& id, const PageRequest& request, bool thumbnail);
    HttpReply StandInForThumbnail(const std::string& id);

    PictureStore& store_;
    std::string siteUrl_;
    std::uint64_t maxUploadMb_;
};
