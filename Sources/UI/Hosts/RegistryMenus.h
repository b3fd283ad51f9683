#pragma once
// Menus built from the registry for any menu of the menu skeleton: the main
// menu's menus and the context menus of the canvas and the layers. Each call
// builds a fresh menu for the moment it opens, with every title, enabled state
// and check state worked out then, in the command context of the asking window.
//
// Sections are divided by separators, a header stands above a section that has
// one; within a section, commands, skeleton submenus and registered submenus
// are sorted by their order, ties keeping that sequence. Empty submenus and
// sections are left out.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/ShortcutKey.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace tavrin::core {
class CommandContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::ui {

struct RegistryMenuEntry {
    enum class Kind : std::uint8_t { command, submenu, header, separator };

    Kind kind = Kind::command;
    /// The command's identifier (commands only).
    std::string commandID;
    QString title;
    bool enabled = true;
    std::optional<core::MenuItemState> state;
    std::optional<core::ShortcutKey> shortcut;
    std::vector<RegistryMenuEntry> entries;
    /// Counts the separators of one list from 1.
    int separator = 0;

    /// The command identifier, "sub:" / "hdr:" + the title, "sep:" + the number.
    std::string id() const;
};

namespace RegistryMenus {

/// The entries of a main or context menu; an unknown identifier gives none.
std::vector<RegistryMenuEntry> entries(const std::string& menuID, const core::FeatureRegistry& registry,
                                       core::CommandContext& context);

/// Runs a chosen command: nothing when it is unknown or disabled now, silence
/// for a cancellation, any other error handed to `presentError`.
using ErrorPresenter = std::function<void(std::exception_ptr)>;
void run(const std::string& commandID, const core::FeatureRegistry& registry, core::CommandContext& context,
         ErrorPresenter presentError);

/// Adds the entries to a menu: items with titles, enabled and check states and
/// shortcuts in the desktop's form, submenus, section headers and separators.
/// Choosing an item runs its command through `run`, unless `contextAlive`
/// says the asking window has gone.
void addEntries(QMenu* menu, const std::vector<RegistryMenuEntry>& entries, const core::FeatureRegistry& registry,
                core::CommandContext& context, std::function<bool()> contextAlive, ErrorPresenter presentError);

/// A new menu of the entries, or null when there are none. The caller owns it.
QMenu* menu(const std::string& menuID, const core::FeatureRegistry& registry, core::CommandContext& context,
            std::function<bool()> contextAlive, ErrorPresenter presentError, QWidget* parent = nullptr);

} // namespace RegistryMenus

} // namespace tavrin::ui
