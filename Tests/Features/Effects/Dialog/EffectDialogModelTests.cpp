// The effect dialog's model: its parameter pump into the preview session,
// confirming and cancelling, the problems it reports, and its watch of the
// document.
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Dialog/EffectOperation/EffectProblem.h"
#include "Features/Effects/Dialog/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::effects {
namespace {

using namespace dialogtests;
using Phase = core::PreviewSession::Phase;

struct ModelFixture : ::testing::Test {
    std::shared_ptr<RenderControl> control = std::make_shared<RenderControl>();
    std::shared_ptr<core::DocumentSession> session = twoLayerSession();
    std::shared_ptr<EffectDialogModel<Tone>> model =
        EffectDialogModel<Tone>::make(session, toneOperation(control), Tone{0.25}, Tone{0});

    bool idle() const { return model->session() && model->session()->phase() == Phase::idle() && control->renders > 0; }
    void settle()
    {
        ASSERT_TRUE(spinUntil([&] { return idle(); }));
        spinFor(40);
    }
};

TEST_F(ModelFixture, PumpPushesTheFirstChangeAtOnceAndMergesLaterOnesUntilTheRenderEnds)
{
    settle();
    control->delayMilliseconds = 150;
    const auto before = model->pushes();
    model->setParameters(Tone{0.5});
    EXPECT_EQ(model->pushes(), before);  // the pump runs from the event loop
    ASSERT_TRUE(spinUntil([&] { return model->pushes() == before + 1; }));
    ASSERT_TRUE(spinUntil([&] { return model->isRendering(); }));
    model->setParameters(Tone{0.6});
    spinFor(60);
    model->setParameters(Tone{0.7});  // merges into the waiting push
    spinFor(40);
    EXPECT_TRUE(model->isRendering());
    EXPECT_EQ(model->pushes(), before + 1);  // nothing during a render
    ASSERT_TRUE(spinUntil([&] { return model->pushes() == before + 2; }));
    control->delayMilliseconds = 0;
    spinFor(300);
    EXPECT_EQ(model->pushes(), before + 2);
    ASSERT_TRUE(spinUntil([&] { return !model->isRendering(); }));
    const auto& previews = session->previews();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_NEAR(previews.begin()->second.previewImage().render(core::PixelRect(1, 1, 1, 1))[0], 0.7f, 1e-3f);
}

TEST_F(ModelFixture, EqualAssignmentPushesAndNotifiesNothingAndResetRestoresTheDefaults)
{
    settle();
    int told = 0;
    const auto watch = model->parametersProperty().observe([&] { ++told; });
    const auto before = model->pushes();
    model->setParameters(Tone{0.25});
    spinFor(40);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(model->pushes(), before);
    model->reset();
    EXPECT_EQ(model->parameters(), Tone{0});
    EXPECT_EQ(told, 1);
    model->reset();
    EXPECT_EQ(told, 1);
}

TEST_F(ModelFixture, ConfirmPushesTheNewestRecordOnceAndMakesOneTitledEntry)
{
    settle();
    control->delayMilliseconds = 100;
    model->setParameters(Tone{0.5});
    ASSERT_TRUE(spinUntil([&] { return model->isRendering(); }));
    model->setParameters(Tone{0.9});  // waits behind the render
    const auto before = model->pushes();
    int finished = 0;
    std::optional<EffectDialogModelBase::Outcome::Kind> kind;
    model->onFinish = [&](const EffectDialogModelBase::Outcome& o) {
        ++finished;
        kind = o.kind;
    };
    const auto job = model->confirm();
    ASSERT_TRUE(job);
    EXPECT_EQ(model->pushes(), before + 1);
    EXPECT_TRUE(model->isFinished());
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->confirm());
    model->cancel();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(kind, EffectDialogModelBase::Outcome::Kind::applied);
    control->delayMilliseconds = 0;
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
    spinFor(60);
    EXPECT_EQ(model->pushes(), before + 1);  // the pump stopped
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Tone");
    EXPECT_FALSE(session->history().entries()[1].command);  // no command identifier given
    EXPECT_NEAR(session->state().pixels.at(*session->state().activeLayerID).color->pixel(3, 3)[0], 0.9f, 1e-3f);
    EXPECT_TRUE(session->previews().empty());
}

