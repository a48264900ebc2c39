/*
 * Turns a decoded page request into an HTTP reply for the site. Handle compares the path with
 * fixed addresses and with identifier-shaped addresses, then passes it to one private method per
 * kind of page; each looks the picture up in the store and builds its HTML with the page
 * functions, or answers with the 404 error page. Picture files carry an entity tag and a long
 * cache life, so repeat fetches can end in 304.
 */
#include "SiteRouter.h"

#include <charconv>
#include <optional>

#include "ImageId.h"
#include "ShareNetworks.h"
#include "SitePages.h"

namespace {

constexpr const char* HtmlType = "text/html; charset=utf-8";

HttpReply Page(std::string html, int status = 200) { return {status, HtmlType, std::move(html), {}}; }

HttpReply NotFound()
{
    return Page(ErrorPage("Not found", "There is no page at this address. The picture may never have existed."), 404);
}

// The identifier in a path such as "/i/<id>.jpg", when the path has exactly that form.
std::optional<std::string> IdInPath(std::string_view path, std::string_view prefix, std::string_view suffix)
{
    // The length test comes first, so an identifier part that is too short or too long never
    // reaches IsImageId: "/i/Ab3x9.jpg" passes, "/i/Ab3x9x.jpg" does not.
    if (path.size() != prefix.size() + ImageIdLength + suffix.size() || !path.starts_with(prefix) ||
        !path.ends_with(suffix))
        return std::nullopt;
    const std::string_view id = path.substr(prefix.size(), ImageIdLength);
    if (!IsImageId(id))
        return std::nullopt;
    return std::string(id);
}

std::optional<std::string> QueryValue(const PageRequest& request, const std::string& name)
{
    // The query is a multimap, so when a name repeats, find returns one of its values and the rest
    // are ignored.
    const auto found = request.query.find(name);
    if (found == request.query.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> PositiveNumber(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Fails on text that is not wholly a decimal number ("2x", " 2"), on values beyond 64 bits and
    // on anything below 1, so "page=0" and "page=-3" both end as a 404.
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// A picture never changes once stored, so its identifier is its version.
std::string EntityTag(const std::string& id, bool thumbnail) { return "\"" + id + (thumbnail ? "-t\"" : "\""); }

} // namespace

SiteRouter::SiteRouter(PictureStore& store, std::string siteUrl, std::uint64_t maxUploadMb)
    : store_(store), siteUrl_(std::move(siteUrl)), maxUploadMb_(maxUploadMb)
{
}

HttpReply SiteRouter::Handle(const PageRequest& request)
{
    const std::string& path = request.path;
    if (path == "/")
        return Gallery(request);
    if (const auto id = IdInPath(path, "/l", ""))
        return PictureView(*id);
    if (const auto id = IdInPath(path, "/m", ""))
        return PictureView(*id);
    if (const auto id = IdInPath(path, "/i/", ".jpg"))
        return PictureFile(*id, request, false);
    if (const auto id = IdInPath(path, "/t/", ".jpg"))
        return PictureFile(*id, request, true);
    if (path == "/share.php")
        return ShareView(request);
    if (path == "/api/share.php")
        return ShareRedirect(request);
    if (path == "/download.php")
        return Page(DownloadPage());
    if (path == "/api.php")
        return Page(ApiPage(siteUrl_, maxUploadMb_));
    if (path == "/static/site.css")
        return {200,
                "text/css; charset=utf-8",
                std::string(SiteStyleSheet()),
                {{"Cache-Control", "public, max-age=86400"}}};
    return NotFound();
}

HttpReply SiteRouter::Gallery(const PageRequest& request)
{
    GalleryPosition position;
    if (const auto page = QueryValue(request, "page")) {
        const auto number = PositiveNumber(*page);
        if (!number)
            return NotFound();
        position.page = *number;
    }
    const std::int64_t count = store_.Count();
    // Rounds the page count up and never below 1: 50 pictures give (50 + 23) / 24 = 3 pages, and
    // an empty store still has page 1, shown empty.
    position.pageCount = std::max<std::int64_t>(1, (count + GalleryPageSize - 1) / GalleryPageSize);
    // Checked before the offset is computed, so a huge page number never reaches (page - 1) * 24;
    // page 3 of 3 reads from offset 48.
    if (position.page > position.pageCount)
        return NotFound();
    return Page(GalleryPage(store_.Newest((position.page - 1) * GalleryPageSize, GalleryPageSize), position));
}

HttpReply SiteRouter::PictureView(const std::string& id)
{
    const auto picture = store_.Find(id);
    return picture ? Page(PicturePage(*picture, siteUrl_)) : NotFound();
}

HttpReply SiteRouter::ShareView(const PageRequest& request)
{
    const auto id = QueryValue(request, "p");
    // The identifier is checked before the lookup; a missing p, a malformed one and an unknown
    // picture all give 404.
    const auto picture = id && IsImageId(*id) ? store_.Find(*id) : std::nullopt;
    return picture ? Page(SharePage(*picture, siteUrl_)) : NotFound();
}

// The target always comes from the fixed table; from the request only the
// identifier (checked, and only ever part of our own picture link) and the
// text (percent-encoded as a value) go into it.
HttpReply SiteRouter::ShareRedirect(const PageRequest& request)
{
    const ShareNetwork* network = FindShareNetwork(QueryValue(request, "s").value_or(""));
    if (!network)
        return Page(ErrorPage("Unknown network", "This share code names no network that the service knows."), 400);
    const auto id = QueryValue(request, "i");
    const auto picture = id && IsImageId(*id) ? store_.Find(*id) : std::nullopt;
    if (!picture)
        return NotFound();
    // A gone network gets an ordinary 200 page with the link to copy instead of a redirect.
    if (network->IsGone())
        return Page(CopyLinkPage(*network, *picture, siteUrl_));
    const std::string target =
        network->AddressFor(PictureLink(siteUrl_, picture->id), QueryValue(request, "t").value_or(""));
    const std::string name(network->name);
    // The body is a short HTML page for clients that do not follow the Location header.
    return {302, HtmlType, ErrorPage("On to " + name, "Continue to " + name + "."), {{"Location", target}}};
}

HttpReply SiteRouter::PictureFile(const std::string& id, const PageRequest& request, bool thumbnail)
{
    const std::string tag = EntityTag(id, thumbnail);
    std::vector<std::pair<std::string, std::string>> headers{{"ETag", tag},
                                                             {"Cache-Control", "public, max-age=31536000, immutable"}};
    // A 304 needs both the matching tag and a picture still on record; it carries the same ETag
    // and Cache-Control headers as a 200.
    if (request.ifNoneMatch == tag && store_.Find(id))
        return {304, "", "", std::move(headers)};
    auto bytes = thumbnail ? store_.ThumbnailBytes(id) : store_.PictureBytes(id);
    if (bytes)
        return {200, "image/jpeg", std::move(*bytes), std::move(headers)};
    // Only the thumbnail address falls back; a missing full picture is a 404.
    if (thumbnail)
        return StandInForThumbnail(id);
    return NotFound();
}

// Right after an upload its thumbnail is still being made: the picture itself
// takes its place (the page's image box scales it), and is not kept by the
// browser, which then fetches the thumbnail next time.
HttpReply SiteRouter::StandInForThumbnail(const std::string& id)
{
    auto picture = store_.PictureBytes(id);
    if (!picture)
        return NotFound();
    // This reply carries no ETag, so the browser never holds a thumbnail tag for the picture's
    // bytes, and a later 304 can only confirm the real thumbnail.
    return {200, "image/jpeg", std::move(*picture), {{"Cache-Control", "no-cache"}}};
}
