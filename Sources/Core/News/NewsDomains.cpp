#include "Core/News/NewsDomains.h"

#include <QUrl>

#include <mutex>
#include <optional>

namespace tavrin::core::NewsDomains {

namespace {

/// The maker's sites from which news, update information and downloads may come.
const std::vector<std::string> makerHosts = {"tavrin.app", "tavrin.de", "tavrin.com",
                                             "tavrin.eu",  "tavrin.org", "tavrin.net"};

// Guards `overrideHosts`: a test may swap the list while other threads check addresses.
std::mutex overrideLock;
std::optional<std::vector<std::string>> overrideHosts;

} // namespace

std::vector<std::string> allowed()
{
    std::lock_guard lock(overrideLock);
    return overrideHosts ? *overrideHosts : makerHosts;
}

bool isAllowed(const QUrl& url)
{
    if (!url.isValid()) return false;
    if (url.scheme().toLower() != u"https") return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return false;
    // "https://user@host" and "https://:@host" both carry user information.
    if (!url.userInfo().isEmpty() || url.authority().contains(u'@')) return false;
    if (url.port() != -1) return false;
    const std::string host = url.host(QUrl::FullyEncoded).toLower().toStdString();
    if (host.empty()) return false;
    for (const std::string& candidate : allowed()) {
        if (host == candidate) return true;
        if (host.size() > candidate.size() + 1 && host.ends_with(candidate) &&
            host[host.size() - candidate.size() - 1] == '.')
            return true;
    }
    return false;
}

AllowedHostsOverride::AllowedHostsOverride(std::vector<std::string> hosts)
{
    std::lock_guard lock(overrideLock);
    hadPrevious_ = overrideHosts.has_value();
    if (hadPrevious_) previous_ = *overrideHosts;
    overrideHosts = std::move(hosts);
}

AllowedHostsOverride::~AllowedHostsOverride()
{
    std::lock_guard lock(overrideLock);
    if (hadPrevious_) overrideHosts = std::move(previous_);
    else overrideHosts.reset();
}

} // namespace tavrin::core::NewsDomains
