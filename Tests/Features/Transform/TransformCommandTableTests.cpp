// The transform command table, the layer and canvas turns, Transform Again,
// Crop, Offset and the arbitrary canvas rotation, run on real sessions.
#include "Features/Transform/Commands/OffsetRotateCommands.h"
#include "Features/Transform/Commands/TransformCommandTable.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/Tools/NudgeController.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Widgets/FakeToolContext.h"

#include <gmock/gmock.h>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace tavrin::transform::tests {
namespace {

struct TableCommandContext : tavrin::tests::NullCommandContext {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<FeatureRegistry> features = squareRegistry();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ColorState colorState;
    std::vector<ViewRequest> sheets;
    std::vector<std::string> announcements;

    DocumentEditing* document() override { return session.get(); }
    FeatureRegistry& registry() override { return *features; }
    SettingsStore& settings() override { return store; }
    ColorState& colors() override { return colorState; }
    void presentSheet(const ViewRequest& request) override { sheets.push_back(request); }
    void announce(const std::string& text) override { announcements.push_back(text); }

    std::unique_ptr<QWidget> lastSheet()
    {
        return std::unique_ptr<QWidget>(std::any_cast<std::function<QWidget*()>>(sheets.back().state)());
    }
    std::size_t historyCount() const { return session->history().entries().size(); }
    const HistoryEntry& lastEntry() const { return session->history().entries().back(); }
    bool settle(std::size_t entries)
    {
        return QTest::qWaitFor([&] { return historyCount() >= entries; }, 20000);
    }
};

/// A canvas over the same session, for nudges.
struct TurnNudgeToolContext : ui::fakes::FakeToolContext {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<FeatureRegistry> features;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ViewportModel view;

    DocumentEditing& document() override { return *session; }
    SettingsStore& settings() override { return store; }
    ViewportModel& viewport() override { return view; }
    FeatureRegistry& registry() override { return *features; }
    void report(const std::exception&) override {}
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    void setNeedsOverlayUpdate() override {}
};

/// A context over a session of `state`.
std::unique_ptr<TableCommandContext> tableContext(DocumentState state)
{
    auto context = std::make_unique<TableCommandContext>();
    context->session = makeSession(std::move(state), context->features);
    return context;
}

std::exception_ptr replayOn(DocumentState& state, const std::string& command, std::optional<OpaqueContent> parameters,
                            Task<void> (*replay)(ActionStepContext&))
{
    RecordingContext edit(state);
    ActionStepContext step(state, edit.context.get(), std::move(parameters), RecordedTarget::activeLayer(), nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
    (void)command;
    const std::exception_ptr failure = runCatching(replay(step));
    state = step.state;
    return failure;
}

/// The bounds of the opaque pixels of a grid inside `area`.
PixelRect opaqueBounds(const TileGrid& grid, PixelRect area)
{
    std::int64_t minX = area.x + area.width, minY = area.y + area.height, maxX = -1, maxY = -1;
    for (std::int64_t y = area.y; y < area.y + area.height; ++y)
        for (std::int64_t x = area.x; x < area.x + area.width; ++x)
            if (grid.value(x, y) > 0.5f) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) return PixelRect();
    return PixelRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

} // namespace

TEST(TransformCommandTable, RegistersEveryCommandPlacementAndToolbarItem)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    EXPECT_EQ(registry.commands().size(), 26u);
    EXPECT_EQ(registry.placements().size(), 27u);
    ASSERT_EQ(registry.toolbarItems().size(), 3u);
    EXPECT_EQ(registry.toolbarItems()[1].commandID, "transform.free");
    for (const auto& [id, command] : registry.commands()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(command.isRecordable(), id != "transform.again" && id != "transform.transformSelection");
    }
    std::vector<std::pair<std::int64_t, std::string>> align;
    for (const MenuItemPlacement& placement : registry.placements())
        if (placement.section.rawValue == "layer/align#main")
            align.emplace_back(placement.order, registry.command(placement.commandID)->title.resolved());
    std::sort(align.begin(), align.end());
    const std::vector<std::string> expected{"Align Top Edges",  "Align Vertical Centers",   "Align Bottom Edges",
                                            "Align Left Edges", "Align Horizontal Centers", "Align Right Edges"};
    ASSERT_EQ(align.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(align[i].second, expected[i]);
}

TEST(TransformCommandTable, EnabledRulesFollowTheDocument)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    auto context = tableContext(document({100, 100}, {pixelLayer()}, {colorGrid(PixelRect(10, 10, 20, 10), kRed)}));
    auto enabled = [&](const std::string& id) { return registry.command(id)->enabled(*context); };
    EXPECT_TRUE(enabled("transform.free"));
    EXPECT_FALSE(enabled("transform.again"));
    EXPECT_FALSE(enabled("transform.cropToSelection"));
    EXPECT_FALSE(enabled("transform.transformSelection"));
    EXPECT_TRUE(enabled("transform.rotate90CW"));
    EXPECT_TRUE(enabled("transform.alignLeft"));