TEST(EffectDialogModel, ConfirmRecordsTheStepUnderTheCommandIdentifierUnlessTheRecordCannotBeEncoded)
{
    struct Case {
        const char* name;
        double exposure;
        bool records;
    };
    for (const Case& c : {Case{"finite", 1.5, true}, Case{"not a number", std::nan(""), false}}) {
        SCOPED_TRACE(c.name);
        auto session = twoLayerSession();
        const auto layer = *session->state().activeLayerID;
        auto exposure = std::make_shared<const ExposureAdjustment>();
        ExposureParameters p;
        p.exposure = c.exposure;
        auto model = EffectDialogModel<ExposureParameters>::make(
            session, EffectOperation<ExposureParameters>::adjustment(exposure), p, ExposureParameters{});
        model->recordedCommandID = "effects.adjust.exposure";
        const auto job = model->confirm();
        ASSERT_TRUE(job);
        ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
        ASSERT_EQ(session->history().entries().size(), 2u);  // applied either way
        const auto& entry = session->history().entries()[1];
        EXPECT_EQ(entry.title, "Exposure");
        if (!c.records) {
            EXPECT_FALSE(entry.command);
            continue;
        }
        ASSERT_TRUE(entry.command);
        EXPECT_EQ(entry.command->commandID, "effects.adjust.exposure");
        ASSERT_TRUE(entry.command->parameters);
        EXPECT_EQ(entry.command->parameters->typeID, "effects.adjust.exposure");
        EXPECT_EQ(entry.command->parameters->version, 1);
        EXPECT_EQ(entry.command->parameters->payload, R"({"exposure":1.5,"gamma":1,"offset":0})");
        EXPECT_EQ(entry.command->target, core::RecordedTarget::activeLayer());
        (void)layer;
    }
}

TEST(EffectOperation, RecordingOfARecordWithoutFieldsIsTheEmptyObject)
{
    const auto op = EffectOperation<InvertParameters>::adjustment(std::make_shared<const InvertAdjustment>());
    const auto step = op.recording(InvertParameters{}, "effects.adjust.invert");
    ASSERT_TRUE(step);
    EXPECT_EQ(step->parameters->payload, "{}");
    EXPECT_FALSE(op.isFilter);
    EXPECT_EQ(op.id, "effects.invert");
}

// ------------------------------------------------------------ problems

struct CheckCase {
    const char* name;
    bool visible;
    core::LayerLocks locks;
    enum { pixel, text, group } kind;
    bool maskTarget;
    bool hasMask;
    std::optional<EffectProblem> expected;
};

TEST(EffectProblem, CheckTestsTheActiveLayerInOrder)
{
    const core::LayerLocks none{}, position(core::LayerLocks::position), pixels(core::LayerLocks::pixels),
        transparency(core::LayerLocks::transparency);
    const std::vector<CheckCase> cases = {
        {"locked hidden text", false, pixels, CheckCase::text, false, false, EffectProblem::locked()},
        {"hidden text", false, none, CheckCase::text, false, false, EffectProblem::needsRasterize()},
        {"hidden pixel layer", false, none, CheckCase::pixel, false, false, EffectProblem::hidden()},
        {"position lock only", true, position, CheckCase::pixel, false, false, std::nullopt},
        {"transparency lock only", true, transparency, CheckCase::pixel, false, false, std::nullopt},
        {"text through its mask", true, none, CheckCase::text, true, true, std::nullopt},
        {"text mask target without mask", true, none, CheckCase::text, true, false, EffectProblem::notEditable()},
        {"pixel mask target without mask", true, none, CheckCase::pixel, true, false, EffectProblem::notEditable()},
        {"group", true, none, CheckCase::group, false, false, EffectProblem::notEditable()},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::LayerKind kind = c.kind == CheckCase::pixel ? core::LayerKind::pixel()
                               : c.kind == CheckCase::text
                                   ? core::LayerKind::content(core::OpaqueContent("example.shape", 1, "{}"))
                                   : core::LayerKind::group({}, true);
        core::LayerNode node(core::LayerID::make(), "layer", kind);
        node.isVisible = c.visible;
        node.locks = c.locks;
        core::DocumentState state = core::tests::document({8, 8}, {node});
        if (c.hasMask) state.pixels[node.id].mask = core::tests::maskGrid(core::PixelRect(0, 0, 8, 8), 1);
        state.activeLayerID = node.id;
        state.activeEditTarget = c.maskTarget ? core::LayerEditTarget::mask : core::LayerEditTarget::pixels;
        EXPECT_EQ(EffectProblem::check(state), c.expected);
    }
    core::DocumentState empty = core::tests::document({8, 8}, {core::tests::pixelLayer()});
    empty.activeLayerID.reset();
    EXPECT_EQ(EffectProblem::check(empty), EffectProblem::noLayer());
    empty.activeLayerID = core::LayerID::make();
    EXPECT_EQ(EffectProblem::check(empty), EffectProblem::noLayer());
}

