// The opacity row of the layers panel and what stands behind it: live
// sessions that end as one undo step, the label and slider drags, the
// throttled percent field, and how panel controls start their edits.
#include "Features/Layers/Panel/OpacityControl.h"

#include "Features/Layers/Actions/InteractiveSession.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Model/LayerOps.h"
#include "Features/Layers/Panel/LayersHeader.h"
#include "Features/Layers/Panel/LayersPanel.h"
#include "Features/Layers/Panel/LayersUI.h"

#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Testing/ProbeContexts.h"
#include "UI/Widgets/NumberField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

LayerNode opacityLayer(std::string name, float opacity)
{
    LayerNode node = pixelLayer(std::move(name));
    node.opacity = opacity;
    return node;
}

/// A panel over layers of the given opacities (bottom first); `active` indexes the active one.
struct OpacityRig {
    std::shared_ptr<FeatureRegistry> registry = std::make_shared<FeatureRegistry>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    std::vector<LayerNode> layers;
    std::shared_ptr<DocumentSession> session;
    MockCommandContext context;
    std::unique_ptr<LayersPanel> panel;

    OpacityRig(std::vector<float> opacities, int active, bool selectAll = false)
        : layers(make(opacities)), session(makeSession(state(layers, active, selectAll))),
          context(session.get(), registry)
    {
        LayersPackage::registerIn(*registry);
        panel = std::make_unique<LayersPanel>(context, nullptr, defaults.get());
        panel->resize(320, 700);
        panel->show();
        spinFor(20);
    }
    static std::vector<LayerNode> make(const std::vector<float>& opacities)
    {
        std::vector<LayerNode> result;
        for (std::size_t i = 0; i < opacities.size(); ++i)
            result.push_back(opacityLayer("L" + std::to_string(i), opacities[i]));
        return result;
    }
    static DocumentState state(const std::vector<LayerNode>& layers, int active, bool selectAll)
    {
        DocumentState s = document({16, 16}, layers);
        s.setActiveLayer(layers[std::size_t(active)].id);
        if (selectAll) {
            s.selectedLayerIDs.clear();
            for (const auto& l : layers) s.selectedLayerIDs.push_back(l.id);
        }
        return s;
    }
    OpacityControl& control() { return panel->content()->header().opacity(); }
    float opacity(std::size_t i) const { return session->state().findNode(layers[i].id)->opacity; }
    std::size_t entries() const { return session->history().entries().size(); }
};

void opacitySendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// ---------------------------------------------------------------- sessions

TEST(InteractiveSession, BeginsOnTheFirstChangeAndEndsAsOneStepOrNone)
{
    LayerNode a = opacityLayer("a", 0.5f);
    auto session = makeSession(document({8, 8}, {a}));
    InteractiveSession live(session, CoreStrings::r("t", "Live"), std::nullopt);
    EXPECT_FALSE(live.isLive());
    live.commit();
    EXPECT_EQ(session->history().entries().size(), 1u);

    auto set = [&](float value) {
        live.update([&](DocumentState& s) { LayerOps::setOpacity(value, {a.id}, s); });
    };
    set(0.2f);
    EXPECT_TRUE(live.isLive());
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_FLOAT_EQ(session->state().findNode(a.id)->opacity, 0.2f);
    live.cancel();
    EXPECT_FLOAT_EQ(session->state().findNode(a.id)->opacity, 0.5f);
    EXPECT_EQ(session->history().entries().size(), 1u);

    set(0.3f);
    set(0.4f);
    live.commit();
    EXPECT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries().back().title, "Live");
    set(0.9f);
    live.commit();
    EXPECT_EQ(session->history().entries().size(), 3u) << "a used session begins a new live edit";
}

TEST(OpacityScrubber, TakesTheTargetsAndTheActiveLayersStartValue)
{
    LayerNode a = opacityLayer("a", 0.2f), b = opacityLayer("b", 0.7f);
    DocumentState state = document({8, 8}, {a, b});
    state.setActiveLayer(b.id);
    auto session = makeSession(state);
    OpacityScrubber implicit(session);
    EXPECT_EQ(implicit.ids(), std::vector<LayerID>{b.id});
    EXPECT_FLOAT_EQ(implicit.startValue(), 0.7f);
    OpacityScrubber explicitTargets(session, std::vector<LayerID>{a.id});
    EXPECT_FLOAT_EQ(explicitTargets.startValue(), 0.7f);
    explicitTargets.update(std::nanf(""));
    EXPECT_FLOAT_EQ(session->state().findNode(a.id)->opacity, 1.0f);
    explicitTargets.update(-3);
    EXPECT_FLOAT_EQ(session->state().findNode(a.id)->opacity, 0.0f);
    explicitTargets.cancel();
    EXPECT_FLOAT_EQ(session->state().findNode(a.id)->opacity, 0.2f);
    EXPECT_EQ(session->history().entries().size(), 1u);
}

