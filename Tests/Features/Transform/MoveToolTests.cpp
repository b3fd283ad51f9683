// The move tool driven through a test canvas context on a real document
// session: drags, auto-select, recording, and arrow-key nudges.
#include "Features/Transform/Tools/MoveTool.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QCoroTimer>
#include <QTest>

namespace tavrin::transform::tests {
namespace {

struct MoveCanvasContext : ui::fakes::FakeToolContext {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<FeatureRegistry> features = squareRegistry();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ViewportModel view;
    std::vector<std::string> reports;
    std::vector<std::string> huds;

    DocumentEditing& document() override { return *session; }
    SettingsStore& settings() override { return store; }
    ViewportModel& viewport() override { return view; }
    FeatureRegistry& registry() override { return *features; }
    void report(const std::exception& error) override
    {
        const auto* e = dynamic_cast<const Error*>(&error);
        reports.push_back(e ? e->message() : error.what());
    }
    void setPreview(const std::optional<LayerPreview>&, const LayerID&) override {}
    void setNeedsOverlayUpdate() override {}
    void showHUD(const LocalizedString& text) override { huds.push_back(text.resolved()); }
};

/// A red 100 × 50 block at (50, 50) on a 200 × 200 canvas, the move tool active.
struct MoveFixture {
    MoveCanvasContext context;
    std::shared_ptr<MoveTool> tool = std::make_shared<MoveTool>();
    LayerNode layer = pixelLayer("Layer 1");

    explicit MoveFixture(DocumentState state) { start(std::move(state)); }
    MoveFixture() { start(document({200, 200}, {layer}, {colorGrid(PixelRect(50, 50, 100, 50), kRed)})); }
    void start(DocumentState state)
    {
        context.session = makeSession(std::move(state), context.features);
        context.view.configure({400, 400}, 1, {200, 200});
        context.view.setZoom(1);
        tool->activate(context);
    }
    ~MoveFixture() { tool->deactivate(context); }

    static PointerEvent at(PointF p, ModifierFlags modifiers = 0)
    {
        PointerEvent event;
        event.sample.location = p;
        event.modifiers = modifiers;
        return event;
    }
    void drag(PointF from, PointF to, ModifierFlags modifiers = Modifier::control)
    {
        tool->pointerDown(at(from, modifiers), context);
        tool->pointerDragged(at(to, modifiers), context);
        tool->pointerUp(at(to, modifiers), context);
    }
    bool settle(std::size_t entries)
    {
        return QTest::qWaitFor([&] { return historyCount() >= entries; }, 20000);
    }
    std::size_t historyCount() const { return context.session->history().entries().size(); }
    /// The block's bottom-right pixel is at (149 + dx, 99 + dy) and nothing right of it.
    bool movedBy(std::int64_t dx, std::int64_t dy) const
    {
        const TileGrid& grid = *context.session->state().pixels.at(layer.id).color;
        return grid.value(149 + dx, 99 + dy) > 0.5f && grid.value(150 + dx, 99 + dy) < 0.5f &&
               grid.value(149 + dx, 100 + dy) < 0.5f;
    }
};

/// The red block on a layer at 50 % opacity, active.
DocumentState halfOpaqueBlock()
{
    LayerNode half = pixelLayer("Half");
    half.opacity = 0.5f;
    return document({200, 200}, {half}, {colorGrid(PixelRect(50, 50, 100, 50), kRed)});
}

KeyEvent typed(const std::string& characters, ModifierFlags modifiers = 0)
{
    KeyEvent event;
    event.characters = characters;
    event.modifiers = modifiers;
    return event;
}

KeyEvent arrowKey(std::uint16_t code, bool shift)
{
    KeyEvent event;
    event.keyCode = code;
    event.modifiers = shift ? Modifier::shift : 0;
    return event;
}

} // namespace

TEST(MoveTool, DragsRoundToWholePixelsAndShiftKeepsOneAxis)
{
    struct Case {
        PointF delta;
        ModifierFlags modifiers;
        std::int64_t dx, dy;
    };
    const Case cases[] = {
        {{0.4, 0}, 0, 0, 0},
        {{0.5, 0}, 0, 1, 0},
        {{-0.5, 0}, 0, -1, 0},
        {{10, 10}, Modifier::shift, 10, 0},
        {{9, 10}, Modifier::shift, 0, 10},
        {{-7.6, 3.2}, 0, -8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x << ", " << c.delta.y);
        MoveFixture f;
        const std::size_t before = f.historyCount();
        f.drag({100, 70}, {100 + c.delta.x, 70 + c.delta.y}, c.modifiers | Modifier::control);
        if (c.dx == 0 && c.dy == 0) {
            QTest::qWait(20);
            EXPECT_EQ(f.historyCount(), before);
            continue;
        }
        ASSERT_TRUE(f.settle(before + 1));
        EXPECT_EQ(f.historyCount(), before + 1);
        EXPECT_EQ(f.context.session->history().entries().back().title, "Move");
        EXPECT_TRUE(f.movedBy(c.dx, c.dy));
    }
}

TEST(MoveTool, MovesOfTheActiveLayerCarryTheirOffsetStepAndAutoSelectedOnesNone)
{
    MoveFixture f;
    f.drag({100, 70}, {112.7, 66.8});
    ASSERT_TRUE(f.settle(2));
    const HistoryEntry& entry = f.context.session->history().entries().back();
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "transform.offsetLayer");
    EXPECT_EQ(*entry.command->decode<RecordedLayerOffset>(), (RecordedLayerOffset{13, -3, "pixels"}));