TEST(EffectProblem, ErrorsAndMessages)
{
    const auto from = [](auto error) { return EffectProblem::from(std::make_exception_ptr(error)); };
    EXPECT_EQ(from(core::EditError::noActiveLayer()), EffectProblem::noLayer());
    EXPECT_EQ(from(core::EditError::layerNotFound()), EffectProblem::noLayer());
    EXPECT_EQ(from(core::EditError::layerLocked()), EffectProblem::locked());
    EXPECT_EQ(from(core::EditError::notPixelLayer()), EffectProblem::notEditable());
    EXPECT_EQ(from(core::EditError::noMask()), EffectProblem::notEditable());
    EXPECT_EQ(from(core::ContentError::needsRasterize()), EffectProblem::needsRasterize());
    EXPECT_EQ(from(EffectProblem::hidden()), EffectProblem::hidden());
    const auto hiddenLayer = core::EditError::hiddenLayer();
    EXPECT_EQ(from(hiddenLayer), EffectProblem::failed(hiddenLayer.message()));
    EXPECT_EQ(from(EffectCommandError(EffectProblem::locked(), true)),
              EffectProblem::failed("This layer is locked. Unlock it to edit its pixels."));

    EXPECT_EQ(EffectProblem::hidden().message(false), "This layer is hidden. Show it to apply the adjustment.");
    EXPECT_EQ(EffectProblem::hidden().message(true), "This layer is hidden. Show it to apply the filter.");
    EXPECT_EQ(EffectProblem::noDocument().message(true), "No document is open.");
    EXPECT_EQ(EffectProblem::failed("Broken.").message(false), "Broken.");
}

TEST(EffectDialogModel, AVisibleLayerInAHiddenGroupPassesTheCheckButTheSessionRefusesIt)
{
    using namespace core::tests;
    auto inner = pixelLayer("inner");
    core::LayerNode group(core::LayerID::make(), "group", core::LayerKind::group({inner}, true));
    group.isVisible = false;
    core::DocumentState state = document({16, 16}, {group});
    state.pixels[inner.id] = core::LayerPixels{colorGrid(core::PixelRect(0, 0, 16, 16), {1, 1, 1, 1}), std::nullopt};
    state.activeLayerID = inner.id;
    ASSERT_FALSE(EffectProblem::check(state));
    auto session = makeSession(std::move(state));
    auto model = EffectDialogModel<Tone>::make(session, toneOperation(std::make_shared<RenderControl>()), {}, {});
    EXPECT_EQ(model->problem(), EffectProblem::failed(core::EditError::hiddenLayer().message()));
    EXPECT_FALSE(model->session());
}

TEST(EffectDialogModel, BuiltWithoutADocumentReportsNoDocumentAndWatchesNothing)
{
    auto model = EffectDialogModel<Tone>::make(nullptr, toneOperation(std::make_shared<RenderControl>()), Tone{1},
                                               Tone{0});
    EXPECT_EQ(model->problem(), EffectProblem::noDocument());
    EXPECT_EQ(model->observationGeneration(), 0);
    EXPECT_FALSE(model->session());
    EXPECT_FALSE(model->confirm());
    EXPECT_FALSE(model->isFinished());
    model->reset();
    EXPECT_EQ(model->parameters(), Tone{0});
}

// ------------------------------------------------------------ the watch

