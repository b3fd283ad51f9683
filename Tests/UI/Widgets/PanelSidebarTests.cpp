#include "UI/Widgets/PanelLayoutState.h"
#include "UI/Widgets/PanelSidebar.h"

#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Widgets/FakePanelContext.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

core::PanelDescriptor panel(std::string id, std::string group, std::int64_t order)
{
    core::PanelDescriptor descriptor;
    descriptor.id = id;
    descriptor.title = core::LocalizedString("UI", id, id);
    descriptor.group = core::PanelGroupID(std::move(group));
    descriptor.order = order;
    descriptor.make = [id](core::PanelContext&) { return core::ViewRequest(id); };
    return descriptor;
}

// Builds a label naming the view, so tests can see which panel shows.
QWidget* makeLabel(const core::ViewRequest& request)
{
    auto* label = new QLabel(QString::fromStdString(request.viewID));
    label->setObjectName(QString::fromStdString(request.viewID));
    return label;
}

std::vector<QString> ids(const std::vector<PanelSidebar::Group>& groups)
{
    std::vector<QString> result;
    for (const auto& group : groups) result.push_back(group.id);
    return result;
}

} // namespace

TEST(PanelLayoutState, EmptyDefaultsGiveTheDefaultLayout)
{
    auto defaults = core::UserDefaults::temporary();
    PanelLayoutState state(*defaults);
    EXPECT_TRUE(state.collapsed().empty());
    EXPECT_TRUE(state.selectedTab().empty());
    EXPECT_TRUE(state.isSidebarVisible());
}

TEST(PanelLayoutState, DamagedStoredValuesReadAsTheDefaultLayout)
{
    struct Case {
        const char* name;
        QVariant collapsed;
        QVariant tabs;
        std::set<QString> expectedCollapsed;
        std::map<QString, QString> expectedTabs;
    };
    const Case cases[] = {
        {"one numeric tab", QStringList{"layers"}, QVariantMap{{"layers", "layers.list"}, {"colour", 3}},
         {"layers"}, {}},
        {"wrong types", QVariant(42), QVariant(QStringList{"a"}), {}, {}},
        {"list with a number", QVariantList{"a", 3}, QVariant(true), {}, {}},
        {"repeated ids merge", QStringList{"a", "a", "b"}, QVariantMap{{"g", "p"}}, {"a", "b"}, {{"g", "p"}}},
    };
    for (const Case& c : cases) {
        auto defaults = core::UserDefaults::temporary();
        defaults->set(PanelLayoutState::collapsedKey, c.collapsed);
        defaults->set(PanelLayoutState::tabsKey, c.tabs);
        PanelLayoutState state(*defaults);
        EXPECT_EQ(state.collapsed(), c.expectedCollapsed) << c.name;
        EXPECT_EQ(state.selectedTab(), c.expectedTabs) << c.name;
    }
}

TEST(PanelLayoutState, ChangesAreSavedAndAnnouncedOnlyWhenDifferent)
{
    auto defaults = core::UserDefaults::temporary();
    defaults->set(PanelLayoutState::tabsKey, QVariantMap{{"g", 1}});
    PanelLayoutState state(*defaults);
    QSignalSpy tabs(&state, &PanelLayoutState::selectedTabChanged);
    QSignalSpy writes(defaults.get(), &core::UserDefaults::valueChanged);

    state.setSelectedTab({{"g", "p"}});
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(defaults->object(PanelLayoutState::tabsKey).toMap(), (QVariantMap{{"g", "p"}}));
    state.setSelectedTab({{"g", "p"}}); // equal: written, not announced
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(writes.count(), 4);

    QSignalSpy visible(&state, &PanelLayoutState::sidebarVisibleChanged);
    writes.clear();
    state.setSidebarVisible(false);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(writes.count(), 0);
    PanelLayoutState next(*defaults);
    EXPECT_TRUE(next.isSidebarVisible());
}

TEST(PanelLayoutState, RevealAnnouncesBothChangesEvenWhenNothingChanged)
{
    auto defaults = core::UserDefaults::temporary();
    PanelLayoutState state(*defaults);
    state.setSidebarVisible(false);
    QSignalSpy collapsed(&state, &PanelLayoutState::collapsedChanged);
    QSignalSpy tabs(&state, &PanelLayoutState::selectedTabChanged);
    QSignalSpy writes(defaults.get(), &core::UserDefaults::valueChanged);
    state.reveal("layers", "layers.list");
    EXPECT_EQ(collapsed.count(), 1);
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(writes.count(), 4); // both keys, twice
    EXPECT_TRUE(state.isSidebarVisible());
    EXPECT_EQ(state.selectedTab().at("layers"), "layers.list");

    state.setCollapsed({"a"});
    state.resetWorkspace();
    EXPECT_TRUE(state.collapsed().empty());
    EXPECT_TRUE(state.selectedTab().empty());
}

TEST(PanelSidebar, GroupsOrderPanelsStablyAndTiesByIdentifier)
{
    core::FeatureRegistry registry;
    registry.registerPanel(panel("z.second", "zeta", 5));
    registry.registerPanel(panel("z.first", "zeta", 5));
    registry.registerPanel(panel("a.one", "alpha", 5));
    registry.registerPanel(panel("m.one", "mid", 1));
    registry.registerPanel(panel("m.zero", "mid", 0));
    const auto groups = PanelSidebar::groups(registry);
    EXPECT_EQ(ids(groups), (std::vector<QString>{"mid", "alpha", "zeta"}));
    EXPECT_EQ(groups[0].panels[0].id, "m.zero");
    EXPECT_EQ(groups[2].panels[0].id, "z.second"); // equal order keeps registration order
    EXPECT_EQ(groups[2].panels[1].id, "z.first");
}

