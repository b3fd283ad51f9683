// A document with text and shape layers as the program stores it: each
// layer's pixels come from its content handler (a face that is not installed
// is drawn with its substitute and logged), and the package reads back with
// the same content. TAVRIN_TEXT_SAMPLE_DOCUMENT=<path> keeps the document
// there, for opening it in the program.
#include "Features/Text/Handlers/ShapeLayerHandler.h"
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/DocumentPackage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::LayerNode sampleContentLayer(core::DocumentState& state, const std::string& name,
                                   const core::OpaqueContent& payload, const core::LayerContentHandler& handler)
{
    core::LayerNode node(core::LayerID::make(), name, core::LayerKind::content(payload));
    core::tests::RecordingContext ctx(state);
    core::TileGrid pixels = core::runSync(handler.rasterize(payload, state.canvas, *ctx));
    state.insert(node, core::LayerPixels{std::move(pixels), std::nullopt}, core::LayerTreePosition::top());
    return node;
}

} // namespace

TEST(TextSampleDocument, TextAndShapeLayersAreStoredWithTheirPixels)
{
    const core::PixelRect all{0, 0, 800, 500};
    core::LayerNode background = core::tests::pixelLayer("Background");
    core::DocumentState state =
        core::tests::document({800, 500}, {background}, {core::tests::colorGrid(all, {1, 1, 1, 1})});

    ShapeLayerModel shape;
    shape.kind = ShapeLayerModel::Kind::rectangle;
    shape.width = 300;
    shape.height = 160;
    shape.cornerRadius = 24;
    shape.fill = core::RGBAColor{0.15f, 0.45f, 0.9f, 1};
    shape.stroke = core::RGBAColor{0, 0, 0, 1};
    shape.strokeWidth = 6;
    shape.transform = ContentMatrix::translation({440, 60});
    sampleContentLayer(state, "Rectangle", content(shape), *ShapeLayerHandler::shared());

    TextLayerModel text;
    text.text = "Tavrin text layer";
    text.size = 56;
    text.color = {0.8f, 0.1f, 0.1f, 1};
    text.transform = ContentMatrix::translation({40, 300});
    sampleContentLayer(state, "Text", content(text), *TextLayerHandler::shared());

    TextLayerModel missing = text;
    missing.text = "Missing face, substitute drawn";
    missing.size = 32;
    missing.color = {0, 0, 0, 1};
    missing.font = {"NotInstalled-Regular", "Not Installed", "Regular"};
    missing.transform = ContentMatrix::translation({40, 420});
    sampleContentLayer(state, "Missing face", content(missing), *TextLayerHandler::shared());

    QTemporaryDir folder;
    const char* kept = std::getenv("TAVRIN_TEXT_SAMPLE_DOCUMENT");
    const std::filesystem::path path =
        kept ? std::filesystem::path(kept) : std::filesystem::path(folder.path().toStdString()) / "Text.tavdoc";
    core::TavdocFormat::write(state, path);
    const core::DocumentState read = core::TavdocFormat::read(path);
    int contentLayers = 0;
    for (const core::LayerNode& node : read.allNodes()) {
        if (node.kind.kind() != core::LayerKind::Case::content) continue;
        ++contentLayers;
        ASSERT_TRUE(read.pixels.contains(node.id));
        EXPECT_TRUE(read.pixels.at(node.id).color);
    }
    EXPECT_EQ(contentLayers, 3);
}
