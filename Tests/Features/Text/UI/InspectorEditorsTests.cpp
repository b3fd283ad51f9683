// The editors an inspector view keeps: reused for the same document object
// and layer, replaced (the old burst committed) for another, the naming rule
// of text layers, error messages over the canvas, and the layer decoders.
#include "Features/Text/UI/InspectorEditors.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Testing/ProbeContexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::HistoryMemoryPool& inspectorEditorsPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

bool inspectorEditorsSpinUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

TextLayerModel inspectorEditorsText(const std::string& text)
{
    TextLayerModel m;
    m.text = text;
    m.size = 20;
    m.transform = ContentMatrix(1, 0, 0, 1, 10, 30);
    return m;
}

std::shared_ptr<core::DocumentSession> inspectorEditorsDocument(std::vector<core::LayerNode> layers)
{
    core::LayerPixelMap pixels;
    for (const auto& n : layers) pixels[n.id] = core::LayerPixels::emptyColor();
    core::DocumentState state(core::CanvasInfo(core::PixelSize{200, 100}, {}, 72), layers, pixels);
    return core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Inspect", &inspectorEditorsPool());
}

auto inspectorEditorsDecode = [](const core::LayerNode& n) { return TextLayerStatus::model(&n); };

} // namespace

TEST(InspectorEditors, HolderKeepsEditorsPerDocumentObjectAndLayerAndFlushesTheOld)
{
    core::LayerNode a(core::LayerID::make(), "A", core::LayerKind::content(content(inspectorEditorsText("A"))));
    core::LayerNode b(core::LayerID::make(), "B", core::LayerKind::content(content(inspectorEditorsText("B"))));
    const auto document = inspectorEditorsDocument({a, b});
    const auto twin = inspectorEditorsDocument({a, b}); // equal layer ids, another document
    auto context = std::make_shared<core::MockCommandContext>(document.get(), std::make_shared<core::FeatureRegistry>());
    InspectorEditorsHolder holder;
    const auto first = holder.editors(document, a.id, context);
    EXPECT_EQ(holder.editors(document, a.id, context), first);
    EXPECT_NE(holder.editors(twin, a.id, context), first);
    const auto onA = holder.editors(document, a.id, context);

    // A colour change on A still waiting for its quiet is committed when B is shown.
    onA->text->change(inspectorEditorsDecode, false, [](TextLayerModel& m) { m.color = core::RGBAColor(1, 0, 0, 1); });
    const auto onB = holder.editors(document, b.id, context);
    EXPECT_NE(onB, onA);
    ASSERT_TRUE(inspectorEditorsSpinUntil([&] { return document->history().entries().size() == 2u; }, 500));
    EXPECT_EQ(TextLayerStatus::model(document->state().findNode(a.id))->color, core::RGBAColor(1, 0, 0, 1));
}

TEST(InspectorEditors, TextChangesRenameOnlyAutomaticallyNamedLayers)
{
    core::LayerNode automatic(core::LayerID::make(), "Old", core::LayerKind::content(content(inspectorEditorsText("Old"))));
    core::LayerNode named(core::LayerID::make(), "Mine", core::LayerKind::content(content(inspectorEditorsText("Old"))));
    const auto document = inspectorEditorsDocument({automatic, named});
    for (const core::LayerNode* node : {&automatic, &named}) {
        InspectorEditors editors(document, node->id, {});
        editors.text->change(inspectorEditorsDecode, true, [](TextLayerModel& m) { m.text = "New"; });
        core::runSync(editors.flush());
    }
    EXPECT_EQ(document->state().findNode(automatic.id)->name, "New");
    EXPECT_EQ(document->state().findNode(named.id)->name, "Mine");
    EXPECT_EQ(document->history().entries().back().title, "Change Text Style");
}

TEST(InspectorEditors, ErrorsShowOverTheCanvasWhileThePanelExists)
{
    core::LayerNode locked(core::LayerID::make(), "L", core::LayerKind::content(content(inspectorEditorsText("L"))));
    locked.locks = core::LayerLocks(2);
    const auto document = inspectorEditorsDocument({locked});
    auto context = std::make_shared<core::MockCommandContext>(document.get(), std::make_shared<core::FeatureRegistry>());
    InspectorEditorsHolder holder;
    const auto editors = holder.editors(document, locked.id, context);
    editors->text->change(inspectorEditorsDecode, true, [](TextLayerModel& m) { m.size = 30; });
    EXPECT_EQ(context->hudMessages, std::vector<std::string>{"The layer is locked."});
    context.reset();
    editors->shape->change([](const core::LayerNode& n) { return ShapeLayerStatus::model(&n); }, true,
                           [](ShapeLayerModel& m) { m.width = 3; });
}

TEST(InspectorEditors, DecodersAnswerOnlyForTheirOwnReadableContent)
{
    ShapeLayerModel shape;
    shape.width = 10;
    shape.height = 5;
    const core::LayerNode textNode(core::LayerID::make(), "t", core::LayerKind::content(content(inspectorEditorsText("x"))));
    const core::LayerNode shapeNode(core::LayerID::make(), "s", core::LayerKind::content(content(shape)));
    const core::LayerNode pixelNode(core::LayerID::make(), "p", core::LayerKind::pixel());
    core::OpaqueContent newer = content(inspectorEditorsText("x"));
    newer.version = 2;
    const core::LayerNode newerNode(core::LayerID::make(), "n", core::LayerKind::content(newer));
    const core::LayerNode brokenNode(core::LayerID::make(), "b",
                                     core::LayerKind::content(core::OpaqueContent("text.layer", 1, "{")));
    struct Case {
        const char* name;
        const core::LayerNode* node;
        bool text;
        bool shape;
    };
    for (const Case& c : std::vector<Case>{{"text", &textNode, true, false},
                                           {"shape", &shapeNode, false, true},
                                           {"pixel", &pixelNode, false, false},
                                           {"none", nullptr, false, false},
                                           {"newer version", &newerNode, false, false},
                                           {"unreadable", &brokenNode, false, false}}) {
        EXPECT_EQ(TextLayerStatus::model(c.node).has_value(), c.text) << c.name;
        EXPECT_EQ(ShapeLayerStatus::model(c.node).has_value(), c.shape) << c.name;
    }
}
