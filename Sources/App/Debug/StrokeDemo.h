#pragma once
// "-QVDebugStrokeDemo": shortly after launch, replays one zigzag stroke in the
// window in front and writes its timing to the demonstration report
// (QV_DEMO_REPORT).
//
// Thread safety: main thread only.
#include <QStringList>

namespace tavrin::app {

class AppServices;

namespace StrokeDemo {
/// The launch switch.
inline constexpr const char* launchSwitch = "-QVDebugStrokeDemo";
/// Starts the demonstration 1.5 s from now when the arguments hold the
/// switch; it runs on the active window controller, when there is one then.
/// True when it was started.
bool startIfRequested(AppServices& services, const QStringList& arguments, int delayMilliseconds = 1500);
} // namespace StrokeDemo

} // namespace tavrin::app
