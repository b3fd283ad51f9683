// Capturing layers for transfer between documents, the store that keeps them
// while a drag or the clipboard names them, the item other programs read as
// images, and the rules of inserting a transfer.
#include "Core/IO/LayerTransfer.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/CoreErrors.h"

#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using namespace tavrin::core;

namespace {

RGBABuffer solid(const PixelRect& rect, const Float4& value)
{
    return {rect, std::vector<Float4>(std::size_t(rect.width * rect.height), value)};
}

TileGrid colour(const PixelRect& rect, const Float4& value)
{
    return TileGrid(TileFormat::rgba16Float).writing(solid(rect, value));
}

TileGrid maskOf(const PixelRect& rect, float value, float fill = 0)
{
    return TileGrid::mask(fill).writing(MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), value)});
}

LayerNode pixelLayer(std::string name) { return LayerNode(LayerID::make(), std::move(name), LayerKind::pixel()); }

DocumentState documentWith(PixelSize size, const std::vector<std::pair<LayerNode, LayerPixels>>& layers)
{
    std::vector<LayerNode> nodes;
    std::unordered_map<LayerID, LayerPixels> pixels;
    for (const auto& [node, p] : layers) {
        nodes.push_back(node);
        pixels[node.id] = p;
    }
    return DocumentState(CanvasInfo(size, ColorProfile::sRGB(), 72), nodes, pixels);
}

Selection selectionOf(const PixelRect& rect, float value = 1) { return Selection(maskOf(rect, value), rect); }

std::string errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(LayerTransfer, CaptureFindsTheContentBounds)
{
    const LayerNode empty = pixelLayer("Empty");
    const LayerNode painted = pixelLayer("Painted");
    const LayerNode past = pixelLayer("Past the edge");
    DocumentState state = documentWith(
        {200, 100}, {{empty, LayerPixels::emptyColor()},
                     {painted, {colour({100, 10, 30, 20}, {1, 0, 0, 1}), std::nullopt}},
                     {past, {colour({180, -10, 50, 30}, {0, 1, 0, 1}), std::nullopt}}});
    const DocumentID source = DocumentID::make();

    const LayerTransfer whole = LayerTransfer::make(state, empty.id, source, "Holiday", std::nullopt, false);
    EXPECT_EQ(whole.contentBounds, (PixelRect{0, 0, 200, 100}));
    EXPECT_EQ(whole.sourceDocument, source);
    EXPECT_EQ(whole.sourceName, "Holiday");
    EXPECT_EQ(whole.token.size(), 36u);
    EXPECT_EQ(QString::fromStdString(whole.token).toUpper().toStdString(), whole.token);

    const LayerTransfer content = LayerTransfer::make(state, painted.id, std::nullopt, "Holiday", std::nullopt, false);
    EXPECT_EQ(content.contentBounds, (PixelRect{100, 10, 30, 20}));
    EXPECT_NE(content.token, whole.token);
    // Capturing shares the grid rather than copying it.
    EXPECT_TRUE(content.pixels.color->tiles().sharesStorage(state.pixels.at(painted.id).color->tiles()));

    EXPECT_EQ(LayerTransfer::make(state, past.id, std::nullopt, "", std::nullopt, false).contentBounds,
              (PixelRect{180, 0, 20, 20}));

    const LayerTransfer grabbed = content.grabbed({130, 40});
    EXPECT_EQ(grabbed.grabOffset->x, 30);
    EXPECT_EQ(grabbed.grabOffset->y, 30);
    EXPECT_EQ(grabbed.token, content.token);

    EXPECT_EQ(errorOf([&] { LayerTransfer::make(state, LayerID::make(), std::nullopt, "", std::nullopt, false); }),
              "The layer no longer exists.");
}

