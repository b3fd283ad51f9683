// The layer style window: its model's one live edit (written at once,
// applied as one entry or discarded), the stored styles it reads and writes,
// the window with its list, switches and buttons, and its five commands.
#include "Features/Effects/Styles/LayerStyleWindow.h"

#include "../EffectsPackage/CommandsTestSupport.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Model/HiddenEffects.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

using namespace commandtests;
using core::tests::spinUntil;

struct StyleWindowFixture : CommandsFixture {
    std::shared_ptr<core::FeatureRegistry> registry = effectsRegistry();
    std::shared_ptr<core::DocumentSession> session = oneLayerSession({0.2f, 0.6f, 0.2f, 1}, registry);
    core::LayerID layer = *session->state().activeLayerID;

    const core::LayerNode& node() const { return *session->state().findNode(layer); }
    std::vector<std::string> effectTypes() const
    {
        std::vector<std::string> types;
        for (const auto& e : *node().effects) types.push_back(e.typeID);
        return types;
    }
    std::shared_ptr<LayerStyleWindowModel> open(LayerStyleSlot slot)
    {
        return LayerStyleWindowModel::make(session, layer, slot);
    }
    void setEffects(std::vector<core::OpaqueContent> effects)
    {
        commandsEdit(session, [&](core::DocumentState& s) {
            s.update(layer, [&](core::LayerNode& n) { n.effects.mutate() = effects; });
        });
    }
};

const DropShadowStyle& testShadowStyle()
{
    static const DropShadowStyle style;
    return style;
}

TEST(LayerStyleSlots, RawValuesTitlesAndSymbols)
{
    for (LayerStyleSlot slot : LayerStyleSlots::all)
        EXPECT_EQ(LayerStyleSlots::fromRawValue(LayerStyleSlots::rawValue(slot)), slot);
    EXPECT_EQ(LayerStyleSlots::fromRawValue("DropShadow"), std::nullopt);
    EXPECT_EQ(LayerStyleSlots::fromRawValue(""), std::nullopt);
    EXPECT_EQ(LayerStyleSlots::title(LayerStyleSlot::blending).resolved(), "Blending Options");
    EXPECT_EQ(LayerStyleSlots::title(LayerStyleSlot::dropShadow).resolved(), "Drop Shadow");
    EXPECT_EQ(LayerStyleSlots::symbol(LayerStyleSlot::dropShadow), testShadowStyle().descriptor().symbol);
    EXPECT_EQ(LayerStyleSlots::symbol(LayerStyleSlot::blending), "slider.horizontal.3");
}

TEST_F(StyleWindowFixture, OpeningAtAStyleSwitchesItOnAndDrawsItBeforeAnyTouch)
{
    auto model = open(LayerStyleSlot::dropShadow);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->isOn(LayerStyleSlot::dropShadow));
    EXPECT_EQ(effectTypes(), std::vector<std::string>{"effects.style.dropShadow"});
    EXPECT_EQ(testShadowStyle().parameters(node().effects->front()), DropShadowParameters{});
    model->confirm();
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Layer Style");
}

TEST_F(StyleWindowFixture, ConfirmingAtOnceAddsOneEntryAndEveryOtherEndAddsNone)
{
    struct Case {
        const char* name;
        bool confirm;
        std::size_t entries;
    };
    for (const Case& c : {Case{"apply", true, 2}, Case{"discard", false, 1}}) {
        SCOPED_TRACE(c.name);
        auto s = oneLayerSession({0.2f, 0.6f, 0.2f, 1}, registry);
        const core::DocumentState before = s->state();
        auto model = LayerStyleWindowModel::make(s, *before.activeLayerID, LayerStyleSlot::stroke);
        int finished = 0;
        model->onFinish = [&finished] { ++finished; };
        model->setFillOpacity(40);
        if (c.confirm) model->confirm();
        else model->cancel();
        // A second answer changes nothing.
        model->confirm();
        model->cancel();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(s->history().entries().size(), c.entries);
        if (!c.confirm) {
            EXPECT_EQ(s->state().layers, before.layers);
        }
    }
}

