// The free transform session's numeric views and change reports, and the
// transform preview of layers, groups and selected pixels.
#include "Features/Transform/Tools/FreeTransformSession.h"

#include "Core/Extensibility/EffectTypes.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Features/Transform/TransformTestSupport.h"
#include "UI/Widgets/FakeToolContext.h"


#include <cmath>
#include <limits>

namespace tavrin::transform::tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SessionFixture {
    LayerNode layer = pixelLayer();
    DocumentState state = document({2000, 1000}, {layer}, {colorGrid(PixelRect(10, 20, 100, 50), kRed)});
    FreeTransformSession session{FreeTransformMode::free, TransformTarget::layer(layer.id), RectF{10, 20, 100, 50},
                                 Interpolation::bicubic, DocumentID::make(), state, std::nullopt, {2000, 1000}};
    int changes = 0;
    SessionFixture()
    {
        session.onChange = [this] { ++changes; };
    }
};

TEST(FreeTransformSession, NumericFieldsKeepTheirUnitsAndRanges)
{
    struct Case {
        const char* name;
        void (FreeTransformSession::*set)(double);
        double value;
        double (FreeTransformSession::*get)() const;
        double expected;
        int changes;
    };
    using S = FreeTransformSession;
    const Case cases[] = {
        {"width 0", &S::setWidthPercent, 0, &S::widthPercent, 0.1, 1},
        {"width −0", &S::setWidthPercent, -0.0, &S::widthPercent, 0.1, 1},
        {"width −50", &S::setWidthPercent, -50, &S::widthPercent, -50, 1},
        {"width 250000", &S::setWidthPercent, 250000, &S::widthPercent, 100000, 1},
        {"width NaN", &S::setWidthPercent, kNaN, &S::widthPercent, 100, 0},
        {"height 100 (unchanged)", &S::setHeightPercent, 100, &S::heightPercent, 100, 0},
        {"angle 180", &S::setAngleDegrees, 180, &S::angleDegrees, 180, 1},
        {"angle −180", &S::setAngleDegrees, -180, &S::angleDegrees, 180, 1},
        {"angle 181", &S::setAngleDegrees, 181, &S::angleDegrees, -179, 1},
        {"angle 720", &S::setAngleDegrees, 720, &S::angleDegrees, 0, 0},
        {"angle −540", &S::setAngleDegrees, -540, &S::angleDegrees, 180, 1},
        {"angle ∞", &S::setAngleDegrees, kInf, &S::angleDegrees, 0, 0},
        {"pivot 200000", &S::setPivotX, 200000, &S::pivotX, 131072, 1},
        {"pivot −∞", &S::setPivotX, -kInf, &S::pivotX, -131072, 1},
        {"pivot NaN", &S::setPivotX, kNaN, &S::pivotX, 60, 0},
        {"pivot y", &S::setPivotY, 7.25, &S::pivotY, 7.25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        (f.session.*c.set)(c.value);
        EXPECT_NEAR((f.session.*c.get)(), c.expected, 1e-9);
        EXPECT_EQ(f.changes, c.changes);
    }
    SessionFixture f;
    EXPECT_EQ(f.session.positionRange().upperBound, 131072);
    const FreeTransformSession wide(FreeTransformMode::scale, std::nullopt, RectF{0, 0, 1, 1}, Interpolation::nearest,
                                    DocumentID::make(), f.state, std::nullopt, {700000, 10});
    EXPECT_EQ(wide.positionRange().lowerBound, -1200000);
}

TEST(FreeTransformSession, LinkedAndUniformScalesKeepRatioAndMirroring)
{
    struct Case {
        const char* name;
        double scaleX, scaleY;
        std::function<void(FreeTransformSession&)> change;
        double expectedX, expectedY;
    };
    const Case cases[] = {
        {"width linked", 1, 0.5, [](FreeTransformSession& s) { s.setWidth(200, true); }, 2, 1},
        {"width linked, mirrored", 0.5, -0.5, [](FreeTransformSession& s) { s.setWidth(200, true); }, 2, -2},
        {"width alone", 1, 0.5, [](FreeTransformSession& s) { s.setWidth(200, false); }, 2, 0.5},
        {"height linked from 0.001", 0.002, 0.001, [](FreeTransformSession& s) { s.setHeight(1, true); }, 0.02, 0.01},
        {"uniform", -2, 3, [](FreeTransformSession& s) { s.setUniformScale(50); }, -0.5, 0.5},
        {"uniform NaN", -2, 3, [](FreeTransformSession& s) { s.setUniformScale(kNaN); }, -2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        FreeTransformBox box = f.session.box();
        box.scaleX = c.scaleX;
        box.scaleY = c.scaleY;
        f.session.setBox(box);
        c.change(f.session);
        EXPECT_NEAR(f.session.box().scaleX, c.expectedX, 1e-12);
        EXPECT_NEAR(f.session.box().scaleY, c.expectedY, 1e-12);
    }
}

TEST(FreeTransformSession, OnlyRealChangesAreReported)
{
    SessionFixture f;
    EXPECT_EQ(f.session.box().pivotPosition, (PointF{60, 45}));
    int boxNotes = 0;
    const Subscription watching = f.session.boxProperty().observe([&] { ++boxNotes; });
    f.session.setBox(FreeTransformBox(RectF{10, 20, 100, 50}));
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(boxNotes, 0);
    f.session.setInterpolation(Interpolation::lanczos);
    EXPECT_EQ(f.changes, 1);
    f.session.setInterpolation(Interpolation::lanczos);
    EXPECT_EQ(f.changes, 1);
    f.session.setApplying(true);
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(f.session.isApplying());

    EXPECT_FALSE(f.session.transformsSelectionMask());
    const FreeTransformSession mask(FreeTransformMode::selectionMask, std::nullopt, RectF{0, 0, 4, 4},
                                    Interpolation::nearest, DocumentID::make(), f.state, std::nullopt, {10, 10});
    EXPECT_TRUE(mask.transformsSelectionMask());
    EXPECT_EQ(mask.preview(), nullptr);
    EXPECT_EQ(historyTitle(FreeTransformMode::selectionMask).resolved(), "Transform Selection");
    EXPECT_EQ(commandID(FreeTransformMode::rotate), "transform.rotate");
}

TEST(FreeTransformSession, TheHistoryMarkNoticesEditsAndUndo)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({64, 64}, {layer}, {colorGrid(PixelRect(0, 0, 8, 8), kRed)}));
    const FreeTransformSession session(FreeTransformMode::free, TransformTarget::layer(layer.id), RectF{0, 0, 8, 8},
                                       Interpolation::bicubic, doc.session->id(), doc.state(),
                                       FreeTransformSession::currentEntry(*doc.session), {64, 64});
    EXPECT_FALSE(session.documentChanged(*doc.session));
    ASSERT_FALSE(doc.edit([](DocumentState& state, EditContext&) -> Task<void> {
        state.canvas.dpi = 144;
        co_return;
    }));
    EXPECT_TRUE(session.documentChanged(*doc.session));
    runSync(doc.session->undo());
    EXPECT_FALSE(session.documentChanged(*doc.session));
    const FreeTransformSession unmarked(FreeTransformMode::free, std::nullopt, RectF{0, 0, 8, 8},
                                        Interpolation::bicubic, doc.session->id(), doc.state(), std::nullopt, {64, 64});
    EXPECT_TRUE(unmarked.documentChanged(*doc.session));
}

