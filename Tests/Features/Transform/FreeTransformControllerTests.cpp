// The free transform controller driven through a test canvas context on a
// real document session, and the transform coordinator with its move tool
// registry.
#include "Features/Transform/Tools/FreeTransformController.h"
#include "Features/Transform/Tools/TransformCoordinator.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/Tools/TransformSnapping.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Widgets/FakeToolContext.h"

#include <QTest>

namespace tavrin::transform::tests {
namespace {

/// A canvas context over a real session: identity view mapping at zoom 1
/// unless set, and a record of reports, previews and announcements.
struct TestCanvasContext : ui::fakes::FakeToolContext {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<FeatureRegistry> features = squareRegistry();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ViewportModel view;
    std::vector<std::string> reports;
    std::vector<std::string> announcements;
    std::map<LayerID, bool> previews;
    int overlayUpdates = 0;

    DocumentEditing& document() override { return *session; }
    SettingsStore& settings() override { return store; }
    ViewportModel& viewport() override { return view; }
    FeatureRegistry& registry() override { return *features; }
    void report(const std::exception& error) override
    {
        const auto* e = dynamic_cast<const Error*>(&error);
        reports.push_back(e ? e->message() : error.what());
    }
    void announce(const std::string& text) override { announcements.push_back(text); }
    void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) override
    {
        previews[layer] = preview.has_value();
    }
    void setNeedsOverlayUpdate() override { ++overlayUpdates; }
};

struct ControllerFixture {
    TestCanvasContext context;
    std::shared_ptr<MoveToolModel> model = std::make_shared<MoveToolModel>();
    std::shared_ptr<WorkSlot> work = std::make_shared<WorkSlot>();
    std::shared_ptr<FreeTransformController> controller = std::make_shared<FreeTransformController>(model, work);
    LayerNode layer = pixelLayer("Layer 1");

    explicit ControllerFixture(std::optional<PixelRect> selection = std::nullopt)
    {
        DocumentState state = document({200, 200}, {layer}, {colorGrid(PixelRect(50, 50, 100, 50), kRed)});
        if (selection) state.selection = Selection(maskGrid(*selection, 1), *selection);
        context.session = makeSession(std::move(state), context.features);
        context.view.configure({400, 400}, 1, {200, 200});
        context.view.setZoom(1);
        controller->setContext(&context);
    }
    bool open(FreeTransformMode mode = FreeTransformMode::free)
    {
        controller->begin(mode);
        return QTest::qWaitFor([&] { return !model->isPreparing(); }, 20000) && model->session() != nullptr;
    }
    /// Waits for the running apply to end.
    bool settle()
    {
        return QTest::qWaitFor([&] { return !model->session() || !model->session()->isApplying(); }, 20000);
    }
    PointerEvent pointer(PointF at, ModifierFlags modifiers = 0, std::int64_t clicks = 1) const
    {
        PointerEvent e;
        e.sample.location = at;
        e.viewLocation = at;
        e.modifiers = modifiers;
        e.clickCount = clicks;
        return e;
    }
    void drag(PointF from, PointF to, ModifierFlags modifiers = 0)
    {
        controller->pointerDown(pointer(from, modifiers), context);
        controller->pointerDragged(pointer(to, modifiers));
        controller->pointerUp(pointer(to, modifiers), context);
    }
    std::size_t historyCount() const { return context.session->history().entries().size(); }
};

TEST(FreeTransformController, BeginningChecksTheTargetAndIgnoresASecondBegin)
{
    ControllerFixture f;
    f.controller->begin(FreeTransformMode::free);
    EXPECT_TRUE(f.model->isPreparing());
    f.controller->begin(FreeTransformMode::rotate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->isPreparing(); }, 20000));
    ASSERT_TRUE(f.model->session());
    EXPECT_EQ(f.model->session()->mode(), FreeTransformMode::free);
    EXPECT_EQ(f.model->session()->box().bounds, (RectF{50, 50, 100, 50}));
    ASSERT_EQ(f.context.announcements.size(), 1u);
    EXPECT_EQ(f.context.announcements[0].rfind("Free Transform: ", 0), 0u);
    const auto open = f.model->session();
    f.controller->begin(FreeTransformMode::scale);
    EXPECT_FALSE(f.model->isPreparing());
    EXPECT_EQ(f.model->session(), open);

    ControllerFixture noSelection;
    noSelection.controller->begin(FreeTransformMode::selectionMask);
    EXPECT_FALSE(noSelection.model->isPreparing());
    EXPECT_EQ(noSelection.context.reports, std::vector<std::string>{"The selection is empty."});
}