// ---------------------------------------------------------------- label and slider drags

TEST(OpacityControl, TheLabelDragMovesOnePercentPerTwoPoints)
{
    struct Case {
        float start;
        double dx;
        float result;
        std::size_t steps;
    };
    const std::vector<Case> cases{
        {0.5f, 100, 1.0f, 1}, {0.5f, 160, 1.0f, 1}, {0.3f, -40, 0.1f, 1}, {0.5f, 1.5, 0.5f, 0}, {0.5f, -300, 0.0f, 1}};
    for (const Case& c : cases) {
        OpacityRig rig({c.start}, 0);
        OpacityControl& control = rig.control();
        control.scrubChanged(QPointF(c.dx / 3, 0.5));
        control.scrubChanged(QPointF(c.dx, 0.5));
        control.scrubEnded();
        EXPECT_NEAR(rig.opacity(0), c.result, 1e-6) << c.start << " " << c.dx;
        EXPECT_EQ(rig.entries(), 1 + c.steps) << c.start << " " << c.dx;
    }
}

TEST(OpacityControl, DraggingTheLabelWithTheMouseIsOneLayerOpacityStep)
{
    OpacityRig rig({0.5f}, 0);
    QLabel* label = rig.control().label();
    opacitySendMouse(label, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
    opacitySendMouse(label, QEvent::MouseMove, QPointF(25, 5), Qt::LeftButton);
    opacitySendMouse(label, QEvent::MouseMove, QPointF(45, 5), Qt::LeftButton);
    EXPECT_TRUE(rig.control().isScrubbing());
    EXPECT_EQ(rig.entries(), 1u) << "live, not yet in the history";
    opacitySendMouse(label, QEvent::MouseButtonRelease, QPointF(45, 5), Qt::NoButton);
    EXPECT_NEAR(rig.opacity(0), 0.7f, 1e-6);
    ASSERT_EQ(rig.entries(), 2u);
    EXPECT_EQ(rig.session->history().entries().back().title, "Layer Opacity");
}

TEST(OpacityControl, AllTargetsTakeTheSameValueAndOneUndoRestoresThem)
{
    OpacityRig rig({0.2f, 0.5f, 0.8f}, 1, true);
    rig.control().scrubChanged(QPointF(10, 0));
    rig.control().scrubChanged(QPointF(20, 0));
    rig.control().scrubEnded();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rig.opacity(i), 0.6f, 1e-6);
    ASSERT_EQ(rig.entries(), 2u);
    ASSERT_FALSE(runCatching(rig.session->undo()));
    EXPECT_FLOAT_EQ(rig.opacity(0), 0.2f);
    EXPECT_FLOAT_EQ(rig.opacity(1), 0.5f);
    EXPECT_FLOAT_EQ(rig.opacity(2), 0.8f);
}

TEST(OpacityControl, ASliderDragIsOneStepAndASingleStepToTheSameValueIsNone)
{
    OpacityRig rig({0.8f}, 0);
    rig.control().toggleSlider();
    OpacitySliderPopover* popover = rig.control().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_NEAR(popover->position(), 80, 1e-4);
    popover->slider()->setSliderDown(true);
    for (int v : {7000, 5000, 3000}) popover->slider()->setValue(v);
    popover->slider()->setSliderDown(false);
    EXPECT_NEAR(rig.opacity(0), 0.3f, 1e-6);
    ASSERT_EQ(rig.entries(), 2u);
    EXPECT_EQ(rig.session->history().entries().back().title, "Layer Opacity");

    popover->changed(30);
    spinFor(80);
    EXPECT_EQ(rig.entries(), 2u) << "every target already has 30 %";
    popover->changed(45);
    EXPECT_TRUE(spinUntil([&] { return rig.entries() == 3; }, 3000));
    EXPECT_NEAR(rig.opacity(0), 0.45f, 1e-6);
}