/// Records the live previews a preview sets.
struct PreviewRecordingContext : ui::fakes::FakeToolContext {
    std::vector<std::pair<LayerID, LayerPreview>> previews;
    void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) override
    {
        if (preview) previews.emplace_back(layer, *preview);
    }
};

TEST(TransformPreview, AGroupAndEveryLayerInsideItShowTheTransform)
{
    const LayerNode inside = pixelLayer("inside");
    const LayerNode group(LayerID::make(), "group", LayerKind::group({inside}, true));
    const DocumentState state = document({64, 64}, {group});
    TransformPreview preview(TransformTarget::layer(group.id), state);
    EXPECT_TRUE(preview.isPrepared());
    PreviewRecordingContext context;
    preview.show(AffineTransform::translation(3, 4), Interpolation::lanczos, false, context);
    ASSERT_EQ(context.previews.size(), 2u);
    EXPECT_EQ(context.previews[0].first, group.id);
    EXPECT_EQ(context.previews[1].first, inside.id);
    EXPECT_EQ(context.previews[1].second.interpolation(), Interpolation::lanczos);
    preview.show(AffineTransform::translation(3, 4), Interpolation::lanczos, true, context);
    EXPECT_EQ(context.previews.back().second.interpolation(), Interpolation::nearest);
    EXPECT_TRUE(preview.shown);

    TransformPreview missing(TransformTarget::layer(LayerID::make()), state);
    missing.show(AffineTransform::identity(), Interpolation::bicubic, false, context);
    EXPECT_TRUE(missing.shown);
    EXPECT_EQ(context.previews.size(), 4u);
}