TEST(FreeTransformController, HandlesAreHitWithinSixViewPoints)
{
    ControllerFixture f;
    f.context.view.setZoom(0.5);
    EXPECT_DOUBLE_EQ(FreeTransformController::hitTolerance(f.context), 12);
    ASSERT_TRUE(f.open());
    // 11 document pixels right of the right edge's middle handle at zoom 0.5: still the handle.
    f.drag({161, 75}, {200, 75});
    EXPECT_NEAR(f.model->session()->box().scaleX, 1.5, 1e-9);
    EXPECT_EQ(f.model->session()->box().angle, 0);
    // 13 pixels away it is outside: a turn.
    ControllerFixture far;
    far.context.view.setZoom(0.5);
    ASSERT_TRUE(far.open());
    far.drag({163, 75}, {163, 120});
    EXPECT_EQ(far.model->session()->box().scaleX, 1);
    EXPECT_NE(far.model->session()->box().angle, 0);
}

TEST(FreeTransformController, CornerDragsKeepTheRatioUnlessShiftAndScaleAboutThePivotWithAlt)
{
    struct Case {
        const char* name;
        ModifierFlags modifiers;
        bool keepsRatio;
        PointF fixed; ///< the point that stays where it was
    };
    const Case cases[] = {
        {"plain", 0, true, {50, 50}},
        {"shift", Modifier::shift, false, {50, 50}},
        {"alt", Modifier::option, true, {100, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f;
        ASSERT_TRUE(f.open());
        // The bottom-right corner from (150, 100) to (200, 110).
        f.drag({150, 100}, {200, 110}, c.modifiers);
        const FreeTransformBox& box = f.model->session()->box();
        EXPECT_GT(box.scaleX, 1.2);
        if (c.keepsRatio)
            EXPECT_NEAR(box.scaleX, box.scaleY, 1e-12);
        else
            EXPECT_GT(std::fabs(box.scaleX - box.scaleY), 0.1);
        const PointF fixed = box.matrix().apply(c.fixed);
        EXPECT_NEAR(fixed.x, c.fixed.x, 1e-9);
        EXPECT_NEAR(fixed.y, c.fixed.y, 1e-9);
    }
}

TEST(FreeTransformController, ModesDecideTheDragAndTheOverlay)
{
    ControllerFixture scale;
    ASSERT_TRUE(scale.open(FreeTransformMode::scale));
    scale.drag({10, 10}, {30, 40});
    EXPECT_TRUE(scale.model->session()->box().isIdentity());
    EXPECT_EQ(scale.controller->overlay(scale.context).size(), 2u);  // outline and handles, no pivot

    ControllerFixture rotate;
    ASSERT_TRUE(rotate.open(FreeTransformMode::rotate));
    EXPECT_TRUE(rotate.controller->overlay(rotate.context)[1].path.isEmpty());
    rotate.drag({150, 100}, {100, 150});
    EXPECT_NE(rotate.model->session()->box().angle, 0);
    EXPECT_EQ(rotate.model->session()->box().scaleX, 1);

    ControllerFixture free;
    ASSERT_TRUE(free.open());
    const auto items = free.controller->overlay(free.context);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].inDocumentSpace);
    EXPECT_EQ(items[1].path.boundingRect(), QRectF(46.5, 46.5, 107, 57));
    EXPECT_EQ(FreeTransformController::cursor(FreeTransformBox::HitPart::onHandle(FreeTransformBox::Handle::top),
                                              FreeTransformMode::free)
                  .shape(),
              Qt::SizeVerCursor);
    // Inside with Shift: one axis only.
    free.drag({90, 70}, {120, 75}, Modifier::shift);
    EXPECT_EQ(free.model->session()->box().pivotPosition, (PointF{130, 75}));
    // Arrow keys nudge by 1, by 10 with Shift.
    KeyEvent right;
    right.keyCode = ArrowKey::right;
    right.modifiers = Modifier::shift;
    const auto step = ArrowKey::offset(right);
    ASSERT_TRUE(step);
    free.controller->nudge(step->first, step->second);
    EXPECT_EQ(free.model->session()->box().pivotPosition, (PointF{140, 75}));
    KeyEvent other;
    other.keyCode = 38;
    EXPECT_FALSE(ArrowKey::offset(other));
}