    auto empty = tableContext(document({100, 100}));
    EXPECT_FALSE(registry.command("transform.free")->enabled(*empty));
    EXPECT_FALSE(registry.command("transform.alignLeft")->enabled(*empty));
    EXPECT_TRUE(registry.command("transform.imageRotate90CW")->enabled(*empty));
    EXPECT_TRUE(registry.command("transform.imageSize")->enabled(*empty));
}

TEST(TransformCommandTable, BoxTurnsStayWithinAHalfTurn)
{
    struct Case {
        double angle;
        OrthogonalTransform turn;
        double expected;
    };
    const Case cases[] = {
        {100, OrthogonalTransform::rotate90CW, -170},
        {0, OrthogonalTransform::rotate180, 180},
        {-100, OrthogonalTransform::rotate90CCW, 170},
        {180, OrthogonalTransform::rotate180, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TransformCommands::turnedAngle(c.angle, c.turn), c.expected);
}

TEST(TransformCommandTable, AgainRepeatsAboutTheMovedPivot)
{
    // A quarter turn about (10, 10) that also moved the pivot 10 px right.
    const AffineTransform turn = AffineTransform::translation(-10, -10)
                                     .concatenating(AffineTransform{0, 1, -1, 0, 0, 0})
                                     .concatenating(AffineTransform::translation(20, 10));
    const AffineTransform again = TransformCommands::againMatrix(turn, {10, 10});
    const PointF pivot = again.apply(PointF{20, 10});
    EXPECT_NEAR(pivot.x, 30, 1e-9);
    EXPECT_NEAR(pivot.y, 10, 1e-9);
    EXPECT_NEAR(again.b, 1, 1e-9);
    EXPECT_NEAR(again.c, -1, 1e-9);
}

TEST(TransformCommandTable, QuarterTurnThenAgainTurnsFurther)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    LayerNode layer = pixelLayer();
    auto context = tableContext(document({100, 100}, {layer}, {colorGrid(PixelRect(40, 45, 20, 10), kRed)}));
    const PixelRect area(0, 0, 100, 100);
    ASSERT_FALSE(runCatching(registry.command("transform.rotate90CW")->perform(*context)));
    ASSERT_TRUE(context->settle(2));
    EXPECT_EQ(context->lastEntry().title, "Rotate 90° Clockwise");
    ASSERT_TRUE(context->lastEntry().command);
    EXPECT_EQ(context->lastEntry().command->commandID, "transform.rotate90CW");
    EXPECT_EQ(opaqueBounds(*context->session->state().pixels.at(layer.id).color, area), PixelRect(45, 40, 10, 20));
    EXPECT_TRUE(registry.command("transform.again")->enabled(*context));

    ASSERT_FALSE(runCatching(registry.command("transform.again")->perform(*context)));
    ASSERT_TRUE(context->settle(3));
    EXPECT_EQ(context->lastEntry().title, "Transform Again");
    EXPECT_FALSE(context->lastEntry().command);
    EXPECT_EQ(opaqueBounds(*context->session->state().pixels.at(layer.id).color, area), PixelRect(40, 45, 20, 10));
    ASSERT_FALSE(runCatching(registry.command("transform.again")->perform(*context)));
    ASSERT_TRUE(context->settle(4));
    EXPECT_EQ(opaqueBounds(*context->session->state().pixels.at(layer.id).color, area), PixelRect(45, 40, 10, 20));
}

