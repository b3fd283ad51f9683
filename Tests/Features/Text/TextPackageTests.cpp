// Registration of the text package and its string table.
#include "Features/Text/Handlers/ShapeLayerHandler.h"
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/TextPackage.h"
#include "Features/Text/TextStrings.h"

#include "Core/Extensibility/LayerViewModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Localized.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::text;

TEST(TextPackage, RegistersBothContentHandlers)
{
    core::FeatureRegistry registry;
    TextPackage::registerIn(registry);
    EXPECT_EQ(registry.contentHandler("text.layer"), TextLayerHandler::shared());
    EXPECT_EQ(registry.contentHandler("text.shape"), ShapeLayerHandler::shared());
    EXPECT_NE(dynamic_cast<const TextLayerHandler*>(registry.contentHandler("text.layer").get()), nullptr);
    EXPECT_NE(dynamic_cast<const ShapeLayerHandler*>(registry.contentHandler("text.shape").get()), nullptr);

    core::FeatureRegistry second;
    TextPackage::registerIn(second);
    EXPECT_NE(second.contentHandler("text.layer"), nullptr);
    // Without launch switches no probe starts; with them each starts once per
    // process, however often the package registers.
    EXPECT_EQ(TextProbes::startIfRequested(), 0);
    const QStringList switches{"tavrin", "-QVTextToolProbe", "-QVTextOptionsProbe"};
    EXPECT_EQ(TextProbes::startIfRequested(switches), 2);
    EXPECT_EQ(TextProbes::startIfRequested(switches), 0);
}

TEST(TextPackage, StringTableIsReadAndMissingKeysFallBack)
{
    EXPECT_EQ(core::localized("Text", "text.package.name", "not from the table"), "Text");
    EXPECT_EQ(TextPackage::displayName().resolved(), "Text");
    EXPECT_EQ(TextStrings::r("text.tool.line", "Line").resolved(), "Line");
    EXPECT_EQ(TextStrings::s("text.a11y.missingFont", "x", {"Face"}), "Font “Face” is missing");
}

TEST(TextPackage, InspectorsMatchOnlyTheirOwnContentLayers)
{
    core::FeatureRegistry registry;
    TextPackage::registerIn(registry);
    const auto chosen = [&registry](const core::LayerNode& node) -> std::string {
        core::LayerViewModel layer(node.id);
        layer.refresh(node, nullptr, nullptr, false, {}, {}, {});
        const core::InspectorDescriptor* inspector = registry.inspector(layer);
        return inspector ? inspector->id : "";
    };
    const core::OpaqueContent text("text.layer", 1, "{}"), shape("text.shape", 1, "{}");
    EXPECT_EQ(chosen(core::LayerNode(core::LayerID::make(), "t", core::LayerKind::content(text))), "text.inspector");
    EXPECT_EQ(chosen(core::LayerNode(core::LayerID::make(), "s", core::LayerKind::content(shape))),
              "text.shapeInspector");
    EXPECT_EQ(chosen(core::LayerNode(core::LayerID::make(), "a", core::LayerKind::adjustment(text))), "");
    EXPECT_EQ(chosen(core::LayerNode(core::LayerID::make(), "p", core::LayerKind::pixel())), "");
}
