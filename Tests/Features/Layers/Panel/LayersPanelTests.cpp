// The layers panel around its list: the notice without a document, the list
// height and its handle, the header's blend-mode picker and lock bar, and the
// footer's buttons and adjustment menu.
#include "Features/Layers/Panel/LayersPanel.h"

#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayersFooter.h"
#include "Features/Layers/Panel/LayersHeader.h"
#include "Features/Layers/Panel/OpacityControl.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Examples/ExamplePackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Testing/ProbeContexts.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

/// A panel over a session of `layers` (bottom first) with `active` and `selected`.
struct PanelRig {
    std::shared_ptr<FeatureRegistry> registry = std::make_shared<FeatureRegistry>();
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    std::shared_ptr<DocumentSession> session;
    MockCommandContext context;
    std::unique_ptr<LayersPanel> panel;

    PanelRig(std::vector<LayerNode> layers, std::optional<LayerID> active, std::vector<LayerID> selected = {})
        : session(makeSession(panelState(std::move(layers), active, selected))), context(session.get(), registry)
    {
        LayersPackage::registerIn(*registry);
        panel = std::make_unique<LayersPanel>(context, nullptr, defaults.get());
        panel->resize(300, 700);
        panel->show();
        spinFor(20);
    }
    static DocumentState panelState(std::vector<LayerNode> layers, std::optional<LayerID> active,
                                    std::vector<LayerID> selected)
    {
        DocumentState state = document({32, 32}, std::move(layers));
        state.setActiveLayer(active);
        if (!active) state.activeLayerID.reset();
        state.selectedLayerIDs = std::move(selected);
        return state;
    }
    LayersHeader& header() { return panel->content()->header(); }
    LayersFooter& footer() { return panel->content()->footer(); }
    std::size_t entries() const { return session->history().entries().size(); }
    const LayerNode& node(const LayerID& id) const { return *session->state().findNode(id); }
    void waitForEntries(std::size_t count) { EXPECT_TRUE(spinUntil([&] { return entries() == count; }, 3000)); }
    void activate(const LayerID& id, std::vector<LayerID> selected = {})
    {
        DocumentViewState view;
        view.activeLayerID = id;
        view.selectedLayerIDs = selected.empty() ? std::vector<LayerID>{id} : std::move(selected);
        session->setViewState(view);
        spinFor(20);
    }
};

LayerNode panelLayer(std::string name, LayerBlendMode mode = LayerBlendMode::normal)
{
    LayerNode node = pixelLayer(std::move(name));
    node.blendMode = mode;
    return node;
}

LayerNode panelGroup(std::string name, std::vector<LayerNode> children, LayerBlendMode mode)
{
    LayerNode node(LayerID::make(), std::move(name), LayerKind::group(std::move(children), true));
    node.blendMode = mode;
    return node;
}

/// An adjustment with its own identifier, menu section and order.
class PanelTestAdjustment final : public TypedAdjustment<ExampleExposureParameters> {
public:
    PanelTestAdjustment(std::string id, std::string section, std::int64_t order)
    {
        descriptor_.id = id;
        descriptor_.title = LocalizedString("Layers", id, id);
        descriptor_.symbol = "circle";
        descriptor_.order = order;
        descriptor_.menuSection = std::move(section);
    }
    const AdjustmentDescriptor& descriptor() const override { return descriptor_; }
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override
    {
        return inner_.migrate(payload, fromVersion);
    }
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    Image apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const override
    {
        return inner_.apply(image, p, context);
    }

private:
    AdjustmentDescriptor descriptor_;
    ExampleExposure inner_;
};

} // namespace

// ---------------------------------------------------------------- frame and height

TEST(LayersPanel, WithoutADocumentOnlyTheNoticeShows)
{
    auto registry = std::make_shared<FeatureRegistry>();
    MockCommandContext context(nullptr, registry);
    auto defaults = UserDefaults::temporary();
    LayersPanel panel(context, nullptr, defaults.get());
    ASSERT_NE(panel.notice(), nullptr);
    EXPECT_EQ(panel.notice()->text(), QStringLiteral("No document open"));
    EXPECT_EQ(panel.content(), nullptr);
    EXPECT_EQ(panel.controller(), nullptr);
    EXPECT_GE(panel.notice()->minimumHeight(), 80);
}

