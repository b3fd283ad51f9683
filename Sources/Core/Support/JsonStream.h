#pragma once
// Parsing large JSON texts into records without a whole tree in between.
//
// Thread safety: free functions; use from any thread.
#include "Core/Support/Json.h"

#include <functional>
#include <map>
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

/// What a reader expects of a JSON value: the members it reads of an object
/// and what it expects of each, and what it expects of an array's elements.
/// Shapes refer to one another (a layer holds layers), so they are built once,
/// wired by pointer, and live as long as the program.
/// Thread safety: immutable once built; share freely.
class Shape {
public:
    /// A value read whole, whatever it holds.
    static const Shape* whole();
    /// A scalar: an object or array in its place keeps nothing (its reader
    /// refuses it for its type alone).
    Shape() = default;
    /// Reads the member `key` as `shape`.
    Shape& member(const std::string& key, const Shape* shape);
    /// Reads every member, whatever its key, as `shape` (a map).
    Shape& anyMember(const Shape* shape);
    /// Reads every element as `shape` (a list).
    Shape& elements(const Shape* shape);

    /// What the member `key` is read as; null when nobody reads it.
    const Shape* memberShape(const std::string& key) const;
    /// What an element is read as; null when nobody reads it.
    const Shape* elementShape() const;

private:
    bool whole_ = false;
    std::map<std::string, const Shape*, std::less<>> members_;
    const Shape* anyMember_ = nullptr;
    const Shape* elements_ = nullptr;
};

/// No nesting limit beyond the parser's own.
inline constexpr std::size_t unlimitedDepth = std::size_t(-1);

/// Parses text exactly as parse() does (same grammar, same errors, a repeated
/// key keeps its last value), except that the elements of the containers
/// `consumer` chooses are handed to it as each one ends and never kept: those
/// containers stay in the result, empty. A text of millions of small records
/// then costs the records, not a tree of them.
/// Members and elements that `expected` says nobody reads are skipped as they
/// are parsed, never built (objects and arrays keep their type, so a reader
/// still sees a container where it expects a scalar). Objects and arrays
/// nested more than `maxDepth` deep (the outermost counts 1) are refused with
/// DecodingError as soon as the parse reaches that depth, skipped ones too.
Json parseStreaming(std::string_view text, StreamConsumer& consumer, const Shape* expected = Shape::whole(),
                    std::size_t maxDepth = unlimitedDepth);

} // namespace tavrin::core::json
