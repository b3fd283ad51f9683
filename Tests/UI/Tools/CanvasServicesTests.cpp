// What the canvas offers its tools and the window besides input: views kept
// over document rectangles, commands and announcements through the window's
// context, what assistive technology reads and may do, the colour space of
// the view, the display settings it follows and the memory it gives back.
#include "CanvasControllerSupport.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/DisplayRenderer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "../../Core/Extensibility/NullCommandContext.h"

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

namespace {

/// A window's context that writes down what it was asked to do.
struct RecordingContext : tests::NullCommandContext {
    explicit RecordingContext(core::FeatureRegistry& r) : registry_(r) {}
    core::FeatureRegistry& registry() override { return registry_; }
    void announce(const std::string& text) override { announced.push_back(text); }
    core::Task<void> perform(std::string commandID) override { co_await registry_.perform(std::move(commandID), *this); }
    std::vector<std::string> announced;
    core::FeatureRegistry& registry_;
};

core::CommandDescriptor command(const std::string& id, const char* title, std::function<bool(core::CommandContext&)> enabled,
                               std::function<void()> run)
{
    core::CommandDescriptor d;
    d.id = id;
    d.title = core::LocalizedString("UI", id, title);
    if (enabled) d.isEnabled = std::move(enabled);
    d.perform = [run = std::move(run)](core::CommandContext&) -> core::Task<void> {
        run();
        co_return;
    };
    return d;
}

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void commit(core::DocumentSession& session, const std::function<void(core::DocumentState&)>& change)
{
    core::DocumentState state = session.state();
    change(state);
    session.commitSynchronously(std::move(state), "Change", std::nullopt, core::HistoryKind::edit, nullptr);
}

} // namespace

