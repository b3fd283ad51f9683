#pragma once
// The menu bar, assembled from the core's menu skeleton and what the packages
// registered: placed commands, submenus, adjustments and panels, plus the
// fixed items of the application, window and view menus.
//
// Items carry what they do as an action name (the `actionProperty` of the
// QAction: "performRegisteredCommand:", "undo:", "togglePanel:", …) and what
// they act on as their data (a command, adjustment or panel identifier). The
// builder sets no titles, states or enabled flags beyond the static ones:
// when a menu opens, its items are validated by the responders of the moment
// (the window's own commands first, then the application's), and a choice is
// handed to the first responder that answers its action.
//
// Linux windows carry their own menu bar, so each document window builds one,
// and it follows the desktop's habits: no application menu (About is under
// Help, Preferences under Edit, Quit under File), the desktop's standard keys
// win over the design's (a design shortcut on such a key gives it up), menu
// titles take Alt mnemonics, and the Window menu lists the open documents.
//
// Thread safety: main thread only.
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app {

/// One link of the chain that answers menu items.
class MenuResponder {
public:
    virtual ~MenuResponder() = default;
    /// Does what the item asks; false when this responder has no such action.
    virtual bool performMenuAction(QAction* item) = 0;
    /// The item's enabled state (titles and check marks may change too); none
    /// when this responder has no such action.
    virtual std::optional<bool> validateMenuItem(QAction* item) = 0;
};

/// The responders to ask, first to last, at the moment an item is chosen or shown.
using MenuResponders = std::function<std::vector<MenuResponder*>()>;

/// One open document as the Window menu lists it.
struct OpenDocument {
    QString title;
    /// The document of the window whose menu this is.
    bool current = false;
    /// Brings the document's window to the front.
    std::function<void()> bringForward;
};
/// The open documents of the moment, in the order they were opened.
using OpenDocuments = std::function<std::vector<OpenDocument>()>;

class MainMenuBuilder {
public:
    /// The QAction property that holds the action name.
    static constexpr const char* actionProperty = "qvAction";
    static constexpr const char* commandAction = "performRegisteredCommand:";
    static constexpr const char* newAdjustmentAction = "newAdjustmentLayer:";
    static constexpr const char* togglePanelAction = "togglePanel:";
    static constexpr const char* minimizeAction = "minimizeKeyWindow:";
    static constexpr const char* openSettingsAction = "openSettings:";
    static constexpr const char* aboutAction = "orderFrontStandardAboutPanel:";
    static constexpr const char* quitAction = "terminate:";
    /// The property that marks the Window menu's document items.
    static constexpr const char* documentItemProperty = "qvDocumentItem";

    explicit MainMenuBuilder(const core::FeatureRegistry& registry) : registry_(registry) {}

    /// Fills the bar with every menu of the skeleton (also an empty one).
    /// Items are answered by `responders`; the Window menu lists `documents`
    /// each time it opens.
    void buildMainMenu(QMenuBar* bar, MenuResponders responders, OpenDocuments documents = {}) const;

    /// The desktop's keys of an item that owns a standard key (New, Save As,
    /// Redo, Zoom In, Preferences, Quit, …): the command it runs or its action
    /// decides; empty for every other item.
    static QList<QKeySequence> standardKeys(const QAction* item);
    /// Gives items their standard keys and takes every standard key away from
    /// the items that do not own it (their design shortcut yields).
    static void applyStandardKeys(QMenu* menu);
    /// The title with an Alt mnemonic on its first letter not in `used`
    /// (lower case, updated); an ampersand of the title stays literal.
    static QString withMnemonic(const QString& title, QString& used);

    /// The action name of an item; empty for items without one.
    static QString action(const QAction* item);
    /// The identifier an item acts on, when it carries one.
    static std::optional<std::string> representedObject(const QAction* item);

    /// Validates the items of a menu with the responders: an item that no
    /// responder answers is disabled.
    static void validate(QMenu* menu, const MenuResponders& responders);
    /// Hands the item to the first responder that answers it.
    static bool perform(QAction* item, const MenuResponders& responders);

private:
    struct Section;
    struct Entry;

    /// The desktop's places for the items of the other platform's application menu.
    void addApplicationItems(QMenu* menu, const std::string& menuID) const;
    void fill(QMenu* menu, const std::string& path, const std::vector<Section>& sections) const;
    std::vector<Entry> autoItems(const std::string& sectionID, QMenu* menu) const;
    QAction* makeItem(Entry& entry, QMenu* menu) const;

    const core::FeatureRegistry& registry_;
};

} // namespace tavrin::app
