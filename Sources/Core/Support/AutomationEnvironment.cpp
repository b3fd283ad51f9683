#include "Core/Support/AutomationEnvironment.h"

#include "Core/Support/Pasteboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

#include <unistd.h>

extern char** environ;

namespace tavrin::core::AutomationEnvironment {

namespace {

constexpr std::string_view switchPrefix = "-QV";
constexpr std::string_view workspaceCaptureVariable = "QV_WORKSPACE_CAPTURE";
constexpr std::string_view windowsAsideVariable = "QV_WINDOWS_ASIDE";
// Our own test programs set the first (see Tests/TestMain.cpp); the others are
// what an external unit-test host sets.
constexpr std::array<std::string_view, 4> testHostVariables{
    "TAVRIN_TEST_HOST", "XCTestConfigurationFilePath", "XCTestBundlePath", "XCTestSessionIdentifier"};

bool isSwitchArgument(const std::string& argument)
{
    return argument.starts_with(switchPrefix);
}

std::vector<AutomationSwitch> makeSwitchTable()
{
    using enum SwitchClass;
    const std::string app = "Sources/App/";
    const std::string text = "Sources/Features/Text/";
    const std::string layers = "Sources/Features/Layers/";
    const std::string paint = "Sources/Features/Paint/";
    return {
        // measurement
        {"-QVPaintBenchmark", measurement, app + "Debug/PaintBenchmark.cpp:1"},
        {"-QVOpenBenchmark", measurement, app + "Debug/OpenBenchmark.cpp:1"},
        {"-QVPasteBenchmark", measurement, app + "Debug/PasteBenchmark.cpp:1"},
        {"-QVEffectDialogBench", measurement, app + "Debug/EffectDialogBenchmark.cpp:1"},
        {"-QVPaintToolBenchmark", measurement, app + "Debug/PaintToolBenchmark.cpp:1"},
        {"-QVPanBenchmark", measurement, app + "Debug/PanBenchmark.cpp:1"},
        {"-QVW4Bench", measurement, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVDebugStrokeDemo", measurement, app + "Debug/StrokeDemo.cpp:1"},
        {"-QVTextToolProbe", measurement, text + "Debug/TextToolProbe.cpp:1"},
        {"-QVLayersP2Probe", measurement, layers + "Debug/LayersProbe.cpp:1 (with -QVW4Bench)"},
        // probe
        {"-QVQuitProbe", probe, app + "Debug/QuitProbe.cpp:1"},
        {"-QVUISnapshots", probe, app + "Debug/UISnapshots.cpp:1"},
        {"-QVPaintSnapshots", probe, paint + "Debug/PaintSnapshots.cpp:1"},
        {"-QVQuietProbe", probe, app + "Debug/QuietProbe.cpp:1"},
        {"-QVShortcutProbe", probe, app + "Debug/ShortcutProbe.cpp:1"},
        {"-QVTextOptionsProbe", probe, text + "Debug/TextOptionsProbe.cpp:1"},
        {std::string(workspaceCaptureVariable), probe, "Sources/Features/Workspace/Debug/WorkspaceCapture.cpp:1",
         true},
        // parameter
        {"-QVBenchActivate", parameter, app + "Debug/PaintBenchmark.cpp:1"},
        {"-QVBenchFilled", parameter, app + "Debug/PaintBenchmark.cpp:1"},
        {"-QVBenchZoom100", parameter, app + "Debug/PaintBenchmark.cpp:1"},
        {"-QVDebugSaveRoundTrip", parameter, app + "Debug/DebugLaunch.cpp:1"},
        {"-QVDebugTestImporter", parameter, app + "Debug/DebugLaunch.cpp:1"},
        {"-QVDemoLarge", parameter, app + "Debug/StrokeDemo.cpp:1"},
        {"-QVEffectDialogQuit", parameter, app + "Debug/EffectDialogBenchmark.cpp:1"},
        {"-QVLayersExpandStyles", parameter, layers + "Model/LayerPanelMemory.cpp:1"},
        {"-QVOpenBenchAllSteps", parameter, app + "Debug/OpenBenchmark.cpp:1"},
        {"-QVOpenBenchLarge", parameter, app + "Debug/OpenBenchmark.cpp:1"},
        {"-QVOpenBenchNoTabs", parameter, app + "Debug/OpenBenchmark.cpp:1"},
        {"-QVPaintBenchQuit", parameter, paint + "Debug/PaintBenchmarkHooks.cpp:1"},
        {"-QVPaintUIProbe", parameter, paint + "Debug/PaintBenchmarkHooks.cpp:1 (with -QVPaintToolBenchmark)"},
        {"-QVPanelHullOff", parameter, app + "PanelSideBar.cpp:1"},
        {"-QVQuitProbeEdit", parameter, app + "Debug/QuitProbe.cpp:1 (with -QVQuitProbe)"},
        {"-QVQuitProbeFinishing", parameter, app + "Debug/QuitProbe.cpp:1 (with -QVQuitProbe)"},
        {"-QVW4KeepScreen", parameter, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVW4Quit", parameter, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVW4SyncEnd", parameter, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVWatchdog", parameter, "Sources/Core/Support/MainThreadWatchdog.cpp:82"},
        {"-QVBelowCache", parameter, "Sources/Core/Editing/DocumentSession.cpp:1"},
        {"-QVDetailLevels", parameter, "Sources/UI/Canvas/DisplayRenderer.cpp:1"},
        {"-QVDrawImmediately", parameter, "Sources/UI/Canvas/DisplayRenderer.cpp:1"},
        {"-QVEffectDialogRounds", parameter, app + "Debug/EffectDialogBenchmark.cpp:1"},
        {"-QVLayersP2Layer", parameter, layers + "Debug/LayersProbe.cpp:1"},
        {"-QVLayersP2Only", parameter, layers + "Debug/LayersProbe.cpp:1"},
        {"-QVLayersP2Seconds", parameter, layers + "Debug/LayersProbe.cpp:1"},
        {"-QVOpenBenchSeconds", parameter, app + "Debug/OpenBenchmark.cpp:1"},
        {"-QVPyramidBudgetMB", parameter, "Sources/Core/Engine/TilePyramid.cpp:1"},
        {"-QVStrokeFinishWait", parameter, app + "Debug/PaintBenchmark.cpp:1"},
        {"-QVSubtiles", parameter, "Sources/UI/Canvas/DisplayRenderer.cpp:1"},
        {"-QVTextOptionsProbeLoop", parameter, text + "Debug/TextOptionsProbe.cpp:1"},
        {"-QVTextOptionsProbeParts", parameter, text + "Debug/TextOptionsProbe.cpp:1"},
        {"-QVTextOptionsProbeRounds", parameter, text + "Debug/TextOptionsProbe.cpp:1"},
        {"-QVTextToolProbeDelay", parameter, text + "Debug/TextToolProbe.cpp:1"},
        {"-QVTextToolProbeRounds", parameter, text + "Debug/TextToolProbe.cpp:1"},
        {"-QVW4Cases", parameter, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVW4ReleaseDelayMs", parameter, app + "Debug/W4Benchmark.cpp:1"},
        {"-QVWatchdogIntervalMs", parameter, "Sources/Core/Support/MainThreadWatchdog.cpp:85"},
        {"-QVWatchdogThresholdMs", parameter, "Sources/Core/Support/MainThreadWatchdog.cpp:86"},
    };
}

Arguments readProcessArguments()
{
    // /proc/self/cmdline holds the arguments as the process got them, NUL
    // separated, and can be read before the application object exists.
    Arguments arguments;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (file) {
        std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::size_t begin = 0;
        while (begin < bytes.size()) {
            std::size_t end = bytes.find('\0', begin);
            if (end == std::string::npos) end = bytes.size();
            arguments.push_back(bytes.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    if (arguments.empty() && QCoreApplication::instance()) {
        for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    }
    return arguments;
}

Environment readProcessEnvironment()
{
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

bool overlaps(const RectF& a, const RectF& b)
{
    RectF common = a.intersected(b);
    return !common.isNull() && common.width > 0 && common.height > 0;
}

} // namespace

std::string_view rawValue(SwitchClass kind)
{
    switch (kind) {
    case SwitchClass::measurement: return "measurement";
    case SwitchClass::probe: return "probe";
    case SwitchClass::parameter: return "parameter";
    }
    return {};
}

std::string_view rawValue(WindowPolicy policy)
{
    switch (policy) {
    case WindowPolicy::user: return "user";
    case WindowPolicy::testHost: return "testHost";
    case WindowPolicy::forcedAside: return "forcedAside";
    case WindowPolicy::measurement: return "measurement";
    case WindowPolicy::probe: return "probe";
    case WindowPolicy::automation: return "automation";
    }
    return {};
}

bool keepsWindowsAside(WindowPolicy policy)
{
    return policy == WindowPolicy::testHost || policy == WindowPolicy::forcedAside || policy == WindowPolicy::probe;
}

const std::vector<AutomationSwitch>& switchTable()
{
    static const std::vector<AutomationSwitch> table = makeSwitchTable();
    return table;
}

std::optional<SwitchClass> switchClass(std::string_view name)
{
    for (const auto& entry : switchTable())
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

bool isTestHost(const Environment& environment)
{
    return std::any_of(testHostVariables.begin(), testHostVariables.end(),
                       [&](std::string_view name) { return environment.contains(std::string(name)); });
}

bool isAutomationRun(const Arguments& arguments, const Environment& environment)
{
    bool switched = arguments.size() > 1 && std::any_of(arguments.begin() + 1, arguments.end(), isSwitchArgument);
    return switched || environment.contains(std::string(workspaceCaptureVariable));
}

WindowPolicy windowPolicy(const Arguments& arguments, const Environment& environment, bool testHost)
{
    if (testHost) return WindowPolicy::testHost;
    if (!isAutomationRun(arguments, environment)) return WindowPolicy::user;
    if (auto aside = environment.find(std::string(windowsAsideVariable));
        aside != environment.end() && aside->second == "1")
        return WindowPolicy::forcedAside;

    bool measuring = false, probing = false;
    auto note = [&](SwitchClass kind) {
        measuring = measuring || kind == SwitchClass::measurement;
        probing = probing || kind == SwitchClass::probe;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!isSwitchArgument(arguments[i])) continue;
        if (auto kind = switchClass(arguments[i])) note(*kind);
    }
    for (const auto& entry : switchTable())
        if (entry.isEnvironment && environment.contains(entry.name)) note(entry.kind);

    if (measuring) return WindowPolicy::measurement;
    if (probing) return WindowPolicy::probe;
    return WindowPolicy::automation;
}

PointF asideOrigin(const RectF& windowFrame, const std::vector<RectF>& screens)
{
    bool onScreen = std::any_of(screens.begin(), screens.end(),
                                [&](const RectF& screen) { return overlaps(windowFrame, screen); });
    if (!onScreen) return {windowFrame.x, windowFrame.y};
    double leftmost = std::numeric_limits<double>::infinity();
    for (const auto& screen : screens)
        if (!screen.isNull()) leftmost = std::min(leftmost, screen.minX());
    return {leftmost - windowFrame.standardWidth() - 2000, windowFrame.y};
}

PointF asideOrigin(const RectF& windowFrame)
{
    std::vector<RectF> screens;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            QRect g = screen->geometry();
            screens.push_back({double(g.x()), double(g.y()), double(g.width()), double(g.height())});
        }
    }
    return asideOrigin(windowFrame, screens);
}

std::optional<std::string> appPasteboardName(bool testHost, bool automationRun, std::int64_t pid)
{
    if (testHost) return "local.tavrin.testhost." + std::to_string(pid);
    if (automationRun) return "local.tavrin.automation." + std::to_string(pid);
    return std::nullopt;
}

// ---------------------------------------------------------------- this process

const Arguments& processArguments()
{
    static const Arguments arguments = readProcessArguments();
    return arguments;
}

const Environment& processEnvironment()
{
    static const Environment environment = readProcessEnvironment();
    return environment;
}

bool isTestHost()
{
    static const bool value = isTestHost(processEnvironment());
    return value;
}

bool isAutomationRun()
{
    static const bool value = isAutomationRun(processArguments(), processEnvironment());
    return value;
}

bool isQuiet()
{
    return isTestHost() || isAutomationRun();
}

WindowPolicy processWindowPolicy()
{
    static const WindowPolicy value = windowPolicy(processArguments(), processEnvironment(), isTestHost());
    return value;
}

bool keepsWindowsAside()
{
    return keepsWindowsAside(processWindowPolicy());
}

std::optional<std::string> appPasteboardName()
{
    static const std::optional<std::string> value = appPasteboardName(isTestHost(), isAutomationRun(), getpid());
    return value;
}

std::optional<std::string> testHostPasteboardName()
{
    return isTestHost() ? appPasteboardName() : std::nullopt;
}

Pasteboard& pasteboard()
{
    // Held for the life of the process and never destroyed, since code running
    // at exit may still reach it; the exit handler empties it. The holder is kept
    // here, not only the board it points to, so that it stays reachable.
    static const std::shared_ptr<Pasteboard>* const held = []() -> const std::shared_ptr<Pasteboard>* {
        auto name = appPasteboardName();
        if (!name) return nullptr;
        auto* holder = new std::shared_ptr<Pasteboard>(Pasteboard::named(*name));
        std::atexit([] { releaseTestHostPasteboard(); });
        return holder;
    }();
    return held ? **held : Pasteboard::general();
}

void releaseTestHostPasteboard()
{
    if (auto name = appPasteboardName()) Pasteboard::releaseGlobally(*name);
}

} // namespace tavrin::core::AutomationEnvironment