TEST(TransformCommandTable, DecliningTheRasterizeQuestionChangesNothing)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    LayerNode text(LayerID::make(), "Text", LayerKind::content(squareContent("test.rigid")));
    auto context = tableContext(document({100, 100}, {text}, {colorGrid(PixelRect(0, 0, 4, 4), kRed)}));
    TransformCoordinator& coordinator = TransformCoordinator::shared();
    const auto saved = coordinator.confirmRasterize;
    int asked = 0;
    coordinator.confirmRasterize = [&](std::vector<std::string>) -> Task<bool> {
        ++asked;
        co_return false;
    };
    const std::size_t before = context->historyCount();
    EXPECT_FALSE(runCatching(registry.command("transform.rotate90CW")->perform(*context)));
    QTest::qWait(20);
    coordinator.confirmRasterize = saved;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(context->historyCount(), before);
    EXPECT_FALSE(coordinator.lastTransform(context->session->id()));
}

TEST(TransformCommandTable, AQuarterTurnKeepsItsOwnStepWhileANudgeCommits)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    LayerNode layer = pixelLayer();
    auto context = tableContext(document({100, 100}, {layer}, {colorGrid(PixelRect(40, 45, 20, 10), kRed)}));
    TurnNudgeToolContext canvas;
    canvas.session = context->session;
    canvas.features = context->features;
    auto nudger = std::make_shared<NudgeController>(std::make_shared<WorkSlot>());
    nudger->setContext(&canvas);
    nudger->add(5, 0, canvas);
    nudger->flush(canvas);
    ASSERT_FALSE(runCatching(registry.command("transform.rotate90CW")->perform(*context)));
    ASSERT_TRUE(context->settle(3));
    const auto& entries = context->session->history().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].title, "Nudge");
    ASSERT_TRUE(entries[1].command);
    EXPECT_EQ(entries[1].command->commandID, "transform.offsetLayer");
    EXPECT_EQ(entries[2].title, "Rotate 90° Clockwise");
    ASSERT_TRUE(entries[2].command);
    EXPECT_EQ(entries[2].command->commandID, "transform.rotate90CW");
    nudger->setContext(nullptr);
}