TEST(PanelSidebar, NoPanelsShowsTheEmptyNotice)
{
    core::FeatureRegistry registry;
    auto defaults = core::UserDefaults::temporary();
    PanelLayoutState layout(*defaults);
    fakes::FakePanelContext context;
    PanelSidebar sidebar(registry, context, layout, true, makeLabel);
    sidebar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar.builtGroups(), 0);
    EXPECT_TRUE(sidebar.groupViews().empty());
    EXPECT_EQ(sidebar.findChildren<QLabel*>().size(), 1);
}

TEST(PanelSidebar, ProgressiveGroupsAppearOnePerTurnInDisplayOrder)
{
    core::FeatureRegistry registry;
    registry.registerPanel(panel("c.one", "c", 3));
    registry.registerPanel(panel("a.one", "a", 1));
    registry.registerPanel(panel("b.one", "b", 2));
    auto defaults = core::UserDefaults::temporary();
    PanelLayoutState layout(*defaults);
    fakes::FakePanelContext context;
    PanelSidebar sidebar(registry, context, layout, true, makeLabel);
    QStringList built;
    // After each group a marker is queued; the next group may only come after
    // the marker ran, that is in a later turn of the event loop.
    bool turnPassed = true;
    QObject::connect(&sidebar, &PanelSidebar::groupBuilt, [&](const QString& id) {
        EXPECT_TRUE(turnPassed) << "two groups in one turn";
        turnPassed = false;
        // Bound to the side bar, so a marker still queued when the test ends
        // never writes into its finished frame.
        QTimer::singleShot(0, &sidebar, [&] { turnPassed = true; });
        built.append(id);
    });
    sidebar.show();
    EXPECT_EQ(sidebar.builtGroups(), 0);
    EXPECT_TRUE(sidebar.groupViews().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar.builtGroups() == 3; }, 5000));
    EXPECT_EQ(built, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(sidebar.groupViews().size(), 3u);
}

TEST(PanelSidebar, CollapsingWritesTheCollapsedSettingAndTabsExpand)
{
    core::FeatureRegistry registry;
    registry.registerPanel(panel("layers.list", "layers", 1));
    registry.registerPanel(panel("layers.channels", "layers", 2));
    auto defaults = core::UserDefaults::temporary();
    defaults->set(PanelLayoutState::tabsKey, QVariantMap{{"layers", "gone.panel"}});
    PanelLayoutState layout(*defaults);
    fakes::FakePanelContext context;
    PanelSidebar sidebar(registry, context, layout, false, makeLabel);
    ASSERT_EQ(sidebar.groupViews().size(), 1u);
    auto* group = static_cast<PanelGroupView*>(sidebar.groupViews()[0]);
    // A recorded tab naming no panel of the group shows its first panel and stays recorded.
    EXPECT_EQ(group->content()->objectName(), "layers.list");
    EXPECT_EQ(layout.selectedTab().at("layers"), "gone.panel");

    group->chevron()->click();
    EXPECT_EQ(defaults->object(PanelLayoutState::collapsedKey).toStringList(), QStringList{"layers"});
    EXPECT_EQ(group->content(), nullptr);
    EXPECT_EQ(group->tabs().size(), 2u); // the header and its tabs stay

    group->tabs()[1]->click(); // a tab of a collapsed group expands it and shows its panel
    EXPECT_FALSE(group->isCollapsed());
    ASSERT_NE(group->content(), nullptr);
    EXPECT_EQ(group->content()->objectName(), "layers.channels");
    EXPECT_EQ(defaults->object(PanelLayoutState::tabsKey).toMap(), (QVariantMap{{"layers", "layers.channels"}}));
}

TEST(PanelSidebar, TabsWrapWithinANarrowSideBarWithoutWideningItsPanels)
{
    core::FeatureRegistry registry;
    for (int i = 0; i < 6; ++i)
        registry.registerPanel(panel("presets.collection" + std::to_string(i), "presets", i));
    auto defaults = core::UserDefaults::temporary();
    PanelLayoutState layout(*defaults);
    fakes::FakePanelContext context;
    PanelSidebar sidebar(registry, context, layout, false, makeLabel);
    sidebar.resize(220, 600);
    sidebar.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(sidebar.groupViews().size(), 1u);
    auto* group = static_cast<PanelGroupView*>(sidebar.groupViews()[0]);
    // Six long titles do not fit one line of 220 px: the group stays within
    // the side bar and every tab lies wholly inside it, on more than one line.
    EXPECT_LE(group->width(), 220);
    int lines = 0;
    int lastTop = -1;
    for (QToolButton* tab : group->tabs()) {
        const QRect inGroup(tab->mapTo(group, QPoint(0, 0)), tab->size());
        EXPECT_TRUE(group->rect().contains(inGroup)) << tab->text().toStdString();
        EXPECT_TRUE(tab->isVisible());
        if (inGroup.top() != lastTop) {
            ++lines;
            lastTop = inGroup.top();
        }
    }
    EXPECT_GE(lines, 2);
    // The panel below the tabs does not overlap them.
    ASSERT_NE(group->content(), nullptr);
    const int contentTop = group->content()->mapTo(group, QPoint(0, 0)).y();
    for (QToolButton* tab : group->tabs()) EXPECT_LE(tab->mapTo(group, QPoint(0, tab->height())).y(), contentTop);
}