TEST(LayerTransfer, SelectionNarrowsPixelLayersOnly)
{
    const LayerNode painted = pixelLayer("Painted");
    LayerNode a = pixelLayer("A"), b = pixelLayer("B");
    const LayerNode group(LayerID::make(), "Group", LayerKind::group({a, b}, true));
    DocumentState state = documentWith({200, 100}, {{painted, {colour({100, 10, 30, 20}, {1, 0, 0, 1}), std::nullopt}},
                                                    {group, LayerPixels{}}});
    state.pixels[a.id] = {colour({0, 0, 10, 10}, {0, 0, 1, 1}), std::nullopt};

    state.selection = selectionOf({110, 0, 100, 15});
    const LayerTransfer cut = LayerTransfer::make(state, painted.id, std::nullopt, "", std::nullopt, true);
    EXPECT_EQ(cut.contentBounds, (PixelRect{110, 10, 20, 5}));
    EXPECT_TRUE(cut.selection);
    EXPECT_FALSE(LayerTransfer::make(state, painted.id, std::nullopt, "", std::nullopt, false).selection);

    state.selection = selectionOf({0, 50, 20, 20});
    EXPECT_EQ(errorOf([&] { LayerTransfer::make(state, painted.id, std::nullopt, "", std::nullopt, true); }),
              "The selection is empty.");

    // A group ignores the selection and carries every child, with or without pixels.
    const LayerTransfer whole = LayerTransfer::make(state, group.id, std::nullopt, "", std::nullopt, true);
    EXPECT_FALSE(whole.selection);
    EXPECT_EQ(whole.contentBounds, (PixelRect{0, 0, 10, 10}));
    ASSERT_EQ(whole.childPixels.size(), 2u);
    EXPECT_TRUE(whole.childPixels.at(a.id).color);
    EXPECT_FALSE(whole.childPixels.at(b.id).color);
    EXPECT_FALSE(whole.childPixels.at(b.id).mask);

    const ImportedDocument imported = whole.imported();
    ASSERT_EQ(imported.layers.size(), 1u);
    EXPECT_EQ(imported.layers[0].node.id, group.id);
    EXPECT_EQ(imported.childPixels.size(), 2u);
    EXPECT_TRUE(imported.warnings.empty());
}

TEST(LayerTransfer, EstimatedBytesSaturate)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        PixelRect bounds;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, 40000},
        {{0, 0, 0, 50}, 0},
        {{0, 0, 50, -1}, 0},
        {{0, 0, max / 2, 4}, max / 2},                                  // the pixel count overflows
        {{0, 0, std::int64_t(1) << 30, std::int64_t(1) << 30}, (max / 16) * 8},  // capped before ×8
    };
    for (const Case& c : cases) {
        LayerTransfer transfer;
        transfer.contentBounds = c.bounds;
        EXPECT_EQ(transfer.estimatedBytes(), c.expected) << c.bounds.width << "×" << c.bounds.height;
    }
}

TEST(LayerTransfer, StoreKeepsTransfersUntilTheyEnd)
{
    const LayerNode painted = pixelLayer("Painted");
    const DocumentState state =
        documentWith({20, 20}, {{painted, {colour({0, 0, 4, 4}, {1, 0, 0, 1}), std::nullopt}}});
    LayerTransferStore store;
    const LayerTransfer first = LayerTransfer::make(state, painted.id, std::nullopt, "A", std::nullopt, false);
    const LayerTransfer second = LayerTransfer::make(state, painted.id, std::nullopt, "A", std::nullopt, false);
    EXPECT_EQ(store.begin(first), first.token);
    store.begin(second);
    EXPECT_EQ(store.count(), 2u);
    ASSERT_TRUE(store.transfer(first.token));

    std::unique_ptr<QMimeData> item = LayerTransferPasteboard::item(first);
    EXPECT_TRUE(LayerTransferPasteboard::hasProvider(first.token));
    ASSERT_TRUE(LayerTransferPasteboard::transfer(item.get(), store));
    EXPECT_EQ(LayerTransferPasteboard::transfer(item.get(), store)->token, first.token);

    store.end(first.token);
    EXPECT_FALSE(store.transfer(first.token));
    EXPECT_FALSE(LayerTransferPasteboard::transfer(item.get(), store));
    EXPECT_FALSE(LayerTransferPasteboard::hasProvider(first.token));
    // With its provider gone the item offers no image any more.
    EXPECT_FALSE(item->hasFormat("image/png"));
    EXPECT_TRUE(item->data("image/png").isEmpty());

    std::unique_ptr<QMimeData> other = LayerTransferPasteboard::item(second);
    store.endAll();
    EXPECT_EQ(store.count(), 0u);
    EXPECT_FALSE(LayerTransferPasteboard::hasProvider(second.token));

    // An item that the clipboard lets go releases its provider.
    std::unique_ptr<QMimeData> third = LayerTransferPasteboard::item(first);
    EXPECT_TRUE(LayerTransferPasteboard::hasProvider(first.token));
    third.reset();
    EXPECT_FALSE(LayerTransferPasteboard::hasProvider(first.token));
}