TEST(TransformPreview, SelectedPixelsFloatOverTheRemainderAndAnEmptyLayerShowsNothing)
{
    LayerNode layer = pixelLayer();
    LayerNode empty = pixelLayer("empty");
    DocumentState state = document({64, 64}, {layer, empty}, {colorGrid(PixelRect(0, 0, 64, 64), kRed)});
    // Pixels beyond the canvas move along.
    state.pixels[layer.id].color = state.pixels[layer.id].color->writing(solidRGBA(PixelRect(-8, 0, 8, 8), kRed));
    state.selection = Selection(maskGrid(PixelRect(-8, 0, 16, 8), 1), PixelRect(0, 0, 8, 8));
    SessionDocument doc(state);

    TransformPreview preview(TransformTarget::selection(layer.id), doc.state());
    EXPECT_FALSE(preview.isPrepared());
    runSync(preview.prepare(*doc.session, doc.state()));
    ASSERT_TRUE(preview.isPrepared());
    ASSERT_TRUE(preview.floating());
    const std::optional<Image> frame = preview.composedImage(AffineTransform::translation(20, 0), true);
    ASSERT_TRUE(frame);
    const RGBABuffer shown = CoreImageEngine::render(*frame, PixelRect(0, 0, 64, 8), 64);
    auto at = [&](std::int64_t x) { return shown.pixels[std::size_t(4 * 64 + x)]; };
    expectPixel(at(4), kClear);  // the hole
    expectPixel(at(16), kRed);   // the remainder
    expectPixel(at(24), kRed);   // lifted from the canvas
    expectPixel(at(14), kRed);   // lifted from beyond the canvas
    PreviewRecordingContext context;
    preview.show(AffineTransform::translation(20, 0), Interpolation::nearest, true, context);
    ASSERT_EQ(context.previews.size(), 1u);
    EXPECT_EQ(context.previews[0].second.kind(), LayerPreview::Kind::image);

    TransformPreview nothing(TransformTarget::selection(empty.id), doc.state());
    runSync(nothing.prepareOrLog(*doc.session, doc.state()));
    EXPECT_TRUE(nothing.isPrepared());
    EXPECT_FALSE(nothing.floating());
    nothing.show(AffineTransform::identity(), Interpolation::bicubic, false, context);
    EXPECT_FALSE(nothing.shown);
    EXPECT_EQ(context.previews.size(), 1u);
}

