/*
 * Builds each page of the site as one HTML string from the records and site URL the caller passes,
 * and hands the body to HtmlPage for the frame. Titles, image tags and the link box come from
 * shared helpers.
 */
#include "SitePages.h"

#include <cstdio>
#include <ctime>

#include "Html.h"
#include "Thumbnail.h"

#ifndef QUORBEL_VERSION
#error "QUORBEL_VERSION is set by the build"
#endif

namespace {

// A picture uploaded without a file name is titled by its identifier: id "aB3x9" gives "Picture
// aB3x9".
std::string PictureTitle(const PictureRecord& picture)
{
    return picture.displayName.empty() ? "Picture " + picture.id : picture.displayName;
}

// The three kinds an upload can name get a description; any other kind is shown as it was sent and
// is escaped where it is used.
std::string KindDescription(const std::string& kind)
{
    if (kind == "DTOP")
        return "full-screen grab";
    if (kind == "AREA")
        return "screen-area grab";
    if (kind == "PIC")
        return "picture added from a file";
    return kind;
}

// gmtime_r fills the parts in UTC, so the shown time does not depend on the server's time zone;
// the text has the form "YYYY-MM-DD HH:MM UTC".
std::string UtcTime(std::int64_t secondsSinceEpoch)
{
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// Binary units: 512 gives "512 bytes", 2048 gives "2 KB", 3145728 gives "3.0 MB". The branch is
// chosen before rounding, so 1048575 bytes shows as "1024 KB".
std::string ByteSize(std::int64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    else if (bytes < std::int64_t{1024} * 1024)
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
    return text;
}

// The width and height attributes give the image its box before it loads; the source and alt text
// are escaped, the sizes are plain numbers.
std::string ImageTag(const std::string& source, PictureSize size, const std::string& alt)
{
    return "<img src=\"" + HtmlEscape(source) + "\" width=\"" + std::to_string(size.width) + "\" height=\"" +
           std::to_string(size.height) + "\" alt=\"" + HtmlEscape(alt) + "\">";
}

// The size comes from ThumbnailSize applied to the picture's own width and height, not from the
// thumbnail file, so the tag can be written before the thumbnail exists.
std::string ThumbnailTag(const PictureRecord& picture)
{
    return ImageTag("/t/" + picture.id + ".jpg", ThumbnailSize({picture.width, picture.height}), PictureTitle(picture));
}

std::string LinkBox(const std::string& link)
{
    return "<p class=\"link\"><label for=\"link\">Link to this picture</label>"
           "<input id=\"link\" type=\"text\" readonly value=\"" +
           HtmlEscape(link) + "\"></p>\n";
}

// Carries picture and network as i and s, the same address and parameter names that SharePage's
// form submits.
std::string ShareRedirectPath(const PictureRecord& picture, std::string_view code)
{
    return "/api/share.php?i=" + picture.id + "&s=" + std::string(code);
}

} // namespace

// No slash is added between the site URL and "/m", which is why --site-url loses its trailing
// slashes.
std::string PictureLink(const std::string& siteUrl, const std::string& id) { return siteUrl + "/m" + id; }

std::string GalleryPage(const std::vector<PictureRecord>& pictures, GalleryPosition position)
{
    std::string html = "<h1>Newest pictures</h1>\n";
    // An empty gallery still gets its list and pager, preceded by a pointer to the download page.
    if (pictures.empty())
        html += "<p>No pictures yet. <a href=\"/download.php\">Get Quorbel</a> and share the first one.</p>\n";
    html += "<ul class=\"gallery\">\n";
    for (const PictureRecord& picture : pictures) {
        html += "<li><a href=\"/l" + picture.id + "\">" + ThumbnailTag(picture) + "<span>" +
                HtmlEscape(PictureTitle(picture)) + "</span></a></li>\n";
    }
    html += "</ul>\n<nav class=\"pager\">";
    // Pages run from 1 to pageCount: on page 1 of 3 only an "Older" link to /?page=2 appears, and
    // the last page has only "Newer".
    if (position.page > 1)
        html += "<a rel=\"prev\" href=\"/?page=" + std::to_string(position.page - 1) + "\">Newer</a>";
    html += "<span>Page " + std::to_string(position.page) + " of " + std::to_string(position.pageCount) + "</span>";
    if (position.page < position.pageCount)
        html += "<a rel=\"next\" href=\"/?page=" + std::to_string(position.page + 1) + "\">Older</a>";
    html += "</nav>";
    return HtmlPage("Newest pictures", html);
}

std::string PicturePage(const PictureRecord& picture, const std::string& siteUrl)
{
    const std::string title = PictureTitle(picture);
    // The full picture is shown at its stored size and links to its own file; the style sheet's
    // max-width scales it down to the page.
    std::string html = "<h1>" + HtmlEscape(title) + "</h1>\n<figure class=\"picture\"><a href=\"/i/" + picture.id +
                       ".jpg\">" + ImageTag("/i/" + picture.id + ".jpg", {picture.width, picture.height}, title) +
                       "</a></figure>\n";
    html += LinkBox(PictureLink(siteUrl, picture.id));
    html += "<section class=\"share\"><h2>Share</h2><ul class=\"networks\">";
    // Every network in the table gets a link, gone ones included; each goes through the share
    // redirect path, not to the network directly.
    for (const ShareNetwork& network : ShareNetworks()) {
        html += "<li><a href=\"" + HtmlEscape(ShareRedirectPath(picture, network.code)) + "\">" +
                HtmlEscape(network.name) + "</a></li>";
    }
    // The last entry leads to the share form, where a message can be added.
    html += "<li><a href=\"/share.php?p=" + picture.id + "\">With a message</a></li></ul></section>\n";
    html += "<dl class=\"facts\"><dt>Size</dt><dd>" + std::to_string(picture.width) + " &times; " +
            std::to_string(picture.height) + " pixels, " + ByteSize(picture.size) + "</dd><dt>Uploaded</dt><dd>" +
            UtcTime(picture.createdAt) + "</dd>";
    // The "Made as" row is left out when the upload named no kind.
    if (!picture.kind.empty())
        html += "<dt>Made as</dt><dd>" + HtmlEscape(KindDescription(picture.kind)) + "</dd>";
    html += "</dl>";
    return HtmlPage(title, html);
}

std::string SharePage(const PictureRecord& picture, const std::string& siteUrl)
{
    const std::string title = PictureTitle(picture);
    std::string html = "<h1>Share " + HtmlEscape(title) + "</h1>\n<p class=\"thumbnail\"><a href=\"/l" + picture.id +
                       "\">" + ThumbnailTag(picture) + "</a></p>\n";
    html += LinkBox(PictureLink(siteUrl, picture.id));
    // A GET form: each network's submit button sends its code as s, so the button pressed picks
    // the network, while the hidden i and the textarea t carry the picture and the message.
    html += "<form class=\"share\" action=\"/api/share.php\" method=\"get\">"
            "<input type=\"hidden\" name=\"i\" value=\"" +
            picture.id +
            "\"><label for=\"message\">Message (optional)</label>"
            "<textarea id=\"message\" name=\"t\" rows=\"3\"></textarea><p class=\"buttons\">";
    for (const ShareNetwork& network : ShareNetworks()) {
        html += "<button type=\"submit\" name=\"s\" value=\"" + HtmlEscape(network.code) + "\">Share on " +
                HtmlEscape(network.name) + "</button>";
    }
    html += "</p></form>";
    return HtmlPage("Share " + title, html);
}

std::string CopyLinkPage(const ShareNetwork& network, const PictureRecord& picture, const std::string& siteUrl)
{
    // Escaped once and used twice in the body; the page title gets the plain name.
    const std::string name = HtmlEscape(network.name);
    std::string html = "<h1>" + name + " is gone</h1>\n<p>" + name +
                       " no longer takes shared links. Copy the picture's link and share it wherever you like.</p>\n";
    html += LinkBox(PictureLink(siteUrl, picture.id));
    html += "<p><a href=\"/l" + picture.id + "\">Back to the picture</a></p>";
    return HtmlPage("Share on " + std::string(network.name), html);
}

std::string DownloadPage()
{
    // QUORBEL_VERSION is spliced between two string literals at compile time, so the build must
    // define it as a quoted string.
    const std::string html =
        "<h1>Get Quorbel</h1>\n<p>The newest version of Quorbel is " QUORBEL_VERSION
        ". It grabs your screen or an area of it, or takes a JPEG you pick, puts it on this service in one "
        "click and helps you share the link.</p>\n<h2>Build it from source</h2>\n<ol>"
        "<li>Get the newest source code of Quorbel (its Git repository) on a Debian-based system.</li>"
        "<li>From the top folder of the source run <code>scripts/run</code>. It installs the Debian packages "
        "that are missing, builds Quorbel and this picture service, starts the service on 127.0.0.1:8080 "
        "and then Quorbel.</li>"
        "<li>To check the build, run <code>scripts/test</code>.</li></ol>\n"
        "<p>Quorbel keeps its settings and upload history in <code>~/.local/share/quorbel/</code>.</p>";
    return HtmlPage("Get Quorbel", html);
}

std::string ApiPage(const std::string& siteUrl, std::uint64_t maxUploadMb)
{
    // The site URL with the upload path appended; escaped because the site URL comes from the
    // command line.
    const std::string endpoint = HtmlEscape(siteUrl + "/quorbel-api.php");
    std::string html =
        "<h1>Upload API</h1>\n<p>Pictures are uploaded with one HTTP POST of <code>multipart/form-data</code> "
        "to <code>" +
        endpoint +
        "</code>, with two parts:</p>\n<dl class=\"api\">"
        "<dt><code>XML</code></dt><dd>the command message (a form field)</dd>"
        "<dt><code>image</code></dt><dd>the picture: a JPEG file of at most " +
        std::to_string(maxUploadMb) +
        " MB, content type <code>image/jpeg</code>. Its file name is not used.</dd></dl>\n"
        "<h2>Command message</h2>\n<p>Tagged text read by a plain search for each tag, without an XML parser:</p>\n"
        "<pre>&lt;comm-xml&gt;&lt;CMD&gt;1001&lt;/CMD&gt;&lt;ID&gt;100&lt;/ID&gt;"
        "&lt;FILENAME&gt;beach.jpg&lt;/FILENAME&gt;&lt;ITYPE&gt;PIC&lt;/ITYPE&gt;"
        "&lt;PATHANDFILE&gt;/home/me/beach.jpg&lt;/PATHANDFILE&gt;&lt;/comm-xml&gt;</pre>\n"
        "<dl class=\"api\"><dt><code>CMD</code></dt><dd><code>1001</code>: upload a picture; the only command</dd>"
        "<dt><code>ID</code></dt><dd>the client's version number</dd>"
        "<dt><code>FILENAME</code></dt><dd>the picture's file name, shown on its page</dd>"
        "<dt><code>ITYPE</code></dt><dd>how the picture was made: <code>DTOP</code> full-screen grab, "
        "<code>AREA</code> screen-area grab, <code>PIC</code> picture added from a file</dd>"
        "<dt><code>PATHANDFILE</code></dt><dd>the client's own path of the file; not used</dd></dl>\n"
        "<h2>Reply</h2>\n<p>Status 200 with</p>\n"
        "<pre>&lt;comm-xml&gt;&lt;CMD&gt;1001&lt;/CMD&gt;&lt;RES&gt;1&lt;/RES&gt;&lt;IMAGEID&gt;aB3x9&lt;/IMAGEID&gt;"
        "&lt;/comm-xml&gt;</pre>\n<dl class=\"api\">"
        "<dt><code>RES</code> 1</dt><dd>stored; <code>IMAGEID</code> is the picture's five-character identifier "
        "(letters and digits). Its page is <code>" +
        HtmlEscape(siteUrl) +
        "/l</code> followed by the identifier.</dd>"
        "<dt><code>RES</code> 9</dt><dd>this client is outdated and nothing was stored; the newest one is on "
        "<a href=\"/download.php\">the download page</a></dd></dl>\n"
        "<p>A request that cannot be stored (a part missing, not a JPEG, too large, another command, a "
        "malformed body) is answered with a 4xx status and a short text containing the word "
        "<code>error</code>; nothing is stored.</p>";
    return HtmlPage("Upload API", html);
}

// Both title and message are escaped here, so callers pass plain text.
std::string ErrorPage(std::string_view title, std::string_view message)
{
    return HtmlPage(title, "<h1>" + HtmlEscape(title) + "</h1>\n<p>" + HtmlEscape(message) +
                               "</p>\n<p><a href=\"/\">To the newest pictures</a></p>");
}

std::string_view SiteStyleSheet()
{
    // The raw string literal has static storage, so the returned view stays valid for the whole
    // run.
    return R"css(body { margin: 0; font-family: system-ui, sans-serif; color: #1d2330; background: #f4f5f8; }
header { display: flex; align-items: center; gap: 2em; padding: 0.8em 1.5em; background: #1d2330; }
header a { color: #fff; text-decoration: none; }
header .brand { font-weight: bold; font-size: 1.3em; }
nav a { margin-right: 1.2em; }
main { max-width: 1100px; margin: 0 auto; padding: 1em 1.5em 2em; }
footer { text-align: center; color: #6a7080; padding: 1em; }
img { max-width: 100%; height: auto; }
.gallery { list-style: none; padding: 0; display: grid; gap: 1em;
           grid-template-columns: repeat(auto-fill, minmax(336px, 1fr)); }
.gallery a { display: block; padding: 0.5em; background: #fff; border-radius: 6px;
             color: inherit; text-decoration: none; }
.gallery img { display: block; margin: 0 auto; }
.gallery span { display: block; margin-top: 0.4em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.pager { display: flex; gap: 1.5em; justify-content: center; }
.picture { margin: 0 0 1em; }
.link input { width: 100%; max-width: 40em; font-size: 1em; padding: 0.3em; }
.link label { display: block; margin-bottom: 0.3em; }
.networks { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.8em; }
.facts dt { font-weight: bold; }
.share textarea { display: block; width: 100%; max-width: 40em; }
.buttons { display: flex; flex-wrap: wrap; gap: 0.5em; }
pre { white-space: pre-wrap; word-break: break-all; background: #fff; padding: 0.6em; }
)css";
}
