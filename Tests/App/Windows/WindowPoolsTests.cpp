// Work prepared while the user is idle: the spare document window, the dialog
// panel hull, the one-time warm-up of window parts, and phase timing.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowPools.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace tavrin;
using namespace tavrin::app;

namespace {

/// Every test starts with empty pools and an idle user, and leaves them so.
struct Pools : ::testing::Test {
    void SetUp() override { resetAll(); }
    void TearDown() override
    {
        resetAll();
        IdleWork::userIsGivingInput = [] { return false; };
    }
    static void resetAll()
    {
        DocumentWindowPool::reset();
        PanelHullPool::reset();
        DocumentWindowWarmup::reset();
    }
    /// Lets queued timers run for a while without expecting anything of them.
    static void idleFor(int milliseconds) { QTest::qWait(milliseconds); }
};

} // namespace

TEST_F(Pools, TakingTheSpareSchedulesOneRefillAndASecondTakeMakesAWindowDirectly)
{
    IdleWork::userIsGivingInput = [] { return false; };
    DocumentWindowPool::refillWhenIdle(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowPool::hasSpare(); }, 30000));

    std::unique_ptr<app::DocumentWindow> first(DocumentWindowPool::take());
    EXPECT_FALSE(DocumentWindowPool::hasSpare());
    EXPECT_TRUE(DocumentWindowPool::refillPending());
    std::unique_ptr<app::DocumentWindow> second(DocumentWindowPool::take());
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->size(), QSize(1400, 900));
    EXPECT_FALSE(second->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowPool::hasSpare(); }, 30000));
    EXPECT_FALSE(DocumentWindowPool::refillPending());
}

TEST_F(Pools, NothingIsBuiltWhileTheUserGivesInputAndEverythingFollowsOnceIdle)
{
    bool busy = true;
    IdleWork::userIsGivingInput = [&busy] { return busy; };
    DocumentController documents;
    AppServices services(documents);
    services.setUp({});
    documents.setServices(&services);

    DocumentWindowPool::refillWhenIdle(0);
    PanelHullPool::refillWhenIdle(0);
    DocumentWindowWarmup::startWhenIdle(services, 0);
    idleFor(600);
    EXPECT_FALSE(DocumentWindowPool::hasSpare());
    EXPECT_FALSE(PanelHullPool::hasSpare());
    EXPECT_EQ(DocumentWindowWarmup::remainingSteps().size(), 10u);

    busy = false;
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowPool::hasSpare() && PanelHullPool::hasSpare(); }, 30000));
    const std::optional<PanelHull> hull = PanelHullPool::take();
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->host->size(), QSize(380, 220));
    EXPECT_FALSE(hull->panel->testAttribute(Qt::WA_DeleteOnClose));
    delete hull->panel;
    EXPECT_FALSE(PanelHullPool::hasSpare());
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowWarmup::remainingSteps().empty(); }, 60000));
    EXPECT_FALSE(DocumentWindowWarmup::hasScratchWindow());
    documents.releaseAll();
}

TEST_F(Pools, TheWarmUpIsBuiltOnceAndSkipsToTheCleanUpOnceADocumentWindowExists)
{
    bool busy = false;
    IdleWork::userIsGivingInput = [&busy] { return busy; };
    DocumentController documents;
    AppServices services(documents);
    services.setUp({});
    documents.setServices(&services);
    AppServices* before = AppServices::shared;
    AppServices::shared = &services;

    DocumentWindowWarmup::startWhenIdle(services, 0);
    DocumentWindowWarmup::startWhenIdle(services, 0);
    EXPECT_EQ(DocumentWindowWarmup::remainingSteps().size(), 10u);
    EXPECT_EQ(DocumentWindowWarmup::remainingSteps().front(), "Symbole");
    EXPECT_EQ(DocumentWindowWarmup::remainingSteps().back(), "Aufräumen");

    // Two steps in, the scratch window holds the tool palette.
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowWarmup::remainingSteps().size() <= 8; }, 60000));
    busy = true;
    EXPECT_TRUE(DocumentWindowWarmup::hasScratchWindow());
    documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Echt", false);

    busy = false;
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowWarmup::remainingSteps().empty(); }, 60000));
    EXPECT_FALSE(DocumentWindowWarmup::hasScratchWindow());

    DocumentWindowWarmup::startWhenIdle(services, 0);
    EXPECT_TRUE(DocumentWindowWarmup::remainingSteps().empty());
    AppServices::shared = before;
    documents.releaseAll();
}