TEST(FreeTransformController, ApplyingMakesOneRecordedEntryAndAnUnchangedBoxNone)
{
    ControllerFixture unchanged;
    ASSERT_TRUE(unchanged.open());
    unchanged.controller->apply(unchanged.context);
    EXPECT_FALSE(unchanged.model->session());
    EXPECT_EQ(unchanged.historyCount(), 1u);

    ControllerFixture f;
    ASSERT_TRUE(f.open());
    f.drag({90, 70}, {100, 75});
    EXPECT_TRUE(f.context.previews[f.layer.id]);
    f.controller->apply(f.context);
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(f.model->session());
    ASSERT_EQ(f.historyCount(), 2u);
    const HistoryEntry& entry = f.context.session->history().entries().back();
    EXPECT_EQ(entry.title, "Free Transform");
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "transform.free");
    EXPECT_EQ(entry.command->decode<RecordedFreeTransform>()->offsetX, 10);
    expectPixel(f.context.session->state().pixels.at(f.layer.id).color->pixel(155, 57), kRed, 0);
    expectPixel(f.context.session->state().pixels.at(f.layer.id).color->pixel(55, 52), kClear, 0);
    EXPECT_FALSE(f.context.previews[f.layer.id]);
    const auto last = TransformCoordinator::shared().lastTransform(f.context.session->id());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->matrix.tx, 10);
}

TEST(FreeTransformController, TheSelectionOutlineIsAlwaysResampledNearest)
{
    ControllerFixture f(PixelRect(20, 20, 10, 10));
    f.context.store.set(TransformSettings::transformInterpolation, std::string("lanczos"));
    ASSERT_TRUE(f.open(FreeTransformMode::selectionMask));
    EXPECT_EQ(f.model->session()->interpolation(), Interpolation::lanczos);
    f.model->session()->setUniformScale(137);
    f.controller->apply(f.context);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.historyCount(), 2u);
    EXPECT_EQ(f.context.session->history().entries().back().title, "Transform Selection");
    EXPECT_FALSE(f.context.session->history().entries().back().command);
    const TileGrid& mask = f.context.session->state().selection->mask;
    for (std::int64_t y = 10; y < 40; ++y)
        for (std::int64_t x = 10; x < 40; ++x) {
            const float v = mask.value(x, y);
            ASSERT_TRUE(v == 0 || v == 1) << x << "," << y << " " << v;
        }
}

TEST(FreeTransformController, AnUndoWhileOpenCancelsAndHidesThePreview)
{
    ControllerFixture f;
    ASSERT_FALSE(runCatching(f.context.session->perform(LocalizedString("Transform", "t", "Test"), std::nullopt,
                                                        HistoryKind::edit, [](DocumentState& s, EditContext&) -> Task<void> {
                                                            s.canvas.dpi = 100;
                                                            co_return;
                                                        })));
    ASSERT_TRUE(f.open());
    f.drag({90, 70}, {100, 70});
    ASSERT_TRUE(f.context.previews[f.layer.id]);
    runSync(f.context.session->undo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.model->session(); }, 5000));
    EXPECT_FALSE(f.context.previews[f.layer.id]);
}

TEST(FreeTransformController, DecliningToRasterizeLeavesTheSessionOpenAndTheDocumentAlone)
{
    ControllerFixture f;
    LayerNode rigid(LayerID::make(), "Rigid", LayerKind::content(squareContent("test.rigid")));
    LayerNode rigid2(LayerID::make(), "Rigid 2", LayerKind::content(squareContent("test.rigid")));
    LayerNode group(LayerID::make(), "Texts", LayerKind::group({rigid, rigid2}, true));
    DocumentState state = document({200, 200}, {group});
    state.pixels[rigid.id] = LayerPixels{colorGrid(PixelRect(0, 0, 4, 4), {0, 0, 1, 1}), std::nullopt};
    state.activeLayerID = group.id;
    f.context.session = makeSession(state, f.context.features);
    std::vector<std::string> asked;
    TransformCoordinator::shared().confirmRasterize = [&asked](std::vector<std::string> names) -> Task<bool> {
        asked = names;
        co_return false;
    };
    ASSERT_TRUE(f.open());
    f.drag({2, 2}, {2, 2});
    FreeTransformBox box = f.model->session()->box();
    box.angle = 30;
    f.model->session()->setBox(box);
    f.controller->apply(f.context);
    ASSERT_TRUE(f.settle());
    TransformCoordinator::shared().confirmRasterize = &TransformCoordinator::askRasterize;
    EXPECT_EQ(asked, (std::vector<std::string>{"Rigid", "Rigid 2"}));
    ASSERT_TRUE(f.model->session());
    EXPECT_EQ(f.model->session()->box().angle, 30);
    EXPECT_EQ(f.historyCount(), 1u);
    EXPECT_EQ(TransformCoordinator::rasterizeMessage(asked),
              "\u201CRigid, Rigid 2\u201D can\u2019t be transformed this way without losing its editable content. "
              "Rasterize it and continue?");
}