    LayerNode bottom = pixelLayer("Bottom");
    LayerNode top = pixelLayer("Top");
    DocumentState state = document({200, 200}, {bottom, top},
                                   {colorGrid(PixelRect(0, 0, 50, 50), kRed), colorGrid(PixelRect(100, 100, 50, 50), kRed)});
    state.setActiveLayer(top.id);
    MoveFixture picked(std::move(state));
    picked.context.store.set(TransformSettings::autoSelect, true);
    picked.drag({10, 10}, {15, 10});
    ASSERT_TRUE(picked.settle(2));
    const HistoryEntry& pickedEntry = picked.context.session->history().entries().back();
    EXPECT_FALSE(pickedEntry.command);
    EXPECT_EQ(picked.context.session->state().activeLayerID, bottom.id);
    EXPECT_GT(picked.context.session->state().pixels.at(bottom.id).color->value(54, 10), 0.5f);
}

TEST(MoveTool, AClickOnAnotherLayerSelectsItWithoutAnEntry)
{
    LayerNode bottom = pixelLayer("Bottom");
    LayerNode top = pixelLayer("Top");
    DocumentState state = document({200, 200}, {bottom, top},
                                   {colorGrid(PixelRect(0, 0, 50, 50), kRed), colorGrid(PixelRect(100, 100, 50, 50), kRed)});
    state.setActiveLayer(top.id);
    MoveFixture f(std::move(state));
    f.context.store.set(TransformSettings::autoSelect, true);
    const std::size_t before = f.historyCount();
    f.drag({10, 10}, {10, 10});
    EXPECT_EQ(f.context.session->state().activeLayerID, bottom.id);
    QTest::qWait(20);
    EXPECT_EQ(f.historyCount(), before);
}

TEST(MoveTool, WithoutAnActiveLayerAPressReportsIt)
{
    MoveFixture f(document({100, 100}));
    f.drag({10, 10}, {20, 10});
    ASSERT_EQ(f.context.reports.size(), 1u);
    EXPECT_EQ(f.context.reports[0], "No layer is selected.");
}

