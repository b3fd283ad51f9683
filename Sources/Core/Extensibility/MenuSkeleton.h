#pragma once
// The fixed frame of the main menu and of the three context menus: which
// menus exist, in which order, their named sections and the submenus in those
// sections. Packages never create menus; they place commands into sections of
// this frame and may add submenus of their own into its sections. A section
// is addressed as its menu's identifier, "#" and its name ("layer/style#main").
//
// Thread safety: built once on first use from any thread, constant afterwards.
#include "Core/Extensibility/Contributions.h"
#include "Core/Support/CoreStrings.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavrin::core::MenuSkeleton {

struct Submenu {
    /// A menu path: parent menu "/" name ("filter/blur").
    std::string id;
    LocalizedString title;
    /// Position among the entries of its section, on the scale of placements.
    std::int64_t order = 0;
    std::vector<std::string> sections;
};

struct Section {
    /// The menu holding the section.
    std::string menu;
    std::string name;
    /// A title shown above the section's entries.
    std::optional<LocalizedString> header;
    std::vector<Submenu> submenus;

    MenuSectionID id() const { return MenuSectionID(menu + "#" + name); }
};

struct Menu {
    std::string id;
    LocalizedString title;
    std::vector<Section> sections;
};

/// The ten menus of the menu bar, in order.
const std::vector<Menu>& menus();
/// The three context menus: canvas with selection, canvas, layer.
const std::vector<Menu>& contextMenus();
/// Every frame submenu, menu by menu and section by section (25).
const std::vector<Submenu>& allSubmenus();
/// Every section identifier of the frame, submenu sections included (83).
const std::unordered_set<std::string>& allSectionIDs();

} // namespace tavrin::core::MenuSkeleton