TEST(TransformCommandTable, CanvasTurnsAndCropRecordTheirSteps)
{
    FeatureRegistry registry;
    TransformCommands::registerIn(registry);
    LayerNode layer = pixelLayer();
    auto context = tableContext(document({400, 300}, {layer}, {colorGrid(PixelRect(0, 299, 1, 1), kRed)}));
    ASSERT_FALSE(runCatching(registry.command("transform.imageRotate90CW")->perform(*context)));
    ASSERT_TRUE(context->settle(2));
    EXPECT_EQ(context->session->state().canvas.size, (PixelSize{300, 400}));
    EXPECT_GT(context->session->state().pixels.at(layer.id).color->value(0, 0), 0.5f);
    EXPECT_EQ(context->lastEntry().title, "Rotate Image 90° Clockwise");
    EXPECT_EQ(context->lastEntry().command->commandID, "transform.imageRotate90CW");

    auto crop = tableContext(document({400, 200}, {pixelLayer()}, {colorGrid(PixelRect(0, 0, 400, 200), kRed)}));
    EXPECT_FALSE(crop->session->selectionBounds());
    const PixelRect rect(100, 50, 200, 100);
    ASSERT_FALSE(crop->session->state().selection);
    ASSERT_FALSE(runCatching(crop->session->perform(LocalizedString("Transform", "t", "Select"), std::nullopt,
                                                    HistoryKind::edit, [rect](DocumentState& state, EditContext&) -> Task<void> {
                                                        state.selection = Selection(maskGrid(rect, 1), rect);
                                                        co_return;
                                                    })));
    EXPECT_TRUE(registry.command("transform.cropToSelection")->enabled(*crop));
    const std::size_t before = crop->historyCount();
    ASSERT_FALSE(runCatching(registry.command("transform.cropToSelection")->perform(*crop)));
    ASSERT_TRUE(crop->settle(before + 1));
    EXPECT_EQ(crop->session->state().canvas.size, (PixelSize{200, 100}));
    const auto record = crop->lastEntry().command->decode<RecordedCrop>();
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (RecordedCrop{0.25, 0.25, 0.5, 0.5, false}));
}

TEST(OffsetLayer, FieldsAndOKFollowTheCanvasAndTheValues)
{
    EXPECT_EQ(OffsetRules::limit({1920, 1080}), 131072);
    EXPECT_EQ(OffsetRules::limit({100000, 20000}), 200000);
    EXPECT_EQ(OffsetRules::limit({900000, 10}), 1200000);
    struct Case {
        double dx, dy;
        bool valid;
    };
    const Case cases[] = {{0, 0, false}, {0.4, -0.3, false}, {0.5, 0, true}, {-0.5, 0, true},
                          {std::nan(""), 5, false}};
    for (const Case& c : cases) EXPECT_EQ(OffsetRules::isValid(c.dx, c.dy), c.valid) << c.dx << ", " << c.dy;
}

TEST(OffsetLayer, TheSheetMovesRecordsAndAnnounces)
{
    LayerNode layer = pixelLayer();
    auto context = tableContext(document({1920, 1080}, {layer}, {colorGrid(PixelRect(100, 100, 10, 10), kRed)}));
    TransformCommands::presentOffsetLayer(*context);
    ASSERT_EQ(context->sheets.size(), 1u);
    {
        const std::unique_ptr<QWidget> sheet = context->lastSheet();
        auto* dialog = static_cast<OffsetLayerDialog*>(sheet.get());
        EXPECT_EQ(dialog->horizontalField()->maximum(), 131072);
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        dialog->horizontalField()->setValue(12.7);
        dialog->verticalField()->setValue(-3.2);
        ASSERT_TRUE(dialog->okButton()->isEnabled());
        dialog->okButton()->click();
    }
    ASSERT_TRUE(context->settle(2));
    EXPECT_EQ(context->lastEntry().title, "Offset Layer");
    EXPECT_EQ(*context->lastEntry().command->decode<RecordedLayerOffset>(), (RecordedLayerOffset{13, -3, "pixels"}));
    EXPECT_EQ(opaqueBounds(*context->session->state().pixels.at(layer.id).color, PixelRect(0, 0, 200, 200)),
              PixelRect(113, 97, 10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->announcements.empty(); }, 5000));
    EXPECT_EQ(context->announcements.back(), "Layer moved by 13, -3 pixels");
}