TEST_F(StyleWindowFixture, FillOpacityIsWrittenAsAClampedFraction)
{
    struct Case {
        double percent;
        float fraction;
    };
    auto model = open(LayerStyleSlot::blending);
    for (const Case& c : {Case{150, 1.0f}, Case{-5, 0.0f}, Case{std::nan(""), 1.0f}, Case{25, 0.25f},
                          Case{std::numeric_limits<double>::infinity(), 1.0f}}) {
        model->setFillOpacity(c.percent);
        EXPECT_FLOAT_EQ(node().fillOpacity, c.fraction) << c.percent;
    }
}

TEST_F(StyleWindowFixture, StylesKeepTheirPlaceAndOnlyTheFirstOfTwoIsRewritten)
{
    DropShadowParameters first;
    first.distance = 9;
    DropShadowParameters second;
    second.distance = 20;
    const core::OpaqueContent foreign("other.style", 1, "{}");
    setEffects({testShadowStyle().content(first), foreign, testShadowStyle().content(second)});
    auto model = open(LayerStyleSlot::blending);
    EXPECT_EQ(model->dropShadow(), first);
    DropShadowParameters changed = first;
    changed.distance = 12;
    model->setDropShadow(changed);
    model->setOn(LayerStyleSlot::colorOverlay, true);
    EXPECT_EQ(effectTypes(), (std::vector<std::string>{"effects.style.dropShadow", "other.style",
                                                       "effects.style.dropShadow", "effects.style.colorOverlay"}));
    EXPECT_EQ(testShadowStyle().parameters(node().effects->at(0)), changed);
    EXPECT_EQ(testShadowStyle().parameters(node().effects->at(2)), second);
    model->setOn(LayerStyleSlot::dropShadow, false);
    EXPECT_EQ(effectTypes(), (std::vector<std::string>{"other.style", "effects.style.colorOverlay"}));
}

TEST_F(StyleWindowFixture, AHiddenStyleOpensOffAndMovesIntoTheEffectsWhenSwitchedOn)
{
    DropShadowParameters hidden;
    hidden.angle = 45;
    commandsEdit(session, [&](core::DocumentState& s) {
        s.update(layer, [&](core::LayerNode& n) {
            core::HiddenEffects::store(n, {{testShadowStyle().content(hidden), false}});
        });
    });
    {
        auto model = open(LayerStyleSlot::blending);
        EXPECT_FALSE(model->isOn(LayerStyleSlot::dropShadow));
        EXPECT_EQ(model->dropShadow(), hidden);
        model->confirm();
        EXPECT_TRUE(node().hiddenEffect("effects.style.dropShadow"));
        EXPECT_TRUE(node().effects->empty());
    }
    auto model = open(LayerStyleSlot::blending);
    model->setOn(LayerStyleSlot::dropShadow, true);
    model->confirm();
    EXPECT_FALSE(node().hiddenEffect("effects.style.dropShadow"));
    ASSERT_EQ(effectTypes(), std::vector<std::string>{"effects.style.dropShadow"});
    EXPECT_EQ(testShadowStyle().parameters(node().effects->front()), hidden);
}

TEST_F(StyleWindowFixture, AnUnreadableStoredStyleSurvivesOpeningAndApplyingUntilItIsEdited)
{
    const core::OpaqueContent newer("effects.style.dropShadow", 99, R"({"distance":3})");
    const core::OpaqueContent damaged("effects.style.dropShadow", 1, "not json");
    for (const core::OpaqueContent& stored : {newer, damaged}) {
        SCOPED_TRACE(stored.payload);
        setEffects({stored});
        auto model = open(LayerStyleSlot::dropShadow);
        EXPECT_TRUE(model->isOn(LayerStyleSlot::dropShadow));
        EXPECT_EQ(model->dropShadow(), DropShadowParameters{});
        model->setFillOpacity(50);
        model->confirm();
        ASSERT_EQ(node().effects->size(), 1u);
        EXPECT_EQ(node().effects->front(), stored);

        auto edited = open(LayerStyleSlot::dropShadow);
        DropShadowParameters far;
        far.distance = 30;
        edited->setDropShadow(far);
        edited->confirm();
        EXPECT_EQ(testShadowStyle().parameters(node().effects->front()), far);
    }
}

