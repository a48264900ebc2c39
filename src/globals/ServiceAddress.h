#pragma once
#include <string>

// The picture service's two fixed addresses: the site base address, built into
// the program, and the upload endpoint under it. Only test code overrides them.
class ServiceAddress {
public:
    static const std::string& SiteBase();
    static std::string UploadEndpoint();
    // The host (and port, when the address names one) for captions such as "View on".
    static std::string HostName();

    static void OverrideSiteBase(const std::string& siteBase);
};
