#pragma once
// The toolbar of a document window: a flexible space, the jobs button, the
// registered toolbar items by ascending order (ties in registration order) and
// the side-bar toggle. Icon-only buttons with their label as tool tip.
//
// Thread safety: main thread only.
#include <functional>
#include <string>
#include <vector>

class QToolBar;
class QWidget;

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::ui {

namespace DocumentToolbar {

inline constexpr const char* identifier = "qv.document.toolbar";
inline constexpr const char* jobsItemID = "qv.jobs";
inline constexpr const char* sidebarToggleID = "qv.sidebar";
inline constexpr const char* flexibleSpaceID = "flexibleSpace";

/// The items in their default order.
std::vector<std::string> defaultItemIdentifiers(const core::FeatureRegistry& registry);

struct Actions {
    std::function<void()> showJobs;
    std::function<void()> toggleSidebar;
    /// Runs the registered toolbar item of that identifier.
    std::function<void(const std::string& itemID)> toolbarCommand;
};

/// A new toolbar with the default items; each button carries its item
/// identifier as object name.
QToolBar* make(const core::FeatureRegistry& registry, Actions actions, QWidget* parent);

} // namespace DocumentToolbar

} // namespace tavrin::ui