TEST_F(StyleWindowFixture, ARecordThatCannotBeEncodedKeepsTheStoredStyle)
{
    DropShadowParameters kept;
    kept.distance = 7;
    setEffects({testShadowStyle().content(kept)});
    auto model = open(LayerStyleSlot::blending);
    DropShadowParameters broken = kept;
    broken.opacity = std::nan("");
    model->setDropShadow(broken);
    model->confirm();
    ASSERT_EQ(effectTypes(), std::vector<std::string>{"effects.style.dropShadow"});
    EXPECT_EQ(testShadowStyle().parameters(node().effects->front()), kept);
}

TEST_F(StyleWindowFixture, ResetReturnsTheSelectedSlotToItsDefaults)
{
    auto model = open(LayerStyleSlot::blending);
    DropShadowParameters shadow;
    shadow.knocksOutLayer = false;
    shadow.distance = 40;
    model->setDropShadow(shadow);
    model->setFillOpacity(30);
    model->reset();
    EXPECT_EQ(model->fillOpacity(), 100);
    EXPECT_TRUE(model->dropShadow().knocksOutLayer);
    EXPECT_EQ(model->dropShadow().distance, 40);  // only the knock-out
    EXPECT_TRUE(node().effects->empty());          // the shadow is still off
    model->setSelection(LayerStyleSlot::dropShadow);
    model->reset();
    EXPECT_EQ(model->dropShadow(), DropShadowParameters{});
}

TEST_F(StyleWindowFixture, AdjustmentLayersAndMissingLayersOpenNothing)
{
    EXPECT_FALSE(LayerStyleWindowModel::make(session, core::LayerID::make(), LayerStyleSlot::blending));
    commandsEdit(session, [&](core::DocumentState& s) {
        s.update(layer, [](core::LayerNode& n) {
            n.kind = core::LayerKind::adjustment(core::OpaqueContent("effects.invert", 1, "{}"));
        });
    });
    EXPECT_FALSE(open(LayerStyleSlot::dropShadow));
    EXPECT_EQ(session->history().entries().size(), 2u);
}

// ---------------------------------------------------------------- the window and its commands

struct StyleWindowOnScreen : StyleWindowFixture {
    std::shared_ptr<CommandsWindow> window = std::make_shared<CommandsWindow>(session, registry);
    const core::CommandDescriptor& command(const char* id) const { return registry->commands().at(id); }
    LayerStyleWindowView* view() const
    {
        return window->panel ? window->panel->findChild<LayerStyleWindowView*>() : nullptr;
    }
};

TEST_F(StyleWindowOnScreen, DropShadowOpensAtItsRowAndEscapeLeavesTheDocumentAsItWas)
{
    const core::DocumentState before = session->state();
    ASSERT_TRUE(command("effects.style.dropShadow").enabled(*window));
    core::runSync(command("effects.style.dropShadow").perform(*window));
    ASSERT_TRUE(view());
    EXPECT_EQ(window->panelID, "effects.style");
    EXPECT_EQ(view()->model()->selection(), LayerStyleSlot::dropShadow);
    EXPECT_TRUE(view()->slotSwitch(LayerStyleSlot::dropShadow)->isChecked());
    EXPECT_EQ(effectTypes(), std::vector<std::string>{"effects.style.dropShadow"});
    // Open: every effect command of this document waits.
    EXPECT_FALSE(command("effects.style.stroke").enabled(*window));
    EXPECT_FALSE(command("effects.adjust.invert").enabled(*window));
    window->panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->panel));
    QTest::keyClick(window->panel, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !window->panel; }));
    EXPECT_EQ(session->state().layers, before.layers);
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_TRUE(EffectDialogTracker::open().empty());
    EXPECT_TRUE(command("effects.style.stroke").enabled(*window));
}