TEST_F(Pools, ADocumentWindowFillsTheSpareWindowAndTheWindowIsDiscardedWhenItCloses)
{
    IdleWork::userIsGivingInput = [] { return false; };
    DocumentController documents;
    AppServices services(documents);
    services.setUp({});
    documents.setServices(&services);
    auto documentWindows = [] {
        std::set<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<app::DocumentWindow*>(widget)) windows.insert(widget);
        return windows;
    };
    const std::set<QWidget*> before = documentWindows();
    DocumentWindowPool::refillWhenIdle(0);
    ASSERT_TRUE(QTest::qWaitFor([] { return DocumentWindowPool::hasSpare(); }, 30000));
    std::set<QWidget*> made = documentWindows();
    for (QWidget* window : before) made.erase(window);
    ASSERT_EQ(made.size(), 1u);
    QPointer<QWidget> spare = *made.begin();

    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Gerahmt", true);
    DocumentWindowController* controller = document->windowController();
    EXPECT_EQ(controller->frame(), spare.data());
    EXPECT_EQ(controller->window(), spare.data());
    EXPECT_FALSE(DocumentWindowPool::hasSpare());
    EXPECT_TRUE(DocumentWindowPool::refillPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isVisible(); }, 30000));
    EXPECT_TRUE(spare->isVisible());
    EXPECT_EQ(spare->windowTitle(), controller->windowTitle());
    // With the pool empty the next window is made on the spot.
    TavrinDocument* second =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Neu", false);
    ASSERT_TRUE(second->windowController()->frame());
    EXPECT_NE(second->windowController()->frame(), spare.data());

    // Closing the window from its title bar asks about the changes first.
    int asked = 0;
    TavrinDocument::CloseAnswer answer = TavrinDocument::CloseAnswer::cancel;
    TavrinDocument::closeQuestion = [&](TavrinDocument&) -> core::Task<TavrinDocument::CloseAnswer> {
        ++asked;
        co_return answer;
    };
    core::DocumentState edited = document->session()->state();
    edited.update(*edited.activeLayerID, [](core::LayerNode& node) { node.name = "edited"; });
    document->session()->commitSynchronously(std::move(edited), "Rename", std::nullopt, core::HistoryKind::edit,
                                              nullptr);
    EXPECT_FALSE(spare->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 30000));
    idleFor(50);
    EXPECT_TRUE(spare->isVisible());
    EXPECT_EQ(documents.documents().size(), 2u);

    answer = TavrinDocument::CloseAnswer::discard;
    spare->close();
    // The window is not used again: it goes with its document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spare.isNull(); }, 30000));
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(documents.documents().size(), 1u);
    EXPECT_EQ(documents.documents().front().get(), second);
    TavrinDocument::closeQuestion = nullptr;
    documents.releaseAll();
}

TEST_F(Pools, ThePanelHullPoolIsOffWithItsLaunchSwitch)
{
    EXPECT_FALSE(PanelHullPool::isEnabled({"tavrin", "-QVPanelHullOff"}));
    EXPECT_TRUE(PanelHullPool::isEnabled({"tavrin", "-QVWatchdog"}));
}

