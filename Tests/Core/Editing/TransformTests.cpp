#include "Core/Editing/EditContext.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrin::core {
namespace {

using namespace tests;
using nlohmann::json;

/// A square of colour at a stored position; the payload is {"x", "y", "canRender", "refuses"}.
class SquareHandler : public LayerContentHandler {
public:
    std::string typeID() const override { return "test.square"; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "square"; }
    OpaqueContent migrate(const OpaqueContent& content) const override { return content; }
    Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo, EditContext&) const override
    {
        const Json j = json::parse(content.payload);
        ++rasterized;
        co_return colorGrid(PixelRect(j["x"].get<std::int64_t>(), j["y"].get<std::int64_t>(), 4, 4), {0, 0, 1, 1});
    }
    std::optional<OpaqueContent> transformed(const OpaqueContent& content, const AffineTransform& t) const override
    {
        Json j = json::parse(content.payload);
        if (j["refuses"].get<bool>()) return std::nullopt;
        j["x"] = j["x"].get<std::int64_t>() + std::int64_t(t.tx);
        j["y"] = j["y"].get<std::int64_t>() + std::int64_t(t.ty);
        return OpaqueContent(typeID(), 1, OpaqueContent::canonicalPayload(j));
    }
    std::string accessibilitySummary(const OpaqueContent&) const override { return "square"; }
    bool canRender(const OpaqueContent& content) const override
    {
        return json::parse(content.payload)["canRender"].get<bool>();
    }

    mutable int rasterized = 0;
};

OpaqueContent square(std::string type, bool canRender, bool refuses)
{
    Json j = Json::object();
    j["x"] = 0;
    j["y"] = 0;
    j["canRender"] = canRender;
    j["refuses"] = refuses;
    return OpaqueContent(std::move(type), 1, OpaqueContent::canonicalPayload(j));
}

struct ContentDoc {
    std::shared_ptr<SquareHandler> handler = std::make_shared<SquareHandler>();
    LayerNode layer;
    DocumentState state;
    explicit ContentDoc(OpaqueContent payload)
        : layer(LayerID::make(), "shape", LayerKind::content(std::move(payload))),
          state(document({64, 64}, {layer}, {colorGrid(PixelRect(0, 0, 4, 4), {1, 0, 0, 1})}))
    {
    }
    EditContext::HandlerMap handlers() const { return {{"test.square", handler}}; }
    LayerNode node() const { return *state.node(layer.id); }
    const TileGrid& color() const { return *state.pixels.at(layer.id).color; }
};

const AffineTransform kMove = AffineTransform::translation(8, 0);

TEST(TransformNode_Content, HandlerThatRendersDrawsTheNewPayload)
{
    ContentDoc doc(square("test.square", true, false));
    RecordingContext ctx(doc.state, {}, doc.handlers());
    runSync(ctx->transformNode(doc.layer, kMove, Interpolation::bicubic, false, doc.state));
    EXPECT_EQ(doc.handler->rasterized, 1);
    expectPixel(doc.color().pixel(8, 0), {0, 0, 1, 1});
    EXPECT_EQ(json::parse(doc.node().kind.payload()->payload)["x"].get<int>(), 8);
}

TEST(TransformNode_Content, PayloadThatCannotRenderMovesTheCachedPixels)
{
    ContentDoc doc(square("test.square", false, false));
    RecordingContext ctx(doc.state, {}, doc.handlers());
    runSync(ctx->transformNode(doc.layer, kMove, Interpolation::bicubic, false, doc.state));
    EXPECT_EQ(doc.handler->rasterized, 0);
    expectPixel(doc.color().pixel(8, 0), {1, 0, 0, 1});
    EXPECT_EQ(doc.node().kind.kind(), LayerKind::Case::content);
    EXPECT_EQ(json::parse(doc.node().kind.payload()->payload)["x"].get<int>(), 8);
}

TEST(TransformNode_Content, WithoutRasterizingUnknownOrRefusedContentFails)
{
    ContentDoc unknown(square("test.unknown", true, false));
    RecordingContext ctx(unknown.state, {}, unknown.handlers());
    try {
        runSync(ctx->transformNode(unknown.layer, kMove, Interpolation::bicubic, false, unknown.state));
        ADD_FAILURE();
    } catch (const ContentError& e) {
        EXPECT_EQ(e, ContentError::missingHandler("test.unknown"));
    }
    ContentDoc refused(square("test.square", true, true));
    RecordingContext ctx2(refused.state, {}, refused.handlers());
    try {
        runSync(ctx2->transformLayer(refused.layer.id, kMove, refused.state));
        ADD_FAILURE();
    } catch (const ContentError& e) {
        EXPECT_EQ(e, ContentError::needsRasterize());
    }
}

TEST(TransformNode_Content, RasterizingUnknownStaysContentRefusedBecomesPixels)
{
    ContentDoc unknown(square("test.unknown", true, false));
    RecordingContext ctx(unknown.state, {}, unknown.handlers());
    runSync(ctx->transformNode(unknown.layer, kMove, Interpolation::bicubic, true, unknown.state));
    EXPECT_EQ(unknown.node().kind.kind(), LayerKind::Case::content);
    expectPixel(unknown.color().pixel(8, 0), {1, 0, 0, 1});

    ContentDoc refused(square("test.square", true, true));
    RecordingContext ctx2(refused.state, {}, refused.handlers());
    runSync(ctx2->translateAll(8, 0, refused.state));
    EXPECT_EQ(refused.node().kind.kind(), LayerKind::Case::pixel);
    expectPixel(refused.color().pixel(8, 0), {1, 0, 0, 1});
}

TEST(TransformNode_Group, ChildrenMoveEvenWhenLockedAndAnEmptyGroupMovesOnlyItsMask)
{
    LayerNode child = pixelLayer();
    child.locks = LayerLocks::all;
    LayerNode group(LayerID::make(), "g", LayerKind::group({child}, true));
    LayerNode empty(LayerID::make(), "empty", LayerKind::group({}, true));
    empty.mask = LayerMaskInfo{};
    DocumentState doc = document({64, 64}, {group, empty});
    doc.pixels[child.id] = LayerPixels{colorGrid(PixelRect(0, 0, 2, 2), {1, 1, 1, 1}), std::nullopt};
    doc.pixels[empty.id] = LayerPixels{std::nullopt, maskGrid(PixelRect(0, 0, 2, 2), 1)};
    RecordingContext ctx(doc);
    runSync(ctx->transformLayer(group.id, AffineTransform::translation(0, 3), doc));
    EXPECT_EQ(doc.pixels.at(child.id).color->tightBounds(), PixelRect(0, 3, 2, 2));
    runSync(ctx->transformLayer(empty.id, AffineTransform::translation(0, 3), doc));
    EXPECT_EQ(doc.pixels.at(empty.id).mask->tightBounds(), PixelRect(0, 3, 2, 2));
    EXPECT_FALSE(doc.pixels.at(empty.id).color);
}

} // namespace
} // namespace tavrin::core