TEST_F(StyleWindowOnScreen, BlendingOptionsAppliedAtOnceAddOneEntryAndTheKnockOutWaitsForTheShadow)
{
    core::runSync(command("effects.style.blendingOptions").perform(*window));
    ASSERT_TRUE(view());
    EXPECT_TRUE(effectTypes().empty());
    auto* knockOut = view()->settings()->findChild<QCheckBox*>();
    ASSERT_TRUE(knockOut);
    EXPECT_FALSE(knockOut->isEnabled());
    view()->slotSwitch(LayerStyleSlot::dropShadow)->click();
    EXPECT_TRUE(knockOut->isEnabled());
    view()->slotSwitch(LayerStyleSlot::dropShadow)->click();
    EXPECT_FALSE(knockOut->isEnabled());
    view()->applyButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !window->panel; }));
    ASSERT_EQ(session->history().entries().size(), 2u);
    EXPECT_EQ(session->history().entries()[1].title, "Layer Style");
    EXPECT_TRUE(effectTypes().empty());
}

TEST_F(StyleWindowOnScreen, ClosingThePanelDiscardsAndSelectingARowShowsItsSettings)
{
    core::runSync(command("effects.style.blendingOptions").perform(*window));
    ASSERT_TRUE(view());
    QWidget* first = view()->settings();
    view()->slotButton(LayerStyleSlot::stroke)->click();
    EXPECT_EQ(view()->model()->selection(), LayerStyleSlot::stroke);
    EXPECT_NE(view()->settings(), first);
    EXPECT_FALSE(view()->model()->isOn(LayerStyleSlot::stroke));  // choosing a row switches nothing
    view()->slotSwitch(LayerStyleSlot::stroke)->click();
    EXPECT_EQ(effectTypes(), std::vector<std::string>{"effects.style.stroke"});
    window->panel->close();
    ASSERT_TRUE(spinUntil([&] { return !window->panel; }));
    EXPECT_TRUE(effectTypes().empty());
    EXPECT_EQ(session->history().entries().size(), 1u);
    EXPECT_TRUE(EffectDialogTracker::open().empty());
}

TEST_F(StyleWindowOnScreen, AWindowDestroyedWithoutAnAnswerGivesTheDocumentAndItsCommandsBack)
{
    const core::DocumentState before = session->state();
    auto model = LayerStyleWindow::present(LayerStyleSlot::colorOverlay, *window);
    ASSERT_TRUE(model && window->panel);
    EXPECT_EQ(effectTypes(), std::vector<std::string>{"effects.style.colorOverlay"});
    model.reset();
    delete window->panel.data();  // no close event reaches the window
    EXPECT_TRUE(EffectDialogTracker::open().empty());
    EXPECT_EQ(session->state().layers, before.layers);
    EXPECT_TRUE(command("effects.style.colorOverlay").enabled(*window));
}

TEST_F(StyleWindowOnScreen, TheCommandsWaitForJobsAndOpenNothingOnAnAdjustmentLayer)
{
    EffectDialogTracker::open()[session->id()] = "effects.levels";
    EXPECT_FALSE(command("effects.style.outerGlow").enabled(*window));
    EXPECT_FALSE(LayerStyleWindow::present(LayerStyleSlot::outerGlow, *window));
    EffectDialogTracker::open().clear();
    commandsEdit(session, [&](core::DocumentState& s) {
        s.update(layer, [](core::LayerNode& n) {
            n.kind = core::LayerKind::adjustment(core::OpaqueContent("effects.invert", 1, "{}"));
        });
    });
    EXPECT_FALSE(command("effects.style.outerGlow").enabled(*window));
    EXPECT_FALSE(LayerStyleWindow::present(LayerStyleSlot::outerGlow, *window));
    EXPECT_FALSE(window->panel);
    EXPECT_TRUE(EffectDialogTracker::open().empty());
}

} // namespace
} // namespace tavrin::effects