TEST(CanvasAccessories, KeepTheirDocumentRectangleAndAreListedOnce)
{
    CanvasRig rig;
    core::ViewportModel& vp = rig.controller->viewport();
    vp.configure({800, 600}, 1, {400, 300});
    vp.setZoom(0.5, core::PointF{0, 0});
    vp.setOrigin({0, 0});
    rig.controller->showCanvasAccessory(core::ViewRequest("test.badge"), {0, 0, 20, 20});
    QWidget* first = rig.controller->accessory("test.badge");
    rig.controller->showCanvasAccessory(core::ViewRequest("test.badge"), {10, 10, 100, 50});
    QWidget* badge = rig.controller->accessory("test.badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge, first) << "showing again replaces the view";
    const QPoint canvasAt = rig.controller->canvasView()->pos();
    EXPECT_EQ(badge->geometry(), QRect(canvasAt + QPoint(5, 5), QSize(50, 25)));
    // Zooming and scrolling keep it over the same document pixels.
    vp.setZoom(1, core::PointF{0, 0});
    vp.setOrigin({30, 40});
    EXPECT_EQ(badge->geometry(), QRect(canvasAt + QPoint(40, 50), QSize(100, 50)));

    rig.controller->removeCanvasAccessory("never.shown");
    EXPECT_EQ(rig.controller->accessory("test.badge"), badge);
    rig.controller->removeCanvasAccessory("test.badge");
    EXPECT_EQ(rig.controller->accessory("test.badge"), nullptr);
}

TEST(CanvasCommands, RunThroughTheWindowsContextAndDoNothingWithoutIt)
{
    CanvasRig rig;
    int runs = 0;
    rig.registry.registerCommand(command("core.testCommand", "Test", {}, [&] { ++runs; }));
    core::runSync(rig.controller->perform("core.testCommand"));
    EXPECT_EQ(runs, 0) << "no window context yet";

    auto context = std::make_shared<RecordingContext>(rig.registry);
    rig.controller->commandContext = context;
    core::runSync(rig.controller->perform("core.testCommand"));
    EXPECT_EQ(runs, 1);
    rig.controller->announce("Brush");
    EXPECT_EQ(context->announced, (std::vector<std::string>{"Brush"}));

    context.reset();
    rig.controller->announce("Zoom");
    EXPECT_EQ(rig.controller->canvasView()->accessibleDescription(), QStringLiteral("Zoom"));
}

TEST(CanvasAccessibility, TheValueNamesLayerAndSelection)
{
    CanvasRig rig;
    EXPECT_EQ(rig.controller->accessibilityValue(), QStringLiteral("Active layer: Background. No selection"));
    commit(*rig.session, [](core::DocumentState& s) {
        s.selection = core::Selection(core::TileGrid::mask(1.0f),
                                      core::PixelRect{10, 20, 200, 100});
    });
    EXPECT_EQ(rig.controller->accessibilityValue(),
              QString::fromUtf8("Active layer: Background. Selection: 200 × 100 pixels at 10, 20"));
    // The outline is traced in the background; let it end before the test does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.controller->selectionPath().has_value(); }, 60000));
    commit(*rig.session, [](core::DocumentState& s) {
        s.selection.reset();
        s.activeLayerID.reset();
    });
    EXPECT_EQ(rig.controller->accessibilityValue(), QString::fromUtf8("Active layer: \u2013. No selection"));
}

TEST(CanvasAccessibility, ActionsOfferOnlyRegisteredEnabledCommandsInOrder)
{
    CanvasRig rig;
    bool fitEnabled = true;
    int actualRuns = 0;
    rig.registry.registerCommand(command("selection.deselect", "Deselect", [](core::CommandContext&) { return false; }, [] {}));
    rig.registry.registerCommand(command("core.actualPixels", "Actual Pixels", {}, [&] { ++actualRuns; }));
    rig.registry.registerCommand(
        command("core.fitOnScreen", "Fit on Screen", [&](core::CommandContext&) { return fitEnabled; }, [] {}));
    EXPECT_TRUE(rig.controller->accessibilityCustomActions().empty()) << "no window context";

    auto context = std::make_shared<RecordingContext>(rig.registry);
    rig.controller->commandContext = context;
    const auto actions = rig.controller->accessibilityCustomActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, QStringLiteral("Fit on Screen"));
    EXPECT_EQ(actions[1].title, QStringLiteral("Actual Pixels"));

    fitEnabled = false;
    EXPECT_FALSE(actions[0].run()) << "disabled between listing and use";
    EXPECT_TRUE(actions[1].run());
    settle();
    EXPECT_EQ(actualRuns, 1);

    // The same reaches assistive technology through the view.
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(rig.controller->canvasView());
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Graphic);
    EXPECT_EQ(a11y->text(QAccessible::Name), rig.controller->accessibilityLabel());
    EXPECT_EQ(a11y->text(QAccessible::Value), rig.controller->accessibilityValue());
    ASSERT_NE(a11y->actionInterface(), nullptr);
    EXPECT_TRUE(a11y->actionInterface()->actionNames().contains(QStringLiteral("Actual Pixels")));
    a11y->actionInterface()->doAction(QStringLiteral("Actual Pixels"));
    settle();
    EXPECT_EQ(actualRuns, 2);
}

TEST(CanvasDisplay, TheViewShowsTheDocumentInItsProfilesExtendedSpace)
{
    using Name = core::ColorSpace::Name;
    struct Case {
        core::ColorProfile profile;
        std::optional<Name> expected;
    };
    const auto adobe = core::ColorProfile::adobeRGB1998();
    ASSERT_TRUE(adobe);
    for (const Case& c : {Case{core::ColorProfile::sRGB(), Name::extendedSRGB},
                          Case{core::ColorProfile::displayP3(), Name::extendedDisplayP3},
                          Case{core::ColorProfile::icc({1, 2, 3}), Name::extendedSRGB},
                          Case{*adobe, std::nullopt}}) {
        const core::ColorSpace space = CanvasController::displayColorSpace(c.profile);
        ASSERT_TRUE(space);
        EXPECT_EQ(space.name(), c.expected) << c.profile.displayName();
    }

    CanvasRig rig;
    EXPECT_EQ(rig.controller->canvasView()->colorSpace.name(), Name::extendedSRGB);
    commit(*rig.session, [](core::DocumentState& s) { s.canvas.profile = core::ColorProfile::displayP3(); });
    EXPECT_EQ(rig.controller->canvasView()->colorSpace.name(), Name::extendedDisplayP3);
}

