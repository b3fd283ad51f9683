#pragma once
// Parsing large JSON texts into records without a whole tree in between.
//
// Thread safety: free functions; use from any thread.
#include "Core/Support/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core::json {

/// One step into a JSON value: a member's key, or an element's position.
struct PathStep {
    std::string key;
    std::size_t index = 0;
    bool isIndex = false;
};
using Path = std::vector<PathStep>;

/// Chooses the containers whose elements parseStreaming hands over one by
/// one, and takes those elements.
class StreamConsumer {
public:
    virtual ~StreamConsumer() = default;
    /// Asked as each array or object opens (outside elements already handed
    /// over): whether its elements go to take() instead of into the tree.
    virtual bool streams(const Path& container, bool isArray) = 0;
    /// One whole element of a streamed container; `at` is its key or position.
    /// May throw; the parse then stops with that exception.
    virtual void take(const Path& container, const PathStep& at, Json&& element) = 0;
};

/// Parses text exactly as parse() does (same grammar, same errors, a repeated
/// key keeps its last value), except that the elements of the containers
/// `consumer` chooses are handed to it as each one ends and never kept: those
/// containers stay in the result, empty. A text of millions of small records
/// then costs the records, not a tree of them.
Json parseStreaming(std::string_view text, StreamConsumer& consumer);

} // namespace tavrin::core::json
