/*
 * Keeps the site base address in one function-local string, set from the build's QUORBEL_SITE_URL
 * on first use and replaced by OverrideSiteBase for every later call; the other addresses are
 * derived from it on each call.
 */
#include "globals/ServiceAddress.h"

#ifndef QUORBEL_SITE_URL
#error "QUORBEL_SITE_URL is set by the build"
#endif

namespace {
std::string& Current()
{
    static std::string siteBase = QUORBEL_SITE_URL;
    return siteBase;
}
} // namespace

const std::string& ServiceAddress::SiteBase() { return Current(); }

std::string ServiceAddress::UploadEndpoint() { return Current() + "/quorbel-api.php"; }

std::string ServiceAddress::HostName()
{
    const std::string& site = Current();
    const auto scheme = site.find("://");
    const auto start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = site.find('/', start);
    return site.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void ServiceAddress::OverrideSiteBase(const std::string& siteBase) { Current() = siteBase; }