TEST(CanvasDisplay, FollowsOnlyTheSettingsItDrawsWith)
{
    CanvasRig rig;
    settle();
    auto counts = [&] {
        settle();
        return std::tuple{rig.controller->displaySettingsRefreshes(), rig.controller->drawRequestCount(),
                          rig.controller->renderer()->generation()};
    };
    auto [refreshes, draws, generation] = counts();

    rig.settings.set(core::CoreSettings::historySteps, std::int64_t(12));
    EXPECT_EQ(counts(), std::tuple(refreshes, draws, generation)) << "an unrelated setting";

    rig.settings.set(core::CoreSettings::guideColor, core::RGBAColor(1, 0, 0, 1));
    EXPECT_EQ(counts(), std::tuple(refreshes + 1, draws + 1, generation)) << "guide colour";

    rig.settings.set(core::CoreSettings::quickMaskOpacity, 0.3);
    EXPECT_EQ(counts(), std::tuple(refreshes + 2, draws + 2, generation)) << "quick mask off";

    commit(*rig.session, [](core::DocumentState& s) { s.isQuickMaskActive = true; });
    std::tie(refreshes, draws, generation) = counts();
    rig.settings.set(core::CoreSettings::quickMaskOpacity, 0.6);
    const auto [r, d, g] = counts();
    EXPECT_EQ(r, refreshes + 1);
    EXPECT_GT(g, generation) << "every tile is composited again under the new mask colour";

    rig.controller->tearDown();
    rig.settings.set(core::CoreSettings::guideColor, core::RGBAColor(0, 1, 0, 1));
    settle();
    EXPECT_EQ(rig.controller->displaySettingsRefreshes(), r);
}

TEST(CanvasDisplay, TheRenderersCacheCleanerLivesFromViewToTeardown)
{
    core::HistoryMemoryPool& pool = controllerTestPool();
    const std::size_t before = pool.cacheCleanerCount();
    {
        CanvasRig rig;
        EXPECT_EQ(pool.cacheCleanerCount(), before + 1);
        pool.runCacheCleaners();
        rig.controller->tearDown();
        EXPECT_EQ(pool.cacheCleanerCount(), before);
    }
    EXPECT_EQ(pool.cacheCleanerCount(), before);
}

TEST(CanvasDrops, FilesDataAndImagesReachTheWindowOnlyThroughItsCallbacks)
{
    CanvasRig rig;
    CanvasViewController* view = rig.controller->canvasView()->controller;
    ASSERT_NE(view, nullptr);
    std::vector<std::string> got;
    auto where = [](core::PointF p) { return " @" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); };
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a.png")};
    const QByteArray png("png bytes");
    QImage picture(3, 2, QImage::Format_RGB32);

    // Before the window sets them, drops land nowhere and image data is not taken as data.
    view->dropFiles(files, {1, 2});
    view->dropImage(picture, {1, 2});
    EXPECT_FALSE(view->acceptsImageData());

    rig.controller->onDropFiles = [&](const QList<QUrl>& f, core::PointF p) { got.push_back("files " + std::to_string(f.size()) + where(p)); };
    rig.controller->onDropImage = [&](const QImage& i, core::PointF p) { got.push_back("image " + std::to_string(i.width()) + where(p)); };
    rig.controller->onDropImageData = [&](const QByteArray& d, core::PointF p) { got.push_back("data " + d.toStdString() + where(p)); };
    EXPECT_TRUE(view->acceptsImageData());
    view->dropFiles(files, {10, 20});
    view->dropImageData(png, {30, 40});
    view->dropImage(picture, {50, 60});
    EXPECT_EQ(got, (std::vector<std::string>{"files 1 @10,20", "data png bytes @30,40", "image 3 @50,60"}));
}

TEST(CanvasMessages, APickAsksForAClickAndAToolErrorShowsOverTheCanvas)
{
    CanvasRig rig;
    CanvasOverlayView* overlay = rig.controller->containerView()->overlay();
    rig.controller->pickColor(core::CompositeSource::visible(), [](std::optional<core::RGBAColor>) {});
    EXPECT_EQ(overlay->hudText(), QStringLiteral("Click the canvas to pick a color. Esc cancels."));
    rig.controller->cancelTool();
    rig.controller->report(std::runtime_error("The layer is locked."));
    EXPECT_EQ(overlay->hudText(), QStringLiteral("The layer is locked."));
}