TEST(OpacityControl, AViewThatGoesAwayMidDragKeepsWhatItShowsAsOneStep)
{
    {
        OpacityRig rig({0.5f}, 0);
        rig.control().scrubChanged(QPointF(40, 0));
        rig.panel.reset();
        EXPECT_NEAR(rig.opacity(0), 0.7f, 1e-6);
        EXPECT_EQ(rig.entries(), 2u);
        ASSERT_FALSE(runCatching(rig.session->undo()));
        EXPECT_FLOAT_EQ(rig.opacity(0), 0.5f);
    }
    {
        OpacityRig rig({0.8f}, 0);
        rig.control().toggleSlider();
        OpacitySliderPopover* popover = rig.control().popover();
        ASSERT_NE(popover, nullptr);
        popover->dragBegan();
        popover->changed(20);
        rig.panel.reset();
        EXPECT_NEAR(rig.opacity(0), 0.2f, 1e-6);
        EXPECT_EQ(rig.entries(), 2u);
    }
}

// ---------------------------------------------------------------- percent field

TEST(OpacityReadout, ShowsTheWholePercentWithTiesToEven)
{
    const std::vector<std::pair<float, double>> cases{
        {0.375f, 38}, {0.625f, 62}, {0.004f, 0}, {0.996f, 100}, {0.5f, 50}, {std::nanf(""), 100}};
    for (const auto& [opacity, shown] : cases) {
        LayerNode a = opacityLayer("a", opacity);
        auto session = makeSession(document({8, 8}, {a}));
        auto model = bindDocumentModel(session);
        OpacityReadout readout;
        readout.bind(model->layer(a.id));
        EXPECT_EQ(readout.percent(), shown) << opacity;
    }
    OpacityReadout unbound;
    unbound.bind(nullptr);
    EXPECT_EQ(unbound.percent(), 100);
}

TEST(OpacityReadout, ASixtyHertzScrubShowsAboutEverySecondValueAndTheLastOneSoon)
{
    LayerNode a = opacityLayer("a", 0.0f);
    auto session = makeSession(document({8, 8}, {a}));
    auto model = bindDocumentModel(session);
    OpacityReadout readout;
    int publishes = 0;
    readout.onChange = [&] { ++publishes; };
    readout.bind(model->layer(a.id));
    OpacityScrubber scrubber(session, std::vector<LayerID>{a.id});
    QElapsedTimer clock;
    clock.start();
    for (int k = 1; k <= 30; ++k) {
        scrubber.update(float(k) / 100);
        while (clock.nsecsElapsed() < qint64(k) * 16'666'667) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const qint64 last = clock.nsecsElapsed();
    const bool shown = spinUntil([&] { return readout.percent() == 30; }, 1000);
    const double after = double(clock.nsecsElapsed() - last) / 1e9;
    EXPECT_TRUE(shown);
    // 30 ms + 1/60 s, with room for a busy machine's timer.
    EXPECT_LT(after, 0.03 + 1.0 / 60 + 0.03);
    EXPECT_LE(publishes, 22);
    EXPECT_GE(publishes, 10);
    scrubber.cancel();
}

TEST(OpacityValueField, TypingClampsAndAppliesToTheTargetsOnce)
{
    OpacityRig rig({0.4f}, 0);
    OpacityValueField& field = rig.control().valueField();
    EXPECT_EQ(field.shownValue(), 40);
    field.field().lineEdit()->setText(QStringLiteral("150"));
    field.field().commit();
    EXPECT_EQ(field.shownValue(), 100) << "the pending value shows at once";
    EXPECT_TRUE(spinUntil([&] { return rig.entries() == 2; }, 3000));
    EXPECT_FLOAT_EQ(rig.opacity(0), 1.0f);
    spinFor(60);
    EXPECT_EQ(field.shownValue(), 100);
    field.field().lineEdit()->setText(QStringLiteral("100"));
    field.field().commit();
    spinFor(60);
    EXPECT_EQ(rig.entries(), 2u);
}

// ---------------------------------------------------------------- starting edits

TEST(LayersUI, RunReturnsAtOnceReportsFailuresAndKeepsCancellationQuiet)
{
    auto registry = std::make_shared<FeatureRegistry>();
    MockCommandContext context(nullptr, registry);
    bool ran = false;
    LayersUI::run(context, [&ran]() -> Task<void> {
        ran = true;
        throw EditError::noActiveLayer();
        co_return;
    });
    EXPECT_FALSE(ran) << "the work starts later";
    EXPECT_TRUE(spinUntil([&] { return !context.hudMessages.empty(); }, 2000));
    EXPECT_TRUE(ran);
    EXPECT_EQ(context.hudMessages, std::vector<std::string>{EditError::noActiveLayer().what()});
    LayersUI::run(context, []() -> Task<void> {
        throw CancellationError();
        co_return;
    });
    spinFor(50);
    EXPECT_EQ(context.hudMessages.size(), 1u);
}
