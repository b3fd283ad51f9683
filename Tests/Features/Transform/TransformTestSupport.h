#pragma once
// A real document session for the transform tests: documents of solid
// squares, edits run through the session's own transactions, and a content
// handler whose layers can or cannot follow a matrix.
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformOps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavrin::transform::tests {

using namespace core;
using namespace core::tests;

/// A square of opaque blue; the payload {"x", "y"} places it, and content
/// typed "test.rigid" cannot follow any matrix.
class SquareContent : public LayerContentHandler {
public:
    explicit SquareContent(std::string type) : type_(std::move(type)) {}
    std::string typeID() const override { return type_; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "square"; }
    OpaqueContent migrate(const OpaqueContent& content) const override { return content; }
    Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo, EditContext&) const override
    {
        const Json j = Json::parse(content.payload);
        co_return colorGrid(PixelRect(j["x"].get<std::int64_t>(), j["y"].get<std::int64_t>(), 4, 4), {0, 0, 1, 1});
    }
    std::optional<OpaqueContent> transformed(const OpaqueContent& content, const AffineTransform& t) const override
    {
        if (type_ == "test.rigid") return std::nullopt;
        Json j = Json::parse(content.payload);
        j["x"] = j["x"].get<std::int64_t>() + std::int64_t(t.tx);
        j["y"] = j["y"].get<std::int64_t>() + std::int64_t(t.ty);
        return OpaqueContent(type_, 1, OpaqueContent::canonicalPayload(j));
    }
    std::string accessibilitySummary(const OpaqueContent&) const override { return "square"; }

private:
    std::string type_;
};

inline OpaqueContent squareContent(const std::string& type)
{
    return OpaqueContent(type, 1, R"({"x":0,"y":0})");
}

/// A registry with the two square handlers, "test.square" and "test.rigid".
inline std::shared_ptr<FeatureRegistry> squareRegistry()
{
    auto registry = std::make_shared<FeatureRegistry>();
    registry->registerContentHandler(std::make_shared<SquareContent>("test.square"));
    registry->registerContentHandler(std::make_shared<SquareContent>("test.rigid"));
    return registry;
}

/// A document session and the edits run on it.
struct SessionDocument {
    std::shared_ptr<DocumentSession> session;

    explicit SessionDocument(DocumentState state, std::shared_ptr<const FeatureRegistry> registry = squareRegistry())
        : session(makeSession(std::move(state), std::move(registry)))
    {
    }

    /// Runs one edit through the session; answers its failure, if any.
    std::exception_ptr edit(DocumentEditing::Body body)
    {
        return runCatching(session->perform(LocalizedString("Transform", "test.edit", "Test"), std::nullopt,
                                            HistoryKind::edit, std::move(body)));
    }

    const DocumentState& state() const { return session->state(); }
    std::size_t historyCount() const { return session->history().entries().size(); }
    const TileGrid& color(const LayerID& id) const { return *state().pixels.at(id).color; }
    const TileGrid& mask(const LayerID& id) const { return *state().pixels.at(id).mask; }
};

/// The message of a failure, empty for none.
inline std::string messageOf(const std::exception_ptr& error)
{
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

inline constexpr Float4 kRed{1, 0, 0, 1};
inline constexpr Float4 kClear{0, 0, 0, 0};

} // namespace tavrin::transform::tests
