#include "Core/Support/AutomationEnvironment.h"

#include "Core/Support/Pasteboard.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace tavrin::core;
using namespace tavrin::core::AutomationEnvironment;

namespace {

struct RunCase {
    const char* what;
    Arguments arguments;
    Environment environment;
    bool testHost;
    bool automation;
    WindowPolicy policy;
};

} // namespace

TEST(AutomationEnvironment, LaunchesAreClassifiedIntoRunKinds)
{
    using enum WindowPolicy;
    const std::vector<RunCase> cases = {
        {"plain launch", {"/usr/bin/tavrin"}, {}, false, false, user},
        {"ordinary file argument", {"/usr/bin/tavrin", "picture.png"}, {}, false, false, user},
        {"a parameter alone", {"tavrin", "-QVWatchdog"}, {}, false, true, automation},
        {"parameter with its value", {"tavrin", "-QVWatchdogThresholdMs", "500"}, {}, false, true, automation},
        {"measurement beats probe", {"tavrin", "-QVQuitProbe", "-QVOpenBenchmark"}, {}, false, true, measurement},
        {"probe alone", {"tavrin", "-QVQuitProbe"}, {}, false, true, probe},
        {"probe with a parameter", {"tavrin", "-QVQuitProbe", "-QVQuitProbeEdit"}, {}, false, true, probe},
        {"unknown switch", {"tavrin", "-QVNoSuchSwitch"}, {}, false, true, automation},
        {"switch names match exactly", {"tavrin", "-QVOpenBenchmarkX"}, {}, false, true, automation},
        {"switch as the program path", {"-QVOpenBenchmark"}, {}, false, false, user},
        {"switch as the program path only", {"-QVOpenBenchmark", "-QVWatchdog"}, {}, false, true, automation},
        {"no arguments at all", {}, {}, false, false, user},
        {"aside without automation", {"tavrin"}, {{"QV_WINDOWS_ASIDE", "1"}}, false, false, user},
        {"aside in a measurement", {"tavrin", "-QVOpenBenchmark"}, {{"QV_WINDOWS_ASIDE", "1"}}, false, true,
         forcedAside},
        {"aside with another value", {"tavrin", "-QVOpenBenchmark"}, {{"QV_WINDOWS_ASIDE", "yes"}}, false, true,
         measurement},
        {"aside set to 1 with spaces", {"tavrin", "-QVWatchdog"}, {{"QV_WINDOWS_ASIDE", " 1"}}, false, true,
         automation},
        {"workspace capture, empty value", {"tavrin"}, {{"QV_WORKSPACE_CAPTURE", ""}}, false, true, probe},
        {"workspace capture with a measurement", {"tavrin", "-QVPanBenchmark"}, {{"QV_WORKSPACE_CAPTURE", "1"}},
         false, true, measurement},
        {"switch name as environment variable", {"tavrin"}, {{"-QVOpenBenchmark", "1"}}, false, false, user},
        {"test host, plain", {"tavrin"}, {{"XCTestSessionIdentifier", ""}}, true, false, testHost},
        {"test host wins over switches", {"tavrin", "-QVOpenBenchmark"}, {{"XCTestBundlePath", "/x"}}, true, true,
         testHost},
        {"test host wins over aside", {"tavrin", "-QVQuitProbe"},
         {{"XCTestConfigurationFilePath", "/c"}, {"QV_WINDOWS_ASIDE", "1"}}, true, true, testHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isTestHost(c.environment), c.testHost);
        EXPECT_EQ(isAutomationRun(c.arguments, c.environment), c.automation);
        EXPECT_EQ(windowPolicy(c.arguments, c.environment, isTestHost(c.environment)), c.policy);
    }
}

TEST(AutomationEnvironment, OnlyTestHostForcedAsideAndProbeRunsKeepWindowsAside)
{
    std::set<std::string_view> aside;
    for (auto policy : allWindowPolicies)
        if (keepsWindowsAside(policy)) aside.insert(rawValue(policy));
    EXPECT_EQ(aside, (std::set<std::string_view>{"testHost", "forcedAside", "probe"}));
    EXPECT_EQ(rawValue(WindowPolicy::automation), "automation");
    EXPECT_EQ(rawValue(SwitchClass::measurement), "measurement");
}

