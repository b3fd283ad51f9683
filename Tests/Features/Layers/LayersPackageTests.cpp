// What the layers package contributes at start-up: the layers panel and Paste
// Into with its one menu place.
#include "Features/Layers/LayersPackage.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Testing/ProbeContexts.h"

#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

TEST(LayersPackage, TheLayersPanelIsOrdered300WithMinimumHeight240AndF7)
{
    FeatureRegistry registry;
    LayersPackage::registerIn(registry);
    const PanelDescriptor* layers = nullptr;
    for (const PanelDescriptor& panel : registry.panels())
        if (panel.id == "layers.panel") layers = &panel;
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->order, 300);
    EXPECT_EQ(layers->minHeight, 240);
    ASSERT_TRUE(layers->shortcut.has_value());
    EXPECT_EQ(*layers->shortcut, ShortcutKey(ShortcutKey::Special::function(7), 0));
    EXPECT_FALSE(layers->startsCollapsed);
}

TEST(LayersPackage, PasteIntoStandsOnceInPasteSpecialAndRecordsNothing)
{
    FeatureRegistry registry;
    LayersPackage::registerIn(registry);
    int places = 0;
    for (const MenuItemPlacement& placement : registry.placements()) {
        if (placement.commandID != "layers.pasteInto") continue;
        ++places;
        EXPECT_EQ(placement.section.rawValue, "edit/pasteSpecial#main");
        EXPECT_EQ(placement.order, 30);
    }
    EXPECT_EQ(places, 1);
    const CommandDescriptor* command = registry.command("layers.pasteInto");
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(bool(command->replay));
}

TEST(LayersPackage, PasteIntoNeedsADocumentNoBlockingJobASelectionAndAnImage)
{
    auto registry = std::make_shared<FeatureRegistry>();
    LayersPackage::registerIn(*registry);
    Pasteboard& board = AutomationEnvironment::pasteboard();
    auto data = std::make_unique<QMimeData>();
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    data->setImageData(image);
    board.setMimeData(std::move(data));

    MockCommandContext none(nullptr, registry);
    EXPECT_FALSE(registry->isEnabled("layers.pasteInto", none));

    DocumentState state = document({8, 8}, {pixelLayer("a")});
    state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    auto session = makeSession(state);
    MockCommandContext context(session.get(), registry);
    EXPECT_TRUE(registry->isEnabled("layers.pasteInto", context));

    std::function<Task<int>(DocumentState, JobReporter)> work = [](DocumentState, JobReporter) -> Task<int> {
        co_return 1;
    };
    std::function<Task<void>(int, DocumentState&, EditContext&)> commit = [](int, DocumentState&,
                                                                             EditContext&) -> Task<void> { co_return; };
    auto handle = session->runJob<int>(CoreStrings::r("test.job", "Job"), JobKind::blocking, work, commit);
    EXPECT_FALSE(registry->isEnabled("layers.pasteInto", context)) << "while a blocking job runs";
    ASSERT_EQ(runCatching(handle->waitUntilFinished()), nullptr);
    EXPECT_TRUE(registry->isEnabled("layers.pasteInto", context));
    board.clear();
    EXPECT_FALSE(registry->isEnabled("layers.pasteInto", context));
}
