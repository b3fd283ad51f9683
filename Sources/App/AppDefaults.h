#pragma once
// The program's settings store, and what keeps automated runs apart from the
// user's data: a run started by a test host or with a "-QV" launch argument
// keeps its settings in a throw-away folder that is removed at exit, also when
// the run is ended by SIGTERM or SIGINT.
//
// Thread safety: main thread only, before and while the event loop runs.
#include <QString>

namespace tavrin::core {
class UserDefaults;
}

namespace tavrin::app {

namespace AutomationDefaults {
/// Adds the launch-argument switches of quiet runs ("NSTreatUnknownArgumentsAsOpen"
/// = "NO") and automation runs ("ApplePersistenceIgnoreState" = "YES") to the
/// argument domain, unless the command line gave them.
void apply();
} // namespace AutomationDefaults

namespace AppDefaults {
/// True in quiet runs: settings, recent files and window frames leave no trace.
bool isIsolated();
/// In an isolated run, the settings file: "<temp>/qv-app-defaults-<pid>-<8 hex>/<kind>",
/// kind "testhost" or "automation". Empty otherwise.
const QString& suiteName();
/// The program's settings: the isolated suite, else the user's settings file.
core::UserDefaults& store();
/// Removes the isolated folder now (it is otherwise removed at exit).
void removeIsolatedFolder();
} // namespace AppDefaults

namespace TerminationSignals {
/// SIGTERM and SIGINT end the event loop in order, so everything registered
/// for the exit (the isolated folder among it) still runs. A second signal ends
/// the process at once. Needs the application object.
void install();
} // namespace TerminationSignals

} // namespace tavrin::app