TEST(TransformSnapping, EdgesAreCollectedOnceForAnUnchangedDocumentAndTheSameLayers)
{
    ControllerFixture f;
    const std::unordered_set<LayerID> none;
    const auto first = SnapDrag::make(f.context, none);
    EXPECT_TRUE(first->startedCollection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasCollectedEdges(); }, 20000));
    EXPECT_EQ(first->engine.layerEdgesX, (std::vector<double>{50, 100, 150}));
    // Again on the unchanged document: from the cache, at once.
    const auto second = SnapDrag::make(f.context, none);
    EXPECT_FALSE(second->startedCollection());
    EXPECT_EQ(second->engine.layerEdgesY, (std::vector<double>{50, 75, 100}));
    EXPECT_TRUE(second->engine.snap(PointF{52, 300}, SnapAxes::x()).didSnap());
    // Other layers excluded: collected again.
    const auto excluding = SnapDrag::make(f.context, {f.layer.id});
    EXPECT_TRUE(excluding->startedCollection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return excluding->hasCollectedEdges(); }, 20000));
    EXPECT_TRUE(excluding->engine.layerEdgesX.empty());
    // An edit in between changes the history mark.
    ASSERT_FALSE(runCatching(f.context.session->perform(LocalizedString("Transform", "t", "Test"), std::nullopt,
                                                        HistoryKind::edit, [](DocumentState& s, EditContext&) -> Task<void> {
                                                            s.canvas.dpi = 90;
                                                            co_return;
                                                        })));
    EXPECT_TRUE(SnapDrag::make(f.context, {f.layer.id})->startedCollection());
}

TEST(TransformSnapping, ADragEndingBeforeItsScanDiscardsTheResultAndSnappingOffTouchesNothing)
{
    ControllerFixture f;
    const TransformSnappingKey key{f.context.session->id(), FreeTransformSession::currentEntry(*f.context.session), {}};
    std::shared_ptr<SnapDrag> drag = SnapDrag::make(f.context, {});
    ASSERT_TRUE(drag->startedCollection());
    drag.reset();
    QTest::qWait(200);
    EXPECT_FALSE(TransformSnapping::cachedEdges(key));

    f.context.store.set(CoreSettings::snapEnabled, false);
    const auto off = SnapDrag::make(f.context, {});
    EXPECT_FALSE(off->startedCollection());
    EXPECT_TRUE(off->engine.layerEdgesX.empty());
    QTest::qWait(200);
    EXPECT_FALSE(TransformSnapping::cachedEdges(key));
}

TEST(TransformSnapping, LinesAreDrawnAsOneItemAcrossTheCanvas)
{
    ControllerFixture f;
    EXPECT_TRUE(TransformSnapping::overlay({}, f.context).empty());
    const std::vector<SnapLine> lines{{GuideAxis::vertical, 50, SnapTargetKind::layer},
                                      {GuideAxis::horizontal, 20, SnapTargetKind::guide}};
    ViewportModel unlaidOut;
    struct Unlaid : TestCanvasContext {
        ViewportModel* other = nullptr;
        ViewportModel& viewport() override { return *other; }
    } context;
    context.session = f.context.session;
    context.other = &unlaidOut;
    const auto items = TransformSnapping::overlay(lines, context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].style, TransformSnapping::snapLineStyle());
    EXPECT_EQ(items[0].path.boundingRect(), QRectF(-200, -200, 600, 600));
}