TEST(MoveTool, LayerUnderSkipsFaintSpotsHiddenGroupsAndClimbsToTheTopGroup)
{
    LayerNode faint = pixelLayer("Faint");
    faint.opacity = 0.05;
    LayerNode base = pixelLayer("Base");
    LayerNode inner = pixelLayer("Inner");
    LayerNode innerGroup(LayerID::make(), "Inner Group", LayerKind::group({inner}, true));
    LayerNode outerGroup(LayerID::make(), "Outer Group", LayerKind::group({innerGroup}, true));
    LayerNode hiddenChild = pixelLayer("Hidden Child");
    LayerNode hiddenGroup(LayerID::make(), "Hidden Group", LayerKind::group({hiddenChild}, true));
    hiddenGroup.isVisible = false;
    DocumentState state = document({100, 100}, {base, outerGroup, hiddenGroup, faint},
                                   {colorGrid(PixelRect(0, 0, 100, 100), kRed), std::nullopt, std::nullopt,
                                    colorGrid(PixelRect(0, 0, 100, 100), kRed)});
    state.pixels[inner.id] = LayerPixels{colorGrid(PixelRect(40, 40, 10, 10), kRed), std::nullopt};
    state.pixels[hiddenChild.id] = LayerPixels{colorGrid(PixelRect(0, 0, 100, 100), kRed), std::nullopt};

    struct Case {
        PointF point;
        bool groups;
        std::optional<LayerID> expected;
    };
    const Case cases[] = {
        {{5, 5}, false, base.id},        // the faint top layer and the hidden group are passed over
        {{45, 45}, false, inner.id},     // the nested layer itself
        {{45, 45}, true, outerGroup.id}, // with groups: the outermost group
        {{-1, 5}, false, std::nullopt},  // outside the canvas
        {{100, 5}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << " groups " << c.groups);
        EXPECT_EQ(MoveTool::layerUnder(c.point, state, c.groups), c.expected);
    }
}

TEST(MoveTool, NudgesSumIntoOneEntryAndOneRecordedStep)
{
    MoveFixture f;
    f.tool->nudger()->setDelay(std::chrono::milliseconds(100));
    const std::size_t before = f.historyCount();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.tool->keyDown(arrowKey(ArrowKey::right, true), f.context));
    EXPECT_TRUE(f.tool->keyDown(arrowKey(ArrowKey::left, false), f.context));
    EXPECT_EQ(f.tool->nudger()->pendingOffset(), (std::pair<std::int64_t, std::int64_t>(29, 0)));
    ASSERT_TRUE(f.settle(before + 1));
    QTest::qWait(150);
    EXPECT_EQ(f.historyCount(), before + 1);
    const HistoryEntry& entry = f.context.session->history().entries().back();
    EXPECT_EQ(entry.title, "Nudge");
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(*entry.command->decode<RecordedLayerOffset>(), (RecordedLayerOffset{29, 0, "pixels"}));
    EXPECT_TRUE(f.movedBy(29, 0));
}

TEST(MoveTool, NudgesThatCancelOutOrAreDiscardedLeaveNothing)
{
    MoveFixture back;
    const std::size_t before = back.historyCount();
    back.tool->keyDown(arrowKey(ArrowKey::right, false), back.context);
    back.tool->keyDown(arrowKey(ArrowKey::left, false), back.context);
    back.tool->commit(back.context);
    QTest::qWait(20);
    EXPECT_EQ(back.historyCount(), before);

    MoveFixture cancelled;
    cancelled.tool->keyDown(arrowKey(ArrowKey::down, false), cancelled.context);
    cancelled.tool->cancel(cancelled.context);
    EXPECT_FALSE(cancelled.tool->nudger()->hasPending());
    EXPECT_FALSE(cancelled.tool->nudger()->timer().isActive());
    QTest::qWait(20);
    EXPECT_EQ(cancelled.historyCount(), before);

    KeyEvent withCtrl = arrowKey(ArrowKey::right, false);
    withCtrl.modifiers = Modifier::command;
    EXPECT_FALSE(cancelled.tool->keyDown(withCtrl, cancelled.context));
}

