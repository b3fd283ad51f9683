#include "Core/Testing/ProbeContexts.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/PixelExport.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
namespace Kit = tavrin::core::TestSupport;

namespace {

int probeCommandRuns = 0;

Task<void> countProbeRun(CommandContext& context)
{
    ++probeCommandRuns;
    context.announce("ran");
    co_return;
}

std::shared_ptr<FeatureRegistry> probeRegistry()
{
    auto registry = std::make_shared<FeatureRegistry>();
    CommandDescriptor command("probe.count", LocalizedString("Core", "probe.count", "Count"));
    command.perform = countProbeRun;
    registry->registerCommand(std::move(command));
    return registry;
}

} // namespace

TEST(MockDocumentOpening, AFailingNewDocumentRecordsNothingAndTheNextOneSucceeds)
{
    MockDocumentOpening opening;
    const CanvasInfo canvas(PixelSize{4, 3}, ColorProfile::sRGB(), 72);
    opening.failNewDocument = std::make_exception_ptr(EditError::busy());
    EXPECT_THROW(runSync(opening.newDocument(canvas, std::nullopt, "Nein")), EditError);
    EXPECT_TRUE(opening.created.empty());
    EXPECT_TRUE(opening.sessions.empty());

    opening.failNewDocument = nullptr;
    const auto plain = runSync(opening.newDocument(canvas, std::nullopt, std::nullopt));
    EXPECT_EQ(plain->displayName(), "");
    ASSERT_EQ(plain->state().layers.size(), 1u);
    EXPECT_EQ(plain->state().layers[0].name, "Background");
    EXPECT_EQ(plain->state().activeLayerID, plain->state().layers[0].id);
    EXPECT_TRUE(plain->state().pixels.at(plain->state().layers[0].id).color->tiles().empty());

    const auto filled = runSync(opening.newDocument(canvas, RGBAColor{0, 1, 0, 0.5f}, "Grün"));
    EXPECT_EQ(filled->displayName(), "Grün");
    const auto& grid = *filled->state().pixels.at(filled->state().layers[0].id).color;
    for (const Float4& p : Kit::pixels(grid, PixelRect(0, 0, 4, 3))) EXPECT_EQ(p, (Float4{0, 0.5f, 0, 0.5f}));
    EXPECT_EQ(opening.created.size(), 2u);
    EXPECT_EQ(opening.sessions.size(), 2u);
    EXPECT_NE(plain->registry(), filled->registry());

    runSync(opening.open({"/a.png", "/b.png"}));
    EXPECT_EQ(opening.opened, (std::vector<std::filesystem::path>{"/a.png", "/b.png"}));
    EXPECT_EQ(opening.sessions.size(), 2u);
}

TEST(MockCommandContext, RecordsWhatItCannotShowAndRunsRegistryCommands)
{
    MockCommandContext context(nullptr, probeRegistry());
    EXPECT_EQ(context.history(), nullptr);
    EXPECT_NE(context.editorContext(), context.editorContext());
    const auto handle = context.presentPanel("layers", LocalizedString(), ViewRequest());
    EXPECT_FALSE(handle->isClosed());
    handle->close();
    context.openSettings(std::nullopt);
    context.showHUD(LocalizedString("Core", "k", "Hallo"));
    EXPECT_EQ(context.presentedPanels, std::vector<std::string>{"layers"});
    EXPECT_EQ(context.openedSettings, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(context.hudMessages, std::vector<std::string>{"Hallo"});
    EXPECT_EQ(context.colors().foreground(), (RGBAColor{0, 0, 0, 1}));

    probeCommandRuns = 0;
    runSync(context.perform("probe.count"));
    runSync(context.perform("probe.unknown"));
    EXPECT_EQ(probeCommandRuns, 1);
    EXPECT_EQ(context.announcements, std::vector<std::string>{"ran"});

    const auto session = Kit::document(PixelSize{2, 2}, {{"Eins", std::nullopt}});
    context.setDocument(session.get());
    EXPECT_NE(context.history(), nullptr);
}

TEST(MockToolContext, RecordsPerformedCommandsEvenUnknownOnesAndAnnouncesThroughItsCommandContext)
{
    const auto session = Kit::document(PixelSize{2, 2}, {{"Eins", std::nullopt}}, probeRegistry());
    MockToolContext context(session);
    EXPECT_FALSE(context.isTornDown());
    runSync(context.perform("probe.nothing"));
    EXPECT_EQ(context.performedCommands, std::vector<std::string>{"probe.nothing"});

    context.announce("hallo");
    EXPECT_TRUE(context.hudMessages.empty());
    EXPECT_EQ(context.commandContext().announcements, std::vector<std::string>{"hallo"});
    EXPECT_EQ(context.commandContext().document(), session.get());

    context.popTemporaryTool();
    EXPECT_TRUE(context.temporaryTools.empty());
    context.showCanvasAccessory(ViewRequest("a"), RectF());
    context.showCanvasAccessory(ViewRequest("b"), RectF());
    context.showCanvasAccessory(ViewRequest("a"), RectF());
    context.removeCanvasAccessory("a");
    context.removeCanvasAccessory("never");
    ASSERT_EQ(context.accessories.size(), 1u);
    EXPECT_EQ(context.accessories[0].viewID, "b");
    EXPECT_EQ(context.documentPoint(PointF{3, 4}), (PointF{3, 4}));
}

TEST(MockEditorContext, PicksAndHistogramsWithoutAWindow)
{
    MockEditorContext empty(nullptr, std::nullopt);
    EXPECT_FALSE(runSync(empty.histogram(CompositeSource::visible())));
    EXPECT_FALSE(runSync(empty.pickColorFromCanvas(CompositeSource::visible())));
    EXPECT_EQ(empty.pickSources.size(), 1u);

    const auto session = Kit::document(PixelSize{4, 4}, {{"Rot", RGBAColor{1, 0, 0, 1}}});
    MockEditorContext context(session.get(), RGBAColor{1, 1, 0, 1});
    EXPECT_EQ(runSync(context.pickColorFromCanvas()), (RGBAColor{1, 1, 0, 1}));
    EXPECT_TRUE(runSync(context.histogram(CompositeSource::visible())));
}