TEST(StartPhasesTiming, EachMarkReportsItsPhaseAndLabelsTheNext)
{
    QTemporaryDir folder;
    const QString report = folder.filePath("report.txt");
    const char* earlier = std::getenv("QV_DEMO_REPORT");
    const std::string kept = earlier ? earlier : "";
    setenv("QV_DEMO_REPORT", report.toUtf8().constData(), 1);

    StartPhases phases("Öffnen");
    EXPECT_EQ(core::MainThreadWatchdog::shared().context(), "start Öffnen");
    phases.mark("TavrinDocument");
    EXPECT_EQ(core::MainThreadWatchdog::shared().context(), "start Öffnen nach TavrinDocument");
    phases.mark("addDocument");
    // The open label ends at the latest with the next pass of the event loop.
    QTest::qWait(50);
    EXPECT_NE(core::MainThreadWatchdog::shared().context(), "start Öffnen nach addDocument");

    earlier ? setenv("QV_DEMO_REPORT", kept.c_str(), 1) : unsetenv("QV_DEMO_REPORT");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("start Öffnen · TavrinDocument: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("start Öffnen · addDocument: "))) << lines[1].toStdString();
}

TEST(OptionsBarPrebuild, CurrentToolsOfEveryGroupComeFirstThenTheRestInGroupOrder)
{
    core::FeatureRegistry registry;
    auto group = [&registry](const char* id, std::int64_t order) {
        core::ToolGroupDescriptor g;
        g.id = core::ToolGroupID(id);
        g.order = order;
        registry.registerToolGroup(g);
    };
    auto tool = [&registry](const char* id, const char* groupID, std::int64_t order) {
        core::ToolDescriptor t;
        t.id = id;
        t.group = core::ToolGroupID(groupID);
        t.order = order;
        registry.registerTool(t);
    };
    group("zweite", 2);
    group("erste", 1);
    group("leer", 3);
    tool("b.zwei", "zweite", 2);
    tool("b.eins", "zweite", 1);
    tool("a.eins", "erste", 1);
    tool("a.zwei", "erste", 2);

    EXPECT_EQ(optionsBarPrebuildOrder(registry, {}),
              (std::vector<std::string>{"a.eins", "b.eins", "a.zwei", "b.zwei"}));
    EXPECT_EQ(optionsBarPrebuildOrder(registry, {{core::ToolGroupID("zweite"), "b.zwei"}}),
              (std::vector<std::string>{"a.eins", "b.zwei", "a.zwei", "b.eins"}));
}

namespace {

struct OptionsBarPrebuildWindow : ::testing::Test {
    void SetUp() override
    {
        IdleWork::userIsGivingInput = [] { return false; };
        services.setUp({});
        documents.setServices(&services);
    }
    void TearDown() override { documents.releaseAll(); }

    DocumentWindowController* openHidden()
    {
        return documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Vorbau",
                                              false)
            ->windowController();
    }

    DocumentController documents;
    AppServices services{documents};
};

} // namespace

TEST_F(OptionsBarPrebuildWindow, IsScheduledOnceAndHandsTheBarEveryToolCurrentOnesFirst)
{
    DocumentWindowController* window = openHidden();
    EXPECT_FALSE(window->didPrebuild());
    // A tool that is not its group's first becomes the group's current tool.
    services.toolSelection->activate("core.referenceBrush");
    const std::vector<std::string> expected =
        optionsBarPrebuildOrder(*services.registry, services.toolSelection->lastToolInGroup());
    ASSERT_FALSE(expected.empty());

    EXPECT_TRUE(window->schedulePrebuildOfAllOptionsBars());
    EXPECT_FALSE(window->schedulePrebuildOfAllOptionsBars());
    EXPECT_TRUE(window->didPrebuild());
    // Nothing reaches the bar before the user had the window for a moment.
    QTest::qWait(200);
    EXPECT_TRUE(window->optionsBarPrebuildOrderUsed().empty());
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->optionsBarPrebuildOrderUsed().empty(); }, 10000));
    EXPECT_EQ(window->optionsBarPrebuildOrderUsed(), expected);
}

TEST_F(OptionsBarPrebuildWindow, ShowingTheWindowSchedulesItAndAClosedWindowPrebuildsNothing)
{
    TavrinDocument* shown =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "Gezeigt", true);
    EXPECT_TRUE(shown->windowController()->didPrebuild());
    EXPECT_FALSE(shown->windowController()->schedulePrebuildOfAllOptionsBars());

    QPointer<DocumentWindowController> closing = openHidden();
    EXPECT_TRUE(closing->schedulePrebuildOfAllOptionsBars());
    closing->close();
    ASSERT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, 1500));
    // Past the 2 s: the job of the deleted controller never runs.
    QTest::qWait(2500);
    EXPECT_EQ(documents.documents().size(), 1u);
}