TEST(MoveTool, DigitsSetTheOpacityAsOneEntry)
{
    // Each case types its digits (a "|" stands for a pause longer than the
    // window), then commits; the layer starts at 50 %.
    struct Case {
        std::string keys;
        float opacity;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"7", 0.7f, {"Opacity"}},
        {"0", 1.0f, {"Opacity"}},
        {"00", 0.0f, {"Opacity"}},
        {"05", 0.05f, {"Opacity"}},
        {"35", 0.35f, {"Opacity"}},
        {"3|5", 0.5f, {"Opacity", "Opacity"}},
        {"100", 1.0f, {"Opacity", "Opacity"}},
        {"5", 0.5f, {}},  // already at 50 %: nothing changes, no entry
        {"30", 0.3f, {"Opacity"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        MoveFixture f(halfOpaqueBlock());
        const LayerID layer = *f.context.session->state().activeLayerID;
        LayerQuickKeys::Clock::time_point now{};
        f.tool->quickKeys()->setClock([&now] { return now; });
        const std::size_t before = f.historyCount();
        for (const char key : c.keys) {
            if (key == '|') {
                now += std::chrono::milliseconds(700);
                continue;
            }
            EXPECT_TRUE(f.tool->keyDown(typed(std::string(1, key)), f.context));
            now += std::chrono::milliseconds(100);
            QTest::qWait(5);
        }
        f.tool->commit(f.context);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.tool->slot()->task || f.tool->slot()->task->isFinished(); }, 5000));
        QTest::qWait(10);
        EXPECT_FLOAT_EQ(f.context.session->state().findNode(layer)->opacity, c.opacity);
        std::vector<std::string> titles;
        const auto& entries = f.context.session->history().entries();
        for (std::size_t i = before; i < entries.size(); ++i) titles.push_back(entries[i].title);
        EXPECT_EQ(titles, c.entries);
    }
}

TEST(MoveTool, ASecondDigitOnAnotherLayerStartsAfresh)
{
    LayerNode a = pixelLayer("A");
    LayerNode b = pixelLayer("B");
    DocumentState state = document({100, 100}, {a, b}, {colorGrid(PixelRect(0, 0, 10, 10), kRed), std::nullopt});
    state.setActiveLayer(a.id);
    MoveFixture f(std::move(state));
    const std::size_t before = f.historyCount();
    f.tool->keyDown(typed("3"), f.context);
    QTest::qWait(5);
    DocumentViewState onB;
    onB.activeLayerID = b.id;
    f.context.session->setViewState(onB);
    f.tool->keyDown(typed("5"), f.context);
    f.tool->commit(f.context);
    ASSERT_TRUE(f.settle(before + 2));
    QTest::qWait(10);
    EXPECT_FLOAT_EQ(f.context.session->state().findNode(a.id)->opacity, 0.3f);
    EXPECT_FLOAT_EQ(f.context.session->state().findNode(b.id)->opacity, 0.5f);
}

TEST(MoveTool, TheOpacityWaitsForAnEarlierNudgeToCommit)
{
    // A content layer that must be rasterized to move: the nudge's commit
    // waits on the question, which is answered a while later.
    LayerNode rigid(LayerID::make(), "Rigid", LayerKind::content(squareContent("test.rigid")));
    MoveFixture f(document({100, 100}, {rigid}, {colorGrid(PixelRect(0, 0, 4, 4), kRed)}));
    TransformCoordinator& coordinator = TransformCoordinator::shared();
    const auto saved = coordinator.confirmRasterize;
    coordinator.confirmRasterize = [](std::vector<std::string>) -> Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        co_return true;
    };
    const std::size_t before = f.historyCount();
    f.tool->keyDown(arrowKey(ArrowKey::right, true), f.context);
    f.tool->commit(f.context); // the nudge's commit starts and waits for the answer
    QTest::qWait(10);
    f.tool->keyDown(typed("4"), f.context);
    f.tool->commit(f.context);
    const bool settled = f.settle(before + 2);
    QTest::qWait(20);
    coordinator.confirmRasterize = saved;
    ASSERT_TRUE(settled);
    const auto& entries = f.context.session->history().entries();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].title, "Nudge");
    EXPECT_EQ(entries[before + 1].title, "Opacity");
    const DocumentState& state = f.context.session->state();
    EXPECT_FLOAT_EQ(state.findNode(rigid.id)->opacity, 0.4f);
    EXPECT_GT(state.pixels.at(rigid.id).color->value(12, 2), 0.5f) << "the nudge is kept";
}