TEST(AutomationEnvironment, CatalogueHoldsEverySwitchOnceWithItsClass)
{
    const auto& table = switchTable();
    ASSERT_EQ(table.size(), 57u);
    std::map<SwitchClass, int> perClass;
    std::set<std::string> names;
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.name);
        ++perClass[entry.kind];
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
        EXPECT_EQ(entry.isEnvironment, entry.name == "QV_WORKSPACE_CAPTURE");
        if (!entry.isEnvironment) {
            EXPECT_TRUE(entry.name.starts_with("-QV"));
        }
        EXPECT_NE(entry.source.find(".cpp:"), std::string::npos) << entry.source;
    }
    EXPECT_EQ(perClass[SwitchClass::measurement], 10);
    EXPECT_EQ(perClass[SwitchClass::probe], 7);
    EXPECT_EQ(perClass[SwitchClass::parameter], 40);

    EXPECT_EQ(switchClass("-QVLayersP2Probe"), SwitchClass::measurement);
    EXPECT_EQ(switchClass("QV_WORKSPACE_CAPTURE"), SwitchClass::probe);
    EXPECT_EQ(switchClass("-QVWatchdogThresholdMs"), SwitchClass::parameter);
    EXPECT_EQ(switchClass("-QVNoSuchSwitch"), std::nullopt);
    EXPECT_EQ(switchClass("QVWatchdog"), std::nullopt);
}

TEST(AutomationEnvironment, WindowsOnAScreenAreKeptLeftOfTheLeftmostScreen)
{
    const std::vector<RectF> oneScreen{{0, 0, 1920, 1080}};
    EXPECT_EQ(asideOrigin({100, 200, 800, 600}, oneScreen), (PointF{-2800, 200}));

    const std::vector<RectF> twoScreens{{0, 0, 1920, 1080}, {-1280, 100, 1280, 1024}};
    EXPECT_EQ(asideOrigin({1000, 300, 400, 300}, twoScreens), (PointF{-3680, 300}));

    // Already off every screen, or just touching one: left where it is.
    EXPECT_EQ(asideOrigin({-5000, 50, 800, 600}, oneScreen), (PointF{-5000, 50}));
    EXPECT_EQ(asideOrigin({-800, 0, 800, 600}, oneScreen), (PointF{-800, 0}));
    EXPECT_EQ(asideOrigin({100, 200, 800, 600}, {}), (PointF{100, 200}));
}

TEST(AutomationEnvironment, PasteboardNamesCarryTheRunKindAndProcess)
{
    EXPECT_EQ(appPasteboardName(true, true, 4242), "local.tavrin.testhost.4242");
    EXPECT_EQ(appPasteboardName(false, true, 17), "local.tavrin.automation.17");
    EXPECT_EQ(appPasteboardName(false, false, 17), std::nullopt);

    // This test program is started without automation switches.
    EXPECT_EQ(appPasteboardName(), appPasteboardName(isTestHost(), isAutomationRun(), getpid()));
    EXPECT_EQ(isQuiet(), isTestHost() || isAutomationRun());
    if (!appPasteboardName()) {
        EXPECT_TRUE(pasteboard().isGeneral());
    }
}

TEST(AutomationEnvironment, TestProgramsRunAsTestHosts)
{
    EXPECT_TRUE(isTestHost({{"TAVRIN_TEST_HOST", "1"}}));
    EXPECT_FALSE(isTestHost({{"TAVRIN_TEST", "1"}}));
    // The test main marks this program, so the test-host behaviour is the one exercised here.
    ASSERT_TRUE(isTestHost());
    EXPECT_TRUE(isQuiet());
    EXPECT_EQ(processWindowPolicy(), WindowPolicy::testHost);
    const std::string expected = "local.tavrin.testhost." + std::to_string(getpid());
    EXPECT_EQ(testHostPasteboardName(), expected);
    EXPECT_FALSE(pasteboard().isGeneral());
    EXPECT_EQ(&pasteboard(), Pasteboard::named(expected).get());
}

TEST(Pasteboard, NamedPasteboardsAreSharedByNameAndEmptiedOnRelease)
{
    auto board = Pasteboard::named("local.tavrin.automation.test");
    EXPECT_EQ(board, Pasteboard::named("local.tavrin.automation.test"));
    EXPECT_NE(board, Pasteboard::named("local.tavrin.automation.other"));
    EXPECT_EQ(board->mimeData(), nullptr);

    auto data = std::make_unique<QMimeData>();
    data->setData("local.tavrin.layers", QByteArray("layer bytes"));
    board->setMimeData(std::move(data));
    ASSERT_NE(Pasteboard::named("local.tavrin.automation.test")->mimeData(), nullptr);
    EXPECT_EQ(board->mimeData()->data("local.tavrin.layers"), QByteArray("layer bytes"));
    EXPECT_EQ(Pasteboard::named("local.tavrin.automation.other")->mimeData(), nullptr);

    Pasteboard::releaseGlobally("local.tavrin.automation.test");
    EXPECT_EQ(board->mimeData(), nullptr);
    auto again = Pasteboard::named("local.tavrin.automation.test");
    EXPECT_NE(again, board);
    EXPECT_EQ(again->mimeData(), nullptr);
    Pasteboard::releaseGlobally("local.tavrin.automation.test");
    Pasteboard::releaseGlobally("local.tavrin.automation.other");
    Pasteboard::releaseGlobally("never made");  // nothing to release
}