TEST(OffsetLayer, ReplaysConvertTheirUnitAndNeedOne)
{
    struct Case {
        std::string parameters;
        std::int64_t expectedX;
        bool fails;
    };
    const Case cases[] = {
        {R"({"dx":50,"dy":0,"unit":"percent"})", 210, false},
        {R"({"dx":5,"dy":0,"unit":"furlongs"})", 15, false},
        {R"({"dx":0,"dy":0,"unit":"pixels"})", 10, false},
        {R"({"dx":5,"dy":0})", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        LayerNode layer = pixelLayer();
        DocumentState state = document({400, 100}, {layer}, {colorGrid(PixelRect(10, 10, 10, 10), kRed)});
        const std::exception_ptr failure =
            replayOn(state, "transform.offsetLayer", OpaqueContent("transform.offsetLayer", 1, c.parameters),
                     TransformCommands::replayOffsetLayer);
        EXPECT_EQ(bool(failure), c.fails);
        EXPECT_EQ(opaqueBounds(*state.pixels.at(layer.id).color, PixelRect(0, 0, 400, 100)).x, c.expectedX);
    }
    LayerNode layer = pixelLayer();
    DocumentState state = document({400, 100}, {layer}, {colorGrid(PixelRect(10, 10, 10, 10), kRed)});
    EXPECT_THAT(messageOf(replayOn(state, "transform.offsetLayer", std::nullopt, TransformCommands::replayOffsetLayer)),
                testing::HasSubstr("step without parameters"));
}

TEST(RotateCanvas, OKNeedsAnAngleThatTurns)
{
    struct Case {
        double degrees;
        bool valid;
    };
    const Case cases[] = {{0, false}, {360, false}, {-360, false}, {90, true}, {359.99, true}, {-45, true}, {360.5, false}};
    for (const Case& c : cases) EXPECT_EQ(RotateRules::isValid(c.degrees), c.valid) << c.degrees;
}

TEST(RotateCanvas, TheSheetTurnsAndRecordsTheSignedAngle)
{
    struct Case {
        double degrees;
        bool clockwise;
        double recorded;
    };
    const Case cases[] = {{90, true, 90}, {90, false, -90}, {-30, false, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto context = tableContext(document({1920, 1080}, {pixelLayer()}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
        TransformCommands::presentRotateCanvas(*context);
        {
            const std::unique_ptr<QWidget> sheet = context->lastSheet();
            auto* dialog = static_cast<RotateCanvasDialog*>(sheet.get());
            EXPECT_FALSE(dialog->okButton()->isEnabled());
            dialog->angleField()->setValue(c.degrees);
            if (!c.clockwise) dialog->counterclockwiseButton()->setChecked(true);
            dialog->okButton()->click();
        }
        ASSERT_TRUE(context->settle(2));
        EXPECT_EQ(context->lastEntry().title, "Rotate Canvas");
        EXPECT_EQ(context->lastEntry().command->decode<RecordedRotateCanvas>()->degrees, c.recorded);
        if (std::abs(c.recorded) == 90) {
            EXPECT_EQ(context->session->state().canvas.size, (PixelSize{1080, 1920}));
        }
    }

    auto huge = tableContext(document({50000, 50000}));
    EXPECT_EQ(messageOf(runCatching(TransformCommands::applyRotateCanvas(45, true, *huge->session))),
              "The size must be between 1 and 65,536 pixels.");
    EXPECT_EQ(huge->historyCount(), 1u);
}

TEST(RotateCanvas, ReplaysTurnByTheRecordedAngle)
{
    struct Case {
        double degrees;
        PixelSize size;
    };
    const Case cases[] = {{720, {400, 300}}, {450, {300, 400}}};
    for (const Case& c : cases) {
        LayerNode layer = pixelLayer();
        DocumentState state = document({400, 300}, {layer}, {colorGrid(PixelRect(0, 299, 1, 1), kRed)});
        ASSERT_FALSE(replayOn(state, "transform.imageRotateArbitrary",
                              OpaqueContent::encoding("transform.imageRotateArbitrary", 1, RecordedRotateCanvas{c.degrees}),
                              TransformCommands::replayRotateCanvas));
        EXPECT_EQ(state.canvas.size, c.size);
        if (c.degrees == 450) {
            EXPECT_GT(state.pixels.at(layer.id).color->value(0, 0), 0.5f);
        }
    }
}

} // namespace tavrin::transform::tests