TEST(MoveTool, BlendModeKeysStepThroughTheCycle)
{
    using M = LayerBlendMode;
    struct Case {
        M from;
        int step;
        bool group;
        M to;
    };
    const Case cases[] = {
        {M::normal, +1, false, M::darken},
        {M::normal, -1, false, M::luminosity},
        {M::normal, -1, true, M::passThrough},
        {M::dissolve, +1, false, M::darken}, // outside the cycle: steps from normal
        {M::luminosity, +1, false, M::normal},
        {M::luminosity, +1, true, M::passThrough},
        {M::passThrough, +1, true, M::normal},
        {M::color, -1, false, M::saturation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.from) << " " << c.step << " group " << c.group);
        EXPECT_EQ(LayerQuickKeys::steppedBlendMode(c.from, c.step, c.group), c.to);
    }
    EXPECT_EQ(LayerQuickKeys::blendModeCycle(false).size(), 15u);
    EXPECT_EQ(LayerQuickKeys::blendModeCycle(true).size(), 16u);
}

TEST(MoveTool, ShiftWithPlusOrMinusIsOneBlendModeEntry)
{
    MoveFixture f;
    const std::size_t before = f.historyCount();
    struct Case {
        KeyEvent key;
        bool consumed;
    };
    const Case cases[] = {
        {typed("+", Modifier::shift), true},
        {typed("=", Modifier::shift), true},
        {typed("_", Modifier::shift), true},
        {typed("5", Modifier::shift), false},
        {typed("5", Modifier::command), false},
        {typed("+", Modifier::shift | Modifier::option), false},
        {typed("x"), false},
        {typed("12"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.characters);
        EXPECT_EQ(f.tool->keyDown(c.key, f.context), c.consumed);
    }
    ASSERT_TRUE(f.settle(before + 3));
    QTest::qWait(20);
    EXPECT_EQ(f.historyCount(), before + 3);
    EXPECT_EQ(f.context.session->history().entries().back().title, "Blend Mode");
    EXPECT_EQ(f.context.session->state().findNode(f.layer.id)->blendMode, LayerBlendMode::darken);
    EXPECT_EQ(f.context.huds, (std::vector<std::string>{"Darken", "Multiply", "Darken"}));
}

TEST(MoveTool, AlignIsOneRecordedEntryAfterAPendingOpacity)
{
    MoveFixture f;
    const std::size_t before = f.historyCount();
    f.tool->keyDown(typed("6"), f.context);
    QTest::qWait(5);
    f.tool->align(TransformOps::AlignEdge::left, f.context);
    ASSERT_TRUE(f.settle(before + 2));
    QTest::qWait(20);
    const auto& entries = f.context.session->history().entries();
    ASSERT_EQ(entries.size(), before + 2);
    EXPECT_EQ(entries[before].title, "Opacity");
    EXPECT_EQ(entries[before + 1].title, "Align");
    ASSERT_TRUE(entries[before + 1].command);
    EXPECT_EQ(entries[before + 1].command->commandID, "transform.alignLeft");
    EXPECT_TRUE(f.movedBy(-50, 0));
}

TEST(MoveTool, ADragLeavingTheWindowCarriesTheLayerOut)
{
    MoveFixture f;
    const std::size_t before = f.historyCount();
    EXPECT_FALSE(f.tool->layerTransferOnLeavingCanvas(MoveFixture::at({0, 0}), f.context)) << "no move under way";

    f.tool->pointerDown(MoveFixture::at({60, 70}, Modifier::control), f.context);
    f.tool->pointerDragged(MoveFixture::at({90, 75}, Modifier::control), f.context);
    const std::shared_ptr<LayerTransfer> transfer =
        f.tool->layerTransferOnLeavingCanvas(MoveFixture::at({250, 75}), f.context);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->node.id, f.layer.id);
    EXPECT_EQ(transfer->sourceDocument, f.context.session->id());
    EXPECT_EQ(transfer->contentBounds, PixelRect(50, 50, 100, 50));
    ASSERT_TRUE(transfer->grabOffset);
    EXPECT_EQ(*transfer->grabOffset, (PointF{10, 20})); // the press, from the content's corner
    EXPECT_FALSE(f.tool->isMoving());

    f.tool->pointerUp(MoveFixture::at({250, 75}), f.context);
    QTest::qWait(20);
    EXPECT_EQ(f.historyCount(), before);
    EXPECT_TRUE(f.movedBy(0, 0));
}

} // namespace tavrin::transform::tests
