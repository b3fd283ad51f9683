#pragma once
// The commands every document window needs and that belong to no feature
// package: the file commands, undo and redo, the clipboard, zoom, the panels
// and the workspace. They register right after the core tools and before the
// first package, so they are the first owners of the standard actions
// ("undo:", "copy:", …); a package that claims one later keeps nothing.
//
// Thread safety: main thread only.
#include <functional>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app::FoundationCommands {

/// The command table, its menu and context-menu placements and its standard
/// actions, then the guide, snapshot and quick mask commands.
void registerIn(core::FeatureRegistry& registry);
/// "core.newDefaultDocument", unless a package supplied a new-document command.
void registerFallbacks(core::FeatureRegistry& registry);

/// Where the file commands send their standard action ("openDocument:",
/// "performClose:", "saveDocument:", …): the stand-in for the desktop's
/// action dispatch to the active window, its document or the document
/// controller. Set once by whoever answers those actions; unset, a file
/// command does nothing, as an action nobody takes does.
extern std::function<void(const std::string& selector)> sendAction;

} // namespace tavrin::app::FoundationCommands