TEST(FreeTransformController, MovesSnapToLayerEdgesUnlessMetaIsHeld)
{
    for (const bool meta : {false, true}) {
        SCOPED_TRACE(meta ? "meta" : "plain");
        ControllerFixture f;
        LayerNode other = pixelLayer("other");
        DocumentState state = f.context.session->state();
        state.layers.push_back(other);
        state.pixels[other.id] = LayerPixels{colorGrid(PixelRect(0, 120, 10, 10), kRed), std::nullopt};
        state.activeLayerID = f.layer.id;
        f.context.session = makeSession(state, f.context.features);
        ASSERT_TRUE(f.open());
        // Wait for the scan of the first press, then drag the left edge near x = 10.
        f.controller->pointerDown(f.pointer({90, 70}), f.context);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.controller->snap()->hasCollectedEdges(); }, 20000));
        const ModifierFlags modifiers = meta ? Modifier::control : 0;
        f.controller->pointerDragged(f.pointer({52, 70}, modifiers));
        EXPECT_EQ(f.controller->snap()->lines.empty(), meta);
        const double left = f.model->session()->box().matrix().apply(PointF{50, 50}).x;
        EXPECT_EQ(left, meta ? 12 : 10);
        f.controller->pointerUp(f.pointer({52, 70}, modifiers), f.context);
        EXPECT_FALSE(f.controller->snap());
    }
}

/// A move tool for the registry: its own model and a count of started transforms.
struct RegisteredMoveTool : MoveToolHandle {
    MoveToolModel model;
    std::vector<FreeTransformMode> started;
    MoveToolModel& moveToolModel() override { return model; }
    void startFreeTransform(FreeTransformMode mode) override
    {
        started.push_back(mode);
        model.setPreparing(true);
    }
    bool hasLiveContext() const override { return true; }
};

struct ActivatingContext : tavrin::tests::NullCommandContext {
    std::function<void()> onActivate;
    void activateTool(const std::string& id) override
    {
        if (id == "transform.move" && onActivate) onActivate();
    }
};

TEST(TransformCoordinator, RequestsStartWithinTwoSecondsAndRegistrationsAreTheToolsOwn)
{
    TransformCoordinator coordinator;
    TransformCoordinator::Clock::time_point clock{};
    coordinator.now = [&clock] { return clock; };
    const DocumentID document = DocumentID::make();
    auto tool = std::make_shared<RegisteredMoveTool>();
    ActivatingContext context;

    // The move tool becomes active later: within 2 s it starts, after 2 s not.
    coordinator.requestFreeTransform(FreeTransformMode::scale, document, context);
    clock += std::chrono::milliseconds(1999);
    coordinator.attach(tool, document);
    EXPECT_EQ(tool->started, std::vector<FreeTransformMode>{FreeTransformMode::scale});
    EXPECT_TRUE(coordinator.isTransforming(document));
    tool->model.setPreparing(false);
    EXPECT_FALSE(coordinator.isTransforming(document));
    coordinator.detach(*tool, document);
    coordinator.requestFreeTransform(FreeTransformMode::rotate, document, context);
    clock += std::chrono::seconds(2);
    coordinator.attach(tool, document);
    EXPECT_EQ(tool->started.size(), 1u);

    // Active already: the request starts at once.
    coordinator.requestFreeTransform(FreeTransformMode::free, document, context);
    EXPECT_EQ(tool->started.back(), FreeTransformMode::free);

    // A newer registration survives the older tool's detach.
    auto newer = std::make_shared<RegisteredMoveTool>();
    coordinator.attach(newer, document);
    coordinator.detach(*tool, document);
    newer->model.setPreparing(true);
    EXPECT_TRUE(coordinator.isTransforming(document));
}

TEST(TransformCoordinator, AtMost32DocumentsKeepALastTransform)
{
    TransformCoordinator coordinator;
    std::vector<DocumentID> documents;
    for (int i = 0; i < 33; ++i) {
        documents.push_back(DocumentID::make());
        coordinator.noteTransform({AffineTransform::translation(i, 0), {}, Interpolation::bicubic}, documents.back());
    }
    EXPECT_FALSE(coordinator.lastTransform(documents[0]));
    EXPECT_EQ(coordinator.lastTransform(documents[1])->matrix.tx, 1);
    // Noting again makes a document the most recent.
    coordinator.noteTransform({AffineTransform::translation(99, 0), {}, Interpolation::nearest}, documents[1]);
    coordinator.noteTransform({}, DocumentID::make());
    EXPECT_TRUE(coordinator.lastTransform(documents[1]));
    EXPECT_FALSE(coordinator.lastTransform(documents[2]));
}

} // namespace
} // namespace tavrin::transform::tests
