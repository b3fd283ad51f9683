#pragma once
// What the news loader offers others: the session every request to the
// maker's web site goes through unless its caller brings one.
//
// Thread safety: `makeSession` may be called on any thread with an event
// loop; the session belongs to that thread.
#include <memory>
#include <string_view>

namespace tavrin::core {

class NewsSession;

class NewsLoader {
public:
    /// The "User-Agent" of every request.
    static constexpr std::string_view userAgent = "Tavrin";

    /// A new session: no HTTP cache, no cookies, no headers of its own, 5 s
    /// wait for the next data, 20 s for a whole request, and redirects
    /// followed only to an allowed address on the host the request started on.
    static std::unique_ptr<NewsSession> makeSession();
};

} // namespace tavrin::core