TEST(LayersPanel, TheStoredHeightIsShownWithinItsLimits)
{
    struct Case {
        QVariant stored;
        double shown;
    };
    const std::vector<Case> cases{
        {QVariant(), 300}, {50.0, 120}, {2000.0, 900}, {450.0, 450}, {std::nan(""), 300}, {QStringLiteral("nan"), 300}};
    for (const Case& c : cases) {
        auto defaults = UserDefaults::temporary();
        if (c.stored.isValid()) defaults->set(QString::fromLatin1(LayerListHeight::key), c.stored);
        EXPECT_EQ(LayerListHeight::read(*defaults), c.shown) << c.stored.toString().toStdString();
    }
    EXPECT_EQ(LayerListHeight::accessibilityValue(300), QStringLiteral("300 pt"));
    EXPECT_EQ(LayerListHeight::accessibilityValue(299.9), QStringLiteral("299 pt"));
}

TEST(LayersPanel, TheHandleDragsAndStepsTheListHeightAndStoresIt)
{
    struct Case {
        std::optional<double> stored;
        std::optional<double> drag; // none: an accessibility step
        bool increment;
        double result;
    };
    const std::vector<Case> cases{
        {std::nullopt, -500, false, 120}, {std::nullopt, 1000, false, 900}, {50, 30, false, 150},
        {890, std::nullopt, true, 900},   {130, std::nullopt, false, 120},  {std::nullopt, std::nullopt, true, 336},
    };
    for (const Case& c : cases) {
        PanelRig rig({panelLayer("a")}, std::nullopt);
        if (c.stored) rig.defaults->set(QString::fromLatin1(LayerListHeight::key), *c.stored);
        ListResizeHandle& handle = rig.panel->content()->handle();
        if (c.drag) {
            handle.dragChanged(*c.drag / 2);
            handle.dragChanged(*c.drag);
            handle.dragEnded();
        } else {
            handle.accessibilityAdjust(c.increment);
        }
        EXPECT_EQ(rig.defaults->doubleValue(QString::fromLatin1(LayerListHeight::key)), c.result);
        EXPECT_EQ(rig.panel->content()->listHeight(), int(c.result));
    }
}

// ---------------------------------------------------------------- header

