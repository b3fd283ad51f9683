#pragma once
// File ▸ Open Recent: the documents this program opened or saved, from the
// desktop's list of recently used files, most recent first, and Clear Menu.
// The submenu reads the list each time it opens, so documents noted by
// another window (or another program of the desktop) show at once.
//
// Thread safety: main thread only.
#include <filesystem>
#include <vector>

class QMenu;

namespace tavrin::app::OpenRecentMenu {

/// The object name of the submenu and of its Clear Menu item.
inline constexpr const char* menuName = "openRecent";
inline constexpr const char* clearName = "clearRecentDocuments";

/// Adds the submenu to the File menu, after its Open item (at the end
/// without one). Answers the submenu.
QMenu* addTo(QMenu* fileMenu);

/// Fills the submenu with these files, then Clear Menu (disabled when there
/// are none).
void fill(QMenu* submenu, const std::vector<std::filesystem::path>& files);

} // namespace tavrin::app::OpenRecentMenu