TEST(LayerTransfer, TokenIsReadFromTextOrValidUTF8Only)
{
    EXPECT_FALSE(LayerTransferPasteboard::token(nullptr));
    QMimeData none;
    none.setText("hello");
    EXPECT_FALSE(LayerTransferPasteboard::token(&none));
    QMimeData utf8;
    utf8.setData(layerTransferType, QByteArray("AB12-ÄÖ"));
    EXPECT_EQ(LayerTransferPasteboard::token(&utf8), "AB12-ÄÖ");
    QMimeData broken;
    broken.setData(layerTransferType, QByteArray("\xff\xfe\x80", 3));
    EXPECT_FALSE(LayerTransferPasteboard::token(&broken));
}

TEST(LayerTransfer, OtherProgramsGetTheLayerAsPNGAndTIFF)
{
    LayerNode masked = pixelLayer("Masked");
    const PixelRect rect{10, 10, 4, 2};
    const TileGrid pixels = colour(rect, {0.5f, 0, 0, 0.5f});
    // The mask hides the right half of the layer.
    const TileGrid mask = maskOf({10, 10, 2, 2}, 1).writing(MaskBuffer{{12, 10, 2, 2}, std::vector<float>(4, 0)});
    const DocumentState state = documentWith({40, 40}, {{masked, {pixels, mask}}});
    LayerTransfer transfer = LayerTransfer::make(state, masked.id, std::nullopt, "", std::nullopt, false);

    struct Case {
        std::optional<LayerMaskInfo> info;
        int rightAlpha;
    };
    LayerMaskInfo disabled;
    disabled.isEnabled = false;
    for (const Case& c : {Case{std::nullopt, 0}, Case{LayerMaskInfo{}, 0}, Case{disabled, 128}}) {
        transfer.node.mask = c.info;
        const std::optional<QImage> image = LayerTransferProvider::image(transfer);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(4, 2));
        EXPECT_EQ(image->pixelColor(0, 0).alpha(), 128);
        EXPECT_EQ(image->pixelColor(0, 0).red(), 255);
        EXPECT_EQ(image->pixelColor(3, 1).alpha(), c.rightAlpha);
    }

    transfer.node.mask = LayerMaskInfo{};
    std::unique_ptr<QMimeData> item = LayerTransferPasteboard::item(transfer);
    for (const char* type : {layerTransferType, pngType, tiffType}) EXPECT_TRUE(item->hasFormat(type)) << type;
    const QImage png = QImage::fromData(item->data(pngType), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixelColor(1, 1).alpha(), 128);
    EXPECT_EQ(png.pixelColor(3, 0).alpha(), 0);

    const QByteArray tiffBytes = item->data(tiffType);
    const std::span<const std::uint8_t> tiff(reinterpret_cast<const std::uint8_t*>(tiffBytes.constData()),
                                             std::size_t(tiffBytes.size()));
    const DecodedImage decoded = decodeImage(tiff);
    EXPECT_EQ(decoded.info.width, 4);
    EXPECT_EQ(decoded.info.height, 2);
    EXPECT_NEAR(decoded.pixels[0], 1.0f, 0.01f);   // straight red
    EXPECT_NEAR(decoded.pixels[3], 0.5f, 0.01f);   // half alpha
    EXPECT_NEAR(decoded.pixels[4 * 3 + 3], 0.0f, 0.01f);

    // A group has no image of its own to offer.
    transfer.pixels.color.reset();
    EXPECT_FALSE(LayerTransferProvider::image(transfer));
    LayerTransferStore::shared().end(transfer.token);
}

