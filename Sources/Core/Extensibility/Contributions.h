#pragma once
// The records a feature package hands to the registry: commands, menu
// placements, submenus, toolbar buttons, panels, layer inspectors and settings
// panes. They carry identity, presentation (localized title, symbol name,
// order, shortcut) and callbacks, hold no state of their own and are copied
// freely. The application builds its menus, toolbar, panel column, inspector
// and settings window from them; the registry's validation checks them against
// the menu skeleton.
//
// Conventions: identifiers are dotted texts beginning with the package prefix
// ("layers.pasteInto"); `symbol` is a symbol name ("slider.horizontal.3");
// smaller `order` values come first among siblings. Views are named by a
// ViewRequest that the UI library turns into widgets.
//
// Thread safety: the records may be made on any thread and passed between
// threads; they are registered and read on the main thread, and every
// callback in them runs on the main thread (`perform` and `replay` resume on
// it after each suspension).
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class ActionStepContext;
class CommandContext;
class LayerViewModel;
class PanelContext;
class SettingsStore;

/// The address of a section in the menu tree: a menu or submenu identifier,
/// "#" and the section name ("layer/style#main", "context.layer#ai").
struct MenuSectionID {
    std::string rawValue;

    MenuSectionID() = default;
    /// Any text, unchecked.
    explicit MenuSectionID(std::string rawValue) : rawValue(std::move(rawValue)) {}

    /// The menu or submenu the section belongs to: the raw value cut at its
    /// first "#", empty pieces dropped, the first piece ("#main" gives "main").
    std::string menuPath() const;
    const std::string& description() const { return rawValue; }

    auto operator<=>(const MenuSectionID&) const = default;
};

/// The check mark of a menu item; mixed wins over checked.
struct MenuItemState {
    bool isChecked = false;
    bool isMixed = false;

    static MenuItemState on() { return {true, false}; }
    static MenuItemState off() { return {false, false}; }
    bool operator==(const MenuItemState&) const = default;
};

struct CommandDescriptor {
    CommandDescriptor() = default;
    /// The arguments in this order, `perform` last; an empty `isEnabled` is a
    /// test that always answers true.
    CommandDescriptor(std::string id, LocalizedString title, std::optional<std::string> symbol = std::nullopt,
                      std::optional<ShortcutKey> shortcut = std::nullopt,
                      std::function<std::optional<std::string>(CommandContext&)> dynamicTitle = {},
                      std::function<MenuItemState(CommandContext&)> state = {},
                      std::function<bool(CommandContext&)> isEnabled = {},
                      std::function<Task<void>(ActionStepContext&)> replay = {},
                      std::function<Task<void>(CommandContext&)> perform = {})
        : id(std::move(id)), title(std::move(title)), symbol(std::move(symbol)), shortcut(std::move(shortcut)),
          dynamicTitle(std::move(dynamicTitle)), state(std::move(state)), perform(std::move(perform)),
          replay(std::move(replay))
    {
        if (isEnabled) this->isEnabled = std::move(isEnabled);
    }

    /// Unique in the registry ("text.newTextLayer").
    std::string id;
    LocalizedString title;
    std::optional<std::string> symbol;
    /// Key equivalent in the main menu.
    std::optional<ShortcutKey> shortcut;
    /// A title that depends on the situation; absent or answering nothing: `title`.
    std::function<std::optional<std::string>(CommandContext&)> dynamicTitle;
    /// The item's check state; absent: the state is left alone.
    std::function<MenuItemState(CommandContext&)> state;
    /// Whether the command can run now; always true unless given.
    std::function<bool(CommandContext&)> isEnabled = [](CommandContext&) { return true; };
    /// Runs the command; may throw.
    std::function<Task<void>(CommandContext&)> perform;
    /// Replays a recorded step of this command inside a running action; may throw.
    std::function<Task<void>(ActionStepContext&)> replay;

    /// Only recordable commands can be stored as steps of recorded actions.
    bool isRecordable() const { return bool(replay); }
    /// `dynamicTitle` when present and answering, else the resolved `title`.
    std::string menuTitle(CommandContext& context) const;
    /// `isEnabled` of the context; true when no test is set.
    bool enabled(CommandContext& context) const { return isEnabled ? isEnabled(context) : true; }
};

/// A menu item: a command in a section. A command may have several.
struct MenuItemPlacement {
    std::string commandID;
    MenuSectionID section;
    std::int64_t order = 0;
};

/// A submenu of a package. Its own sections are addressed as `id` + "#" + name.
struct SubmenuDescriptor {
    std::string id;
    LocalizedString title;
    /// Where in the parent menu it sits.
    MenuSectionID section;
    std::int64_t order = 0;
    std::vector<std::string> sections;
};

struct ToolbarItemDescriptor {
    std::string id;
    LocalizedString title;
    std::string symbol;
    /// The command the button runs.
    std::string commandID;
    std::int64_t order = 0;
};

/// The group box a panel joins; panels of one group show as tabs, by `order`.
struct PanelGroupID {
    std::string rawValue;

    PanelGroupID() = default;
    explicit PanelGroupID(std::string rawValue) : rawValue(std::move(rawValue)) {}
    auto operator<=>(const PanelGroupID&) const = default;
};

struct PanelDescriptor {
    std::string id;
    /// Tab and window title.
    LocalizedString title;
    std::string symbol;
    PanelGroupID group;
    std::int64_t order = 0;
    /// The smallest height of the panel's box, in points.
    double minHeight = 0;
    bool startsCollapsed = false;
    /// Shows or hides the panel.
    std::optional<ShortcutKey> shortcut;
    /// The panel's view for a window's panel context.
    std::function<ViewRequest(PanelContext&)> make;
};

/// The properties inspector of some kind of layer.
struct InspectorDescriptor {
    std::string id;
    /// Larger wins when several inspectors accept a layer.
    std::int64_t priority = 0;
    std::function<bool(const LayerViewModel&)> matches;
    std::function<ViewRequest(PanelContext&, const LayerID&)> make;
};

struct SettingsPaneDescriptor {
    std::string id;
    LocalizedString title;
    std::string symbol;
    std::int64_t order = 0;
    std::function<ViewRequest(SettingsStore&)> make;
};

/// The handle of one floating panel window a command presented. Closes the
/// window at most once. Main thread only; shared by the feature and the presenter.
class PanelWindowHandle {
public:
    explicit PanelWindowHandle(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
    PanelWindowHandle(const PanelWindowHandle&) = delete;
    PanelWindowHandle& operator=(const PanelWindowHandle&) = delete;

    bool isClosed() const { return isClosed_; }
    /// Marks the window closed first, then calls `onClose` once; nothing when already closed.
    void close();
    /// The window was closed by other means: a later `close()` does nothing.
    void markClosed() { isClosed_ = true; }

private:
    std::function<void()> onClose_;
    bool isClosed_ = false;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::MenuSectionID> {
    std::size_t operator()(const tavrin::core::MenuSectionID& s) const noexcept
    {
        return std::hash<std::string>()(s.rawValue);
    }
};
template <>
struct std::hash<tavrin::core::PanelGroupID> {
    std::size_t operator()(const tavrin::core::PanelGroupID& s) const noexcept
    {
        return std::hash<std::string>()(s.rawValue);
    }
};