TEST(LayersHeader, WithoutAnActiveLayerTheHeaderIsDisabledAndEveryToggleOff)
{
    LayerNode locked = panelLayer("locked");
    locked.locks = LayerLocks::all;
    PanelRig rig({locked}, std::nullopt);
    EXPECT_FALSE(rig.header().isEnabled());
    for (std::size_t i = 0; i < LockBar::items().size(); ++i) EXPECT_FALSE(rig.header().lockBar().toggle(i)->isChecked());
    EXPECT_EQ(rig.header().picker().currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(rig.header().picker().toolTip(), QStringLiteral("Normal"));
    EXPECT_FALSE(rig.header().picker().isEnabled());
    EXPECT_EQ(rig.header().opacity().valueField().shownValue(), 100);
}

TEST(LayersHeader, LockPositionFollowsTheTargetsAndTheTogglesShowTheActiveLayer)
{
    LayerNode a = panelLayer("a");
    a.locks = LayerLocks::position;
    LayerNode b = panelLayer("b");
    PanelRig rig({a, b}, b.id, {a.id, b.id});
    LockBar& bar = rig.header().lockBar();
    EXPECT_FALSE(bar.toggle(2)->isChecked());
    bar.press(2);
    rig.waitForEntries(2);
    EXPECT_TRUE(rig.node(a.id).locks.contains(LayerLocks::position));
    EXPECT_TRUE(rig.node(b.id).locks.contains(LayerLocks::position));
    EXPECT_TRUE(bar.toggle(2)->isChecked());
    bar.press(2);
    rig.waitForEntries(3);
    EXPECT_FALSE(rig.node(a.id).locks.contains(LayerLocks::position));
    EXPECT_FALSE(rig.node(b.id).locks.contains(LayerLocks::position));
    EXPECT_FALSE(bar.toggle(2)->isChecked());
    EXPECT_EQ(rig.session->history().entries().back().title, "Lock Layer");
}

TEST(LayersHeader, LockAllAndLockPositionAreTogglesOfTheirOwnBits)
{
    LayerNode a = panelLayer("a");
    a.locks = LayerLocks{LayerLocks::position, LayerLocks::all};
    PanelRig rig({a}, a.id, {a.id});
    LockBar& bar = rig.header().lockBar();
    EXPECT_TRUE(bar.toggle(2)->isChecked());
    EXPECT_TRUE(bar.toggle(3)->isChecked());
    bar.press(3);
    rig.waitForEntries(2);
    EXPECT_TRUE(bar.toggle(2)->isChecked());
    EXPECT_FALSE(bar.toggle(3)->isChecked());
}

TEST(LayersHeader, ThePickerHoldsOneItemUntilItOpensAndFollowsTheKindOfLayer)
{
    LayerNode pixel = panelLayer("pixel", LayerBlendMode::screen);
    LayerNode group = panelGroup("group", {panelLayer("child")}, LayerBlendMode::passThrough);
    PanelRig rig({pixel, group}, group.id);
    BlendModePicker& picker = rig.header().picker();
    EXPECT_EQ(picker.count(), 1);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Pass Through"));
    EXPECT_TRUE(picker.isEnabled());

    picker.menuNeedsUpdate();
    const auto groupModes = picker.modes();
    ASSERT_EQ(groupModes.size(), 16u);
    EXPECT_EQ(groupModes.front(), LayerBlendMode::passThrough);
    EXPECT_EQ(picker.count(), 16 + 5); // six sections, five separators
    EXPECT_EQ(picker.currentIndex(), 0);

    rig.activate(pixel.id);
    EXPECT_EQ(picker.count(), 1);
    EXPECT_EQ(picker.currentText(), QStringLiteral("Screen"));
    picker.menuNeedsUpdate();
    const auto pixelModes = picker.modes();
    EXPECT_EQ(pixelModes.size(), 15u);
    EXPECT_EQ(std::count(pixelModes.begin(), pixelModes.end(), LayerBlendMode::passThrough), 0);
    EXPECT_EQ(picker.itemData(picker.currentIndex()).toString(), QStringLiteral("screen"));
}

TEST(LayersHeader, APickIsOneBlendModeStepForAllTargetsAndNoneWhenNothingChanges)
{
    LayerNode a = panelLayer("a"), b = panelLayer("b", LayerBlendMode::multiply), c = panelLayer("c");
    PanelRig rig({a, b, c}, c.id, {a.id, b.id, c.id});
    BlendModePicker& picker = rig.header().picker();
    auto pick = [&](LayerBlendMode mode) {
        picker.menuNeedsUpdate();
        const int index = picker.findData(QString::fromStdString(std::string(rawValue(mode))));
        ASSERT_GE(index, 0);
        picker.selected(index);
    };
    pick(LayerBlendMode::multiply);
    rig.waitForEntries(2);
    for (const LayerID& id : {a.id, b.id, c.id}) EXPECT_EQ(rig.node(id).blendMode, LayerBlendMode::multiply);
    EXPECT_EQ(rig.session->history().entries().back().title, "Blend Mode");
    pick(LayerBlendMode::multiply);
    spinFor(100);
    EXPECT_EQ(rig.entries(), 2u);
}

TEST(LayersHeader, PassThroughGoesToGroupsOnlyAndOtherLayersGetNormal)
{
    LayerNode group = panelGroup("group", {panelLayer("child")}, LayerBlendMode::normal);
    LayerNode pixel = panelLayer("pixel", LayerBlendMode::screen);
    PanelRig rig({pixel, group}, group.id, {group.id, pixel.id});
    BlendModePicker& picker = rig.header().picker();
    picker.menuNeedsUpdate();
    picker.selected(picker.findData(QStringLiteral("passThrough")));
    rig.waitForEntries(2);
    EXPECT_EQ(rig.node(group.id).blendMode, LayerBlendMode::passThrough);
    EXPECT_EQ(rig.node(pixel.id).blendMode, LayerBlendMode::normal);
}

TEST(LayersHeader, AnItemWithoutAModeDoesNothing)
{
    LayerNode a = panelLayer("a");
    PanelRig rig({a}, a.id);
    BlendModePicker& picker = rig.header().picker();
    picker.addItem(QStringLiteral("stray"), QStringLiteral("notAMode"));
    picker.selected(picker.count() - 1);
    spinFor(50);
    EXPECT_EQ(rig.entries(), 1u);
}

TEST(OpacityLockLayout, SharesARowWhenBothFitAndWrapsOtherwise)
{
    QWidget host;
    auto* layout = new OpacityLockLayout(8, 6, &host);
    auto* first = new QWidget(&host);
    auto* second = new QWidget(&host);
    first->setFixedSize(100, 20);
    second->setFixedSize(80, 24);
    layout->addWidget(first);
    layout->addWidget(second);
    EXPECT_EQ(layout->sizeFor(188), QSize(188, 24));
    EXPECT_EQ(layout->sizeFor(187), QSize(187, 50));
    EXPECT_EQ(layout->sizeFor(-1), QSize(100, 50));
    layout->setGeometry(QRect(0, 0, 300, 24));
    EXPECT_EQ(first->geometry(), QRect(0, 2, 100, 20));
    EXPECT_EQ(second->geometry(), QRect(220, 0, 80, 24));
    layout->setGeometry(QRect(0, 0, 150, 50));
    EXPECT_EQ(second->geometry(), QRect(0, 26, 80, 24));
}

// ---------------------------------------------------------------- footer

TEST(LayersFooter, DeleteIsEnabledOnlyWhenALayerWouldRemain)
{
    struct Case {
        const char* name;
        int layers;
        std::vector<int> selected; // indexes; 100 + i: the i-th child of the group at index 0
        bool group;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"one of one", 1, {0}, false, false},
        {"one of two", 2, {0}, false, true},
        {"two of two", 2, {0, 1}, false, false},
        {"group and its child beside a further layer", 2, {0, 100}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<LayerNode> layers;
        LayerNode child = panelLayer("child");
        for (int i = 0; i < c.layers; ++i)
            layers.push_back(c.group && i == 0 ? panelGroup("group", {child}, LayerBlendMode::passThrough)
                                               : panelLayer("L" + std::to_string(i)));
        std::vector<LayerID> selected;
        for (int i : c.selected) selected.push_back(i >= 100 ? child.id : layers[std::size_t(i)].id);
        PanelRig rig(layers, selected.front(), selected);
        rig.activate(selected.front(), selected);
        EXPECT_EQ(rig.footer().deleteButton()->isEnabled(), c.enabled) << c.name;
    }
}

TEST(LayersFooter, AddLayerMaskFollowsTheActiveLayersMask)
{
    LayerNode masked = panelLayer("masked");
    masked.mask = LayerMaskInfo{};
    LayerNode plain = panelLayer("plain");
    PanelRig rig({masked, plain}, masked.id);
    EXPECT_FALSE(rig.footer().addMaskButton()->isEnabled());
    rig.activate(plain.id);
    EXPECT_TRUE(rig.footer().addMaskButton()->isEnabled());
    rig.footer().addMaskButton()->click();
    rig.waitForEntries(2);
    EXPECT_TRUE(rig.node(plain.id).mask.has_value());
    EXPECT_FALSE(rig.footer().addMaskButton()->isEnabled());
}

TEST(LayersFooter, NewLayerNewGroupAndDeleteAreOneStepEach)
{
    LayerNode a = panelLayer("a"), b = panelLayer("b");
    PanelRig rig({a, b}, b.id, {b.id});
    rig.footer().newLayerButton()->click();
    rig.waitForEntries(2);
    EXPECT_EQ(rig.session->state().layers.size(), 3u);
    EXPECT_EQ(rig.session->state().activeLayer()->name, "Layer 1");
    rig.footer().newGroupButton()->click();
    rig.waitForEntries(3);
    EXPECT_EQ(rig.session->state().activeLayer()->blendMode, LayerBlendMode::passThrough);
    rig.footer().deleteButton()->click();
    rig.waitForEntries(4);
    EXPECT_EQ(rig.session->state().layers.size(), 3u);
}

TEST(LayersFooter, TheAdjustmentMenuListsToneColorAndOtherByOrder)
{
    FeatureRegistry registry;
    EXPECT_TRUE(AdjustmentMenuButton::sections(registry).empty());
    registry.registerAdjustment(std::make_shared<PanelTestAdjustment>("t.color20", "color", 20));
    registry.registerAdjustment(std::make_shared<PanelTestAdjustment>("t.color10", "color", 10));
    registry.registerAdjustment(std::make_shared<PanelTestAdjustment>("t.filter", "filter", 1));
    registry.registerAdjustment(std::make_shared<PanelTestAdjustment>("t.other", "other", 5));
    registry.registerAdjustment(std::make_shared<PanelTestAdjustment>("t.tone", "tone", 99));
    std::vector<std::vector<std::string>> ids;
    for (const auto& section : AdjustmentMenuButton::sections(registry)) {
        ids.emplace_back();
        for (const auto& type : section) ids.back().push_back(type->descriptor().id);
    }
    const std::vector<std::vector<std::string>> expected{{"t.tone"}, {"t.color10", "t.color20"}, {"t.other"}};
    EXPECT_EQ(ids, expected);
}

TEST(LayersFooter, TheAdjustmentMenuIsFilledOnOpeningAndAddsTheLayer)
{
    LayerNode a = panelLayer("a");
    PanelRig rig({a}, a.id);
    AdjustmentMenuButton* button = rig.footer().adjustmentMenu();
    EXPECT_FALSE(button->isEnabled());
    rig.registry->registerAdjustment(std::make_shared<ExampleExposure>());
    rig.registry->registerAdjustment(std::make_shared<PanelTestAdjustment>("t.tone", "tone", 1));
    button->refresh();
    EXPECT_TRUE(button->isEnabled());
    button->menuNeedsUpdate();
    EXPECT_GE(button->menu()->actions().size(), 1);
    button->choose(QStringLiteral("t.tone"));
    rig.waitForEntries(2);
    EXPECT_EQ(rig.session->state().layers.size(), 2u);
    button->choose(QStringLiteral("no.such.adjustment"));
    spinFor(50);
    EXPECT_EQ(rig.entries(), 2u);
}