/// A document whose renderer is missing, so that preparing a preview fails;
/// everything else is the session's.
struct RendererlessDocument : DocumentEditing {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<OffscreenRenderer> none;
    const DocumentID& id() const override { return session->id(); }
    const std::string& displayName() const override { return session->displayName(); }
    const DocumentState& state() const override { return session->state(); }
    const std::shared_ptr<OffscreenRenderer>& renderer() const override { return none; }
    std::optional<LayerID> activeLayerID() const override { return session->activeLayerID(); }
    LayerEditTarget activeEditTarget() const override { return session->activeEditTarget(); }
    std::optional<PixelRect> selectionBounds() const override { return session->selectionBounds(); }
    bool isTransactionActive() const override { return session->isTransactionActive(); }
    Task<void> perform(LocalizedString title, std::optional<std::string> symbol, HistoryKind kind, std::int64_t reserve,
                       std::shared_ptr<const RecordedCommand> recording, Body body) override
    {
        return session->perform(std::move(title), std::move(symbol), kind, reserve, std::move(recording),
                                std::move(body));
    }
    std::shared_ptr<InteractiveEdit> beginInteractive(const LocalizedString& title,
                                                      std::optional<std::string> symbol) override
    {
        return session->beginInteractive(title, std::move(symbol));
    }
    std::shared_ptr<JobHandle> runErasedJob(LocalizedString title, JobKind kind, ErasedWork work,
                                            ErasedCommit commit) override
    {
        return session->runErasedJob(std::move(title), kind, std::move(work), std::move(commit));
    }
    Task<void> undo() override { return session->undo(); }
    Task<void> redo() override { return session->redo(); }
    Task<void> jumpToHistory(std::int64_t index) override { return session->jumpToHistory(index); }
    Task<std::optional<RGBAColor>> sample(PointF at, SampleSource source, std::int64_t size) override
    {
        return session->sample(at, source, size);
    }
    Task<void> insert(ImportedDocument document, LayerTreePosition at, PlacementMode placement) override
    {
        return session->insert(std::move(document), at, placement);
    }
    Task<bool> waitUntilIdle() override { return session->waitUntilIdle(); }
    void setViewState(const DocumentViewState& view) override { session->setViewState(view); }
    Task<void> updateHoldpoints(std::shared_ptr<const RecordedCommand> recording, HoldpointBody body) override
    {
        return session->updateHoldpoints(std::move(recording), std::move(body));
    }
};

std::vector<std::pair<QtMsgType, std::string>> previewLogLines;

void collectPreviewLogLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    previewLogLines.emplace_back(type, message.toStdString());
}

TEST(TransformPreview, AFailedPreparationLogsOneErrorLineAndThrowsNothing)
{
    LayerNode layer = pixelLayer();
    DocumentState state = document({64, 64}, {layer}, {colorGrid(PixelRect(0, 0, 64, 64), kRed)});
    state.selection = Selection(maskGrid(PixelRect(0, 0, 8, 8), 1), PixelRect(0, 0, 8, 8));
    RendererlessDocument broken;
    broken.session = SessionDocument(state).session;
    TransformPreview preview(TransformTarget::selection(layer.id), broken.state());
    EXPECT_ANY_THROW(runSync(preview.prepare(broken, broken.state())));
    EXPECT_TRUE(preview.isPrepared());

    TransformPreview logged(TransformTarget::selection(layer.id), broken.state());
    previewLogLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectPreviewLogLines);
    EXPECT_NO_THROW(runSync(logged.prepareOrLog(broken, broken.state())));
    qInstallMessageHandler(previous);
    std::size_t matching = 0;
    for (const auto& [type, text] : previewLogLines)
        if (text.rfind("Transform-Vorschau nicht vorbereitet: ", 0) == 0) {
            ++matching;
            EXPECT_EQ(type, QtCriticalMsg);
        }
    EXPECT_EQ(matching, 1u);
    EXPECT_TRUE(logged.isPrepared());
    EXPECT_FALSE(logged.floating());
}

} // namespace
} // namespace tavrin::transform::tests
