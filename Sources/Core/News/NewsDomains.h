#pragma once
// The one rule for every address that the program fetches from or opens for
// the maker's web site: HTTPS only, no user, password or port, and a host that
// is one of the maker's hosts or lies below one of them.
//
// Thread safety: any thread. The host list may be replaced for tests
// (AllowedHostsOverride); that swap sits behind a lock.
#include <string>
#include <vector>

class QUrl;

namespace tavrin::core::NewsDomains {

/// The maker's hosts, lower case, in their fixed order.
std::vector<std::string> allowed();

/// True only for an "https" address (any letter case) without user, password
/// or port whose lower-cased host equals an allowed host or ends with "."
/// followed by one. Pure: no network access.
bool isAllowed(const QUrl& url);

/// Replaces the allowed hosts for as long as it lives, so tests can use host
/// names of their own (reserved ".test" names that never reach the network).
class AllowedHostsOverride {
public:
    explicit AllowedHostsOverride(std::vector<std::string> hosts);
    ~AllowedHostsOverride();
    AllowedHostsOverride(const AllowedHostsOverride&) = delete;
    AllowedHostsOverride& operator=(const AllowedHostsOverride&) = delete;

private:
    std::vector<std::string> previous_;
    bool hadPrevious_ = false;
};

} // namespace tavrin::core::NewsDomains