TEST(LayerTransferInsert, OriginCentresOrKeepsTheGrab)
{
    const CanvasInfo canvas({1000, 1000}, ColorProfile::sRGB(), 72);
    struct Case {
        std::int64_t width, height;
        std::optional<PointF> grab, drop;
        bool centered;
        std::pair<std::int64_t, std::int64_t> expected;
    };
    const Case cases[] = {
        {100, 50, std::nullopt, PointF{500, 500}, true, {450, 475}},
        {100, 50, PointF{30, 30}, std::nullopt, false, {450, 475}},   // a paste has no point
        {100, 50, PointF{30, 30}, PointF{500, 500}, false, {470, 470}},
        {100, 51, std::nullopt, PointF{500, 500}, false, {450, 475}},  // 474.5 rounds away from zero
        {101, 51, std::nullopt, PointF{0, 0}, false, {-51, -26}},      // −25.5 as well
    };
    for (const Case& c : cases) {
        LayerTransfer transfer;
        transfer.contentBounds = {7, 9, c.width, c.height};
        transfer.grabOffset = c.grab;
        EXPECT_EQ(LayerTransferInsert::origin(transfer, c.drop, c.centered, canvas), c.expected)
            << c.width << "×" << c.height;
    }
}

TEST(LayerTransferInsert, LockedVisibleFrameUnderThePointerBlocks)
{
    const auto frameNode = [](std::string name, PixelRect rect, LayerLocks locks, bool visible = true,
                              std::int64_t version = 1) {
        FrameContent frame;
        frame.rect = rect;
        OpaqueContent payload = frame.content();
        payload.version = version;
        LayerNode node(LayerID::make(), std::move(name), LayerKind::content(payload));
        node.locks = locks;
        node.isVisible = visible;
        return node;
    };
    using namespace LayerTransferInsert;
    const LayerNode lower = frameNode("Lower", {0, 0, 100, 100}, {});
    const LayerNode upperLocked = frameNode("Upper", {50, 50, 100, 100}, LayerLocks::pixels);
    DocumentState state = documentWith({300, 300}, {{lower, {}}, {upperLocked, {}}});
    EXPECT_EQ(target({60, 60}, state), DropTarget(Blocked{upperLocked.id}));
    EXPECT_EQ(target({10, 10}, state), DropTarget(NewLayer{}));
    EXPECT_EQ(target({150, 150}, state), DropTarget(NewLayer{}));  // the far edge is outside
    EXPECT_EQ(target({149.5, 149.5}, state), DropTarget(Blocked{upperLocked.id}));

    const LayerNode lowerLocked = frameNode("Lower", {0, 0, 100, 100}, LayerLocks::all);
    const LayerNode upper = frameNode("Upper", {50, 50, 100, 100}, LayerLocks::transparency);
    state = documentWith({300, 300}, {{lowerLocked, {}}, {upper, {}}});
    EXPECT_EQ(target({60, 60}, state), DropTarget(NewLayer{}));
    EXPECT_EQ(target({10, 10}, state), DropTarget(Blocked{lowerLocked.id}));

    // Hidden frames, frames in hidden groups and newer payloads do not block.
    const LayerNode hidden = frameNode("Hidden", {0, 0, 100, 100}, LayerLocks::all, false);
    const LayerNode inside = frameNode("Inside", {0, 0, 100, 100}, LayerLocks::all);
    LayerNode group(LayerID::make(), "Group", LayerKind::group({inside}, true));
    group.isVisible = false;
    const LayerNode newer = frameNode("Newer", {0, 0, 100, 100}, LayerLocks::all, true, 2);
    state = documentWith({300, 300}, {{hidden, {}}, {group, {}}, {newer, {}}});
    EXPECT_EQ(target({10, 10}, state), DropTarget(NewLayer{}));

    // Decisions are hashable, so callers can keep them in sets.
    const std::unordered_set<DropTarget> seen{DropTarget(NewLayer{}), DropTarget(Blocked{lower.id}),
                                              DropTarget(NewLayer{})};
    EXPECT_EQ(seen.size(), 2u);
}

