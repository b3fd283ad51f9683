#pragma once
// Whether the user asked the desktop for less motion. Linux has no one
// switch for it; the desktop's GTK settings carry "gtk-enable-animations",
// which GNOME's "Animations" switch and most other desktops keep in step.
//
// Thread safety: main thread only.
#include <functional>
#include <optional>

namespace tavrin::ui::ReducedMotion {

/// True when animations are switched off in the user's GTK 3 or GTK 4
/// settings ($XDG_CONFIG_HOME/gtk-3.0/settings.ini, then gtk-4.0),
/// read once per run.
bool isOn();
/// Replaces the answer of `isOn` (automated runs); an empty function restores the desktop's.
void setOverride(std::function<bool()> answer);

} // namespace tavrin::ui::ReducedMotion