TEST_F(ModelFixture, WatchRestartsOnTheFactsThePreviewDependsOnOnly)
{
    settle();
    const auto bottom = session->state().layers[0].id;
    const auto top = session->state().layers[1].id;
    struct Step {
        const char* name;
        std::function<void(core::DocumentState&)> change;
        int restarts;
        std::optional<EffectProblem> problem;
    };
    const std::vector<Step> steps = {
        {"opacity", [](core::DocumentState& s) { changeActive(s, [](core::LayerNode& n) { n.opacity = 0.5f; }); }, 0,
         std::nullopt},
        {"blend mode",
         [](core::DocumentState& s) {
             changeActive(s, [](core::LayerNode& n) { n.blendMode = core::LayerBlendMode::multiply; });
         },
         0, std::nullopt},
        {"name", [](core::DocumentState& s) { changeActive(s, [](core::LayerNode& n) { n.name = "renamed"; }); }, 0,
         std::nullopt},
        {"another active layer", [bottom](core::DocumentState& s) { s.activeLayerID = bottom; }, 1, std::nullopt},
        {"the former layer hidden",
         [top](core::DocumentState& s) { s.update(top, [](core::LayerNode& n) { n.isVisible = false; }); }, 0,
         std::nullopt},
        {"hidden", [](core::DocumentState& s) { changeActive(s, [](core::LayerNode& n) { n.isVisible = false; }); },
         1, EffectProblem::hidden()},
        {"shown", [](core::DocumentState& s) { changeActive(s, [](core::LayerNode& n) { n.isVisible = true; }); }, 1,
         std::nullopt},
        {"several facts at once",
         [top](core::DocumentState& s) {
             s.activeLayerID = top;
             s.update(top, [](core::LayerNode& n) {
                 n.isVisible = true;
                 n.locks = core::LayerLocks::position;
             });
         },
         1, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto runs = model->runsStarted();
        const auto generation = model->observationGeneration();
        edit(session, step.change);
        spinFor(60);
        EXPECT_EQ(model->observationGeneration() - generation, step.restarts);
        EXPECT_EQ(model->problem(), step.problem);
        EXPECT_EQ(bool(model->session()), !step.problem);
        EXPECT_EQ(model->runsStarted() - runs, step.problem ? 0 : step.restarts);
        if (model->session()) {
            EXPECT_EQ(model->session()->layerID(), *session->state().activeLayerID);
            EXPECT_TRUE(model->session()->isPreviewEnabled());
        }
    }
    model->cancel();
    const auto generation = model->observationGeneration();
    edit(session, [bottom](core::DocumentState& s) { s.activeLayerID = bottom; });
    spinFor(60);
    EXPECT_EQ(model->observationGeneration(), generation);
    EXPECT_FALSE(model->session());
}

TEST(EffectDialogModel, RasterizingFromTheDialogAddsOneEntryAndRestartsTwice)
{
    auto registry = std::make_shared<core::FeatureRegistry>();
    core::ExamplePackage::registerIn(*registry);
    core::LayerNode shape(core::LayerID::make(), "shape",
                          core::LayerKind::content(core::OpaqueContent::encoding(
                              "example.shape", 1, core::ExampleShapeContent::Model{{2, 2, 8, 8}, {1, 0, 0, 1}})));
    core::DocumentState state = core::tests::document({32, 32}, {shape});
    state.activeLayerID = shape.id;
    auto session = core::tests::makeSession(std::move(state), registry);
    auto control = std::make_shared<RenderControl>();
    auto model = EffectDialogModel<Tone>::make(session, toneOperation(control), Tone{0.5}, Tone{0});
    EXPECT_EQ(model->problem(), EffectProblem::needsRasterize());
    core::runSync(EffectDialogModelBase::rasterize(model));
    EXPECT_FALSE(model->problem());
    EXPECT_EQ(model->runsStarted(), 1);
    spinFor(80);
    EXPECT_EQ(model->runsStarted(), 2);
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Rasterize Layer");
    EXPECT_TRUE(model->session());
}

TEST_F(ModelFixture, AReleasedModelLeavesNoSessionAndItsLateNotificationDoesNothing)
{
    settle();
    const std::weak_ptr<EffectDialogModel<Tone>> weak = model;
    bool told = false;
    model->onFinish = [&](const auto&) { told = true; };
    EffectDialogTracker::open()[session->id()] = "effects.tone";
    model->holdTrackerEntry(session->id());
    model.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(told);
    EXPECT_FALSE(EffectDialogTracker::open().contains(session->id()));
    spinFor(40);
    EXPECT_TRUE(session->previews().empty());
    edit(session, [](core::DocumentState& s) { s.activeLayerID = s.layers[0].id; });
    spinFor(40);
}

} // namespace
} // namespace tavrin::effects
