#pragma once
// Tells, once per process, whether this run was started by a unit-test host or
// by a script (benchmarks, probes, demonstrations), and what follows from that
// so such runs leave the person at the computer alone: quiet runs do not steal
// focus or prompt, their windows may be kept off to the side of the screens,
// and copy and paste go to a private pasteboard. Also the catalogue of every
// automation switch of the program with its class.
//
// Thread safety: every function may be called from any thread, except
// `pasteboard` and `releaseTestHostPasteboard` (main thread, as the clipboard).
#include "Core/Support/Geometry.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

class Pasteboard;

namespace AutomationEnvironment {

using Arguments = std::vector<std::string>;
using Environment = std::map<std::string, std::string>;

enum class SwitchClass : std::uint8_t { measurement, probe, parameter };
inline constexpr std::array allSwitchClasses{SwitchClass::measurement, SwitchClass::probe, SwitchClass::parameter};
/// "measurement", "probe", "parameter".
std::string_view rawValue(SwitchClass kind);

/// One automation switch: a launch argument, or an environment variable.
struct AutomationSwitch {
    AutomationSwitch(std::string name, SwitchClass kind, std::string source, bool isEnvironment = false)
        : name(std::move(name)), kind(kind), isEnvironment(isEnvironment), source(std::move(source))
    {
    }

    std::string name;
    SwitchClass kind;
    bool isEnvironment;
    /// Where the switch is read: "<path from the repository root>:<line>", and
    /// optionally a note in parentheses.
    std::string source;

    bool operator==(const AutomationSwitch&) const = default;
};

enum class WindowPolicy : std::uint8_t { user, testHost, forcedAside, measurement, probe, automation };
inline constexpr std::array allWindowPolicies{WindowPolicy::user,        WindowPolicy::testHost,
                                              WindowPolicy::forcedAside, WindowPolicy::measurement,
                                              WindowPolicy::probe,       WindowPolicy::automation};
/// "user", "testHost", "forcedAside", "measurement", "probe", "automation".
std::string_view rawValue(WindowPolicy policy);
/// Whether windows of a run with this policy are kept off the screens.
bool keepsWindowsAside(WindowPolicy policy);

/// Every automation switch of the program, in catalogue order.
const std::vector<AutomationSwitch>& switchTable();
/// The class of the first catalogue entry with that name.
std::optional<SwitchClass> switchClass(std::string_view name);

/// True when the environment names a unit-test host: "TAVRIN_TEST_HOST",
/// which our test programs set, or one of an external host's variables.
bool isTestHost(const Environment& environment);
/// True when an argument after the first (the program path) begins with "-QV",
/// or the environment has "QV_WORKSPACE_CAPTURE".
bool isAutomationRun(const Arguments& arguments, const Environment& environment);
WindowPolicy windowPolicy(const Arguments& arguments, const Environment& environment, bool isTestHost);

/// Where a window with this frame is kept aside, given the frames of all
/// screens (global screen coordinates).
PointF asideOrigin(const RectF& windowFrame, const std::vector<RectF>& screens);
/// The same for the screens connected now.
PointF asideOrigin(const RectF& windowFrame);

/// "local.tavrin.testhost.<pid>" in a test host, "local.tavrin.automation.<pid>"
/// in an automation run, else none.
std::optional<std::string> appPasteboardName(bool isTestHost, bool isAutomationRun, std::int64_t pid);

// ---- The answers for this process, computed once on first use.

/// The launch arguments of this process, the program path first.
const Arguments& processArguments();
const Environment& processEnvironment();
bool isTestHost();
bool isAutomationRun();
bool isQuiet();
WindowPolicy processWindowPolicy();
bool keepsWindowsAside();
std::optional<std::string> appPasteboardName();
std::optional<std::string> testHostPasteboardName();
/// The private pasteboard of an automated run (released when the process
/// exits), otherwise the general one. Copy and paste use this.
Pasteboard& pasteboard();
/// Releases the private pasteboard of this run, if there is one.
void releaseTestHostPasteboard();

} // namespace AutomationEnvironment

} // namespace tavrin::core