TEST(LayerTransferInsert, TitlesAndAnnouncementsCarryTheNotesInOrder)
{
    LayerTransfer transfer;
    transfer.sourceName = "Beach";
    transfer.node = pixelLayer("Sky");
    transfer.contentBounds = {0, 0, 100, 50};
    transfer.canvas = CanvasInfo({10, 10}, ColorProfile::sRGB(), 300);
    const CanvasInfo target({10, 10}, ColorProfile::displayP3(), 72);

    const std::string title = LayerTransferInsert::historyTitle(transfer, target).resolved();
    EXPECT_EQ(title, "Layer inserted from Beach (converted from " + ColorProfile::sRGB().displayName() +
                         ", 300 dpi → 72 dpi)");
    EXPECT_EQ(LayerTransferInsert::announcement(transfer, target),
              "Layer Sky inserted from Beach, 100 by 50 pixels Pixel size kept, 72 dpi instead of 300 dpi.");

    transfer.canvas = CanvasInfo({10, 10}, ColorProfile::displayP3(), 71.6);
    EXPECT_EQ(LayerTransferInsert::historyTitle(transfer, target).resolved(), "Layer inserted from Beach");
    EXPECT_EQ(LayerTransferInsert::announcement(transfer, target), "Layer Sky inserted from Beach, 100 by 50 pixels");
    transfer.canvas.dpi = 144;
    EXPECT_EQ(LayerTransferInsert::historyTitle(transfer, target).resolved(),
              "Layer inserted from Beach (144 dpi → 72 dpi)");

    EXPECT_EQ(LayerTransferInsert::blockedMessage(), "The frame under the pointer is locked – nothing was inserted.");
    EXPECT_EQ(LayerTransferInsert::goneMessage(), "This drag is no longer available – nothing was inserted.");
}

TEST(LayerTransferInsert, MultiplyKeepsOnlyTheRegionWeighed)
{
    const TileGrid grid = colour({0, 0, 8, 8}, {0.8f, 0.4f, 0.2f, 0.8f});
    const TileGrid weights = maskOf({0, 0, 4, 8}, 0.5f, 1);
    const TileGrid product = LayerTransferInsert::multiply(grid, weights, {2, 2, 4, 4});
    const Float4 weighed = product.pixel(2, 2);
    EXPECT_NEAR(weighed[0], 0.4f, 1e-3f);
    EXPECT_NEAR(weighed[3], 0.4f, 1e-3f);
    EXPECT_NEAR(product.pixel(5, 5)[3], 0.8f, 1e-3f);  // weight 1 from the mask's fill
    EXPECT_EQ(product.pixel(1, 1)[3], 0.0f);           // outside the region
    EXPECT_EQ(product.pixel(6, 6)[3], 0.0f);

    const TileGrid maskProduct = LayerTransferInsert::multiply(maskOf({0, 0, 8, 8}, 0.5f), weights, {0, 0, 8, 8});
    EXPECT_EQ(maskProduct.format(), TileFormat::r16Float);
    EXPECT_NEAR(maskProduct.value(1, 1), 0.25f, 1e-3f);
    EXPECT_NEAR(maskProduct.value(6, 1), 0.5f, 1e-3f);
    // An empty region changes nothing.
    EXPECT_TRUE(LayerTransferInsert::multiply(grid, weights, {0, 0, 0, 5}).tiles().sharesStorage(grid.tiles()));
}
