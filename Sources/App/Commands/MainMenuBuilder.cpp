#include "App/Commands/MainMenuBuilder.h"

#include "App/Commands/OpenRecentMenu.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Localized.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <memory>

namespace tavrin::app {

struct MainMenuBuilder::Section {
    std::string name;
    std::optional<core::LocalizedString> header;
    std::vector<core::MenuSkeleton::Submenu> submenus;
};

struct MainMenuBuilder::Entry {
    enum class Kind : std::uint8_t { command, submenu, item };
    Kind kind = Kind::command;
    std::int64_t order = 0;
    std::string id;
    QString title;
    std::vector<std::string> sections;
    QAction* item = nullptr;
};

namespace {

QString text(const char* key, const char* english)
{
    return QString::fromStdString(core::localized("App", key, english));
}

QString appName()
{
    return text("app.name", "Tavrin");
}

QString withAppName(const char* key, const char* english)
{
    return QString::fromStdString(core::formatted(core::localized("App", key, english), {appName().toStdString()}));
}

QAction* fixedItem(QMenu* menu, const QString& title, const char* action, QKeySequence keys = {})
{
    QAction* item = menu->addAction(title);
    item->setProperty(MainMenuBuilder::actionProperty, QString::fromLatin1(action));
    item->setObjectName(QString::fromLatin1(action));
    if (!keys.isEmpty()) item->setShortcut(keys);
    return item;
}

void setShortcut(QAction* item, const std::optional<core::ShortcutKey>& shortcut)
{
    if (!shortcut) return;
    if (const auto keys = shortcut->qtKeyCombination()) item->setShortcut(QKeySequence(*keys));
}

// Every menu validates its items as it opens. While it is closed every item
// stays enabled, so a shortcut reaches the responders, which check the
// command's enabled test themselves when it runs.
void wire(QMenu* menu, const std::shared_ptr<MenuResponders>& responders)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, responders] { MainMenuBuilder::validate(menu, *responders); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && !item->menu()) item->setEnabled(true);
    });
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && !item->menu() && !MainMenuBuilder::action(item).isEmpty())
            QObject::connect(item, &QAction::triggered, item,
                             [item, responders] { MainMenuBuilder::perform(item, *responders); });
}

void wireTree(QMenu* menu, const std::shared_ptr<MenuResponders>& responders)
{
    wire(menu, responders);
    for (QAction* item : menu->actions())
        if (QMenu* sub = item->menu()) wireTree(sub, responders);
}

QKeySequence desktopKey(QKeyCombination combination)
{
    return QKeySequence(combination);
}

/// The desktop's standard keys (Qt's standard keys as Linux desktops bind
/// them) and who owns each: a command identifier or an item's action name.
const std::vector<std::pair<std::string, QList<QKeySequence>>>& standardKeyTable()
{
    static const std::vector<std::pair<std::string, QList<QKeySequence>>> table = {
        {std::string(core::WellKnownID::Command::newDocument), {desktopKey(Qt::CTRL | Qt::Key_N)}},  // New
        {"core.newDefaultDocument", {desktopKey(Qt::CTRL | Qt::Key_N)}},
        {"openDocument:", {desktopKey(Qt::CTRL | Qt::Key_O)}},                                       // Open
        {"performClose:", {desktopKey(Qt::CTRL | Qt::Key_W)}},                                       // Close
        {"saveDocument:", {desktopKey(Qt::CTRL | Qt::Key_S)}},                                       // Save
        {"saveDocumentAs:", {desktopKey(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},                         // SaveAs
        {MainMenuBuilder::quitAction, {desktopKey(Qt::CTRL | Qt::Key_Q)}},                           // Quit
        {"undo:", {desktopKey(Qt::CTRL | Qt::Key_Z)}},                                               // Undo
        {"redo:", {desktopKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), desktopKey(Qt::CTRL | Qt::Key_Y)}},       // Redo
        {"cut:", {desktopKey(Qt::CTRL | Qt::Key_X)}},                                                // Cut
        {"copy:", {desktopKey(Qt::CTRL | Qt::Key_C)}},                                               // Copy
        {"paste:", {desktopKey(Qt::CTRL | Qt::Key_V)}},                                              // Paste
        {"selectAll:", {desktopKey(Qt::CTRL | Qt::Key_A)}},                                          // SelectAll
        {"core.zoomIn", {desktopKey(Qt::CTRL | Qt::Key_Plus), desktopKey(Qt::CTRL | Qt::Key_Equal)}},     // ZoomIn
        {"core.zoomOut", {desktopKey(Qt::CTRL | Qt::Key_Minus)}},                                    // ZoomOut
        {MainMenuBuilder::openSettingsAction, {desktopKey(Qt::CTRL | Qt::Key_Comma)}},               // Preferences
    };
    return table;
}

void forEachMenuItem(QMenu* menu, const std::function<void(QAction*)>& visit)
{
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        if (QMenu* sub = item->menu())
            forEachMenuItem(sub, visit);
        else
            visit(item);
    }
}

} // namespace

QList<QKeySequence> MainMenuBuilder::standardKeys(const QAction* item)
{
    const std::string name = action(item).toStdString();
    const std::optional<std::string> command = representedObject(item);
    for (const auto& [owner, bound] : standardKeyTable())
        if (owner == name || (command && owner == *command)) return bound;
    return {};
}

void MainMenuBuilder::applyStandardKeys(QMenu* menu)
{
    QList<QKeySequence> taken;
    for (const auto& [owner, bound] : standardKeyTable()) taken << bound;
    forEachMenuItem(menu, [&](QAction* item) {
        const QList<QKeySequence> own = standardKeys(item);
        if (!own.isEmpty()) {
            item->setShortcuts(own);
            return;
        }
        QList<QKeySequence> kept;
        for (const QKeySequence& shortcut : item->shortcuts())
            if (!taken.contains(shortcut)) kept << shortcut;
        if (kept.size() != item->shortcuts().size()) item->setShortcuts(kept);
    });
}

QString MainMenuBuilder::withMnemonic(const QString& title, QString& used)
{
    QString result;
    bool marked = false;
    for (const QChar c : title) {
        if (c == u'&') {
            result += QStringLiteral("&&");
            continue;
        }
        if (!marked && c.isLetter() && !used.contains(c.toLower())) {
            used += c.toLower();
            result += u'&';
            marked = true;
        }
        result += c;
    }
    return result;
}

QString MainMenuBuilder::action(const QAction* item)
{
    return item ? item->property(actionProperty).toString() : QString();
}

std::optional<std::string> MainMenuBuilder::representedObject(const QAction* item)
{
    if (!item) return std::nullopt;
    const QVariant data = item->data();
    if (data.typeId() != QMetaType::QString) return std::nullopt;
    return data.toString().toStdString();
}

void MainMenuBuilder::validate(QMenu* menu, const MenuResponders& responders)
{
    const std::vector<MenuResponder*> chain = responders ? responders() : std::vector<MenuResponder*>{};
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() || item->menu() || action(item).isEmpty()) continue;
        std::optional<bool> enabled;
        for (MenuResponder* responder : chain)
            if (responder && (enabled = responder->validateMenuItem(item))) break;
        item->setEnabled(enabled.value_or(false));
    }
}

bool MainMenuBuilder::perform(QAction* item, const MenuResponders& responders)
{
    if (!responders) return false;
    for (MenuResponder* responder : responders())
        if (responder && responder->performMenuAction(item)) return true;
    return false;
}

void MainMenuBuilder::buildMainMenu(QMenuBar* bar, MenuResponders responders, OpenDocuments documents) const
{
    auto shared = std::make_shared<MenuResponders>(std::move(responders));
    QString mnemonics;
    for (const core::MenuSkeleton::Menu& skeleton : core::MenuSkeleton::menus()) {
        QMenu* menu = bar->addMenu(withMnemonic(QString::fromStdString(skeleton.title.resolved()), mnemonics));
        menu->setObjectName(QString::fromStdString(skeleton.id));
        std::vector<Section> sections;
        for (const core::MenuSkeleton::Section& section : skeleton.sections)
            sections.push_back({section.name, section.header, section.submenus});
        if (skeleton.id == "window") {
            // Window zoom and bringing all windows to the front are the other
            // platform's; the window manager does both here.
            fixedItem(menu, text("menu.minimize", "Minimize"), minimizeAction, QKeySequence(Qt::META | Qt::CTRL | Qt::Key_M));
            menu->addSeparator();
            fill(menu, skeleton.id, sections);
            if (documents) {
                // The open documents, listed afresh each time the menu opens
                // (before its items are validated).
                QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, documents] {
                    for (QAction* item : menu->actions())
                        if (item->property(documentItemProperty).toBool()) {
                            menu->removeAction(item);
                            item->deleteLater();
                        }
                    const std::vector<OpenDocument> open = documents();
                    if (open.empty()) return;
                    QAction* separator = menu->addSeparator();
                    separator->setProperty(documentItemProperty, true);
                    for (const OpenDocument& document : open) {
                        QAction* item = menu->addAction(document.title);
                        item->setProperty(documentItemProperty, true);
                        item->setCheckable(true);
                        item->setChecked(document.current);
                        const std::function<void()> bringForward = document.bringForward;
                        QObject::connect(item, &QAction::triggered, item, [bringForward] {
                            if (bringForward) bringForward();
                        });
                    }
                });
            }
        } else if (skeleton.id == "view") {
            fill(menu, skeleton.id, sections);
            // The desktop has no toolbar customisation sheet, so the view menu
            // offers only showing the toolbar and full screen.
            menu->addSeparator();
            fixedItem(menu, text("menu.showToolbar", "Show Toolbar"), "toggleToolbarShown:");
            fixedItem(menu, text("menu.fullScreen", "Enter Full Screen"), "toggleFullScreen:",
                      QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F));
        } else {
            fill(menu, skeleton.id, sections);
        }
        if (skeleton.id == "file") OpenRecentMenu::addTo(menu);
        addApplicationItems(menu, skeleton.id);
        applyStandardKeys(menu);
        wireTree(menu, shared);
    }
}

void MainMenuBuilder::addApplicationItems(QMenu* menu, const std::string& menuID) const
{
    // Hiding the program and showing all windows have no counterpart on the
    // Linux desktop; About, Preferences and Quit go where Linux programs keep them.
    if (menuID == "file") {
        if (!menu->isEmpty()) menu->addSeparator();
        fixedItem(menu, withAppName("menu.quit", "Quit %@"), quitAction);
    } else if (menuID == "edit") {
        if (!menu->isEmpty()) menu->addSeparator();
        fixedItem(menu, text("menu.preferences", "Preferences\u2026"), openSettingsAction);
    } else if (menuID == "help") {
        if (!menu->isEmpty()) menu->addSeparator();
        fixedItem(menu, withAppName("menu.about", "About %@"), aboutAction);
    }
}

void MainMenuBuilder::fill(QMenu* menu, const std::string& path, const std::vector<Section>& sections) const
{
    bool filledBefore = false;
    for (const Section& section : sections) {
        const std::string sectionID = path + "#" + section.name;
        std::vector<Entry> candidates;
        for (const core::MenuItemPlacement& placement : registry_.placements())
            if (placement.section.rawValue == sectionID)
                candidates.push_back({Entry::Kind::command, placement.order, placement.commandID, {}, {}, nullptr});
        for (const core::MenuSkeleton::Submenu& submenu : section.submenus)
            candidates.push_back({Entry::Kind::submenu, submenu.order, submenu.id,
                                  QString::fromStdString(submenu.title.resolved()), submenu.sections, nullptr});
        for (const core::SubmenuDescriptor& submenu : registry_.submenus())
            if (submenu.section.rawValue == sectionID)
                candidates.push_back({Entry::Kind::submenu, submenu.order, submenu.id,
                                      QString::fromStdString(submenu.title.resolved()), submenu.sections, nullptr});
        for (Entry& entry : autoItems(sectionID, menu)) candidates.push_back(std::move(entry));
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Entry& a, const Entry& b) { return a.order < b.order; });

        std::vector<QAction*> items;
        for (Entry& entry : candidates)
            if (QAction* item = makeItem(entry, menu)) items.push_back(item);
        if (items.empty()) continue;
        if (filledBefore) menu->addSeparator();
        if (section.header) menu->addSection(QString::fromStdString(section.header->resolved()));
        menu->addActions(QList<QAction*>(items.begin(), items.end()));
        filledBefore = true;
    }
}

std::vector<MainMenuBuilder::Entry> MainMenuBuilder::autoItems(const std::string& sectionID, QMenu* menu) const
{
    std::vector<Entry> result;
    static const std::string adjustmentPrefix = "layer/newAdjustment#";
    if (sectionID.starts_with(adjustmentPrefix)) {
        const std::string name = sectionID.substr(adjustmentPrefix.size());
        std::vector<const core::AdjustmentDescriptor*> found;
        for (const auto& [id, adjustment] : registry_.adjustments())
            if (adjustment && adjustment->descriptor().menuSection == name) found.push_back(&adjustment->descriptor());
        // The registry keys adjustments by identifier; equal orders fall back
        // to the identifier so the menu reads the same on every launch.
        std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
            return a->order != b->order ? a->order < b->order : a->id < b->id;
        });
        for (const core::AdjustmentDescriptor* descriptor : found) {
            auto* item = new QAction(QString::fromStdString(descriptor->title.resolved()), menu);
            item->setProperty(actionProperty, QString::fromLatin1(newAdjustmentAction));
            item->setData(QString::fromStdString(descriptor->id));
            item->setObjectName(QString::fromStdString(descriptor->id));
            result.push_back({Entry::Kind::item, descriptor->order, descriptor->id, {}, {}, item});
        }
    } else if (sectionID == "window#panels") {
        std::vector<const core::PanelDescriptor*> panels;
        for (const core::PanelDescriptor& panel : registry_.panels()) panels.push_back(&panel);
        std::stable_sort(panels.begin(), panels.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
        for (const core::PanelDescriptor* panel : panels) {
            auto* item = new QAction(QString::fromStdString(panel->title.resolved()), menu);
            item->setProperty(actionProperty, QString::fromLatin1(togglePanelAction));
            item->setData(QString::fromStdString(panel->id));
            item->setObjectName(QString::fromStdString(panel->id));
            setShortcut(item, panel->shortcut);
            result.push_back({Entry::Kind::item, panel->order, panel->id, {}, {}, item});
        }
    }
    return result;
}

QAction* MainMenuBuilder::makeItem(Entry& entry, QMenu* menu) const
{
    switch (entry.kind) {
    case Entry::Kind::command: {
        const core::CommandDescriptor* command = registry_.command(entry.id);
        if (!command) return nullptr;
        auto* item = new QAction(QString::fromStdString(command->title.resolved()), menu);
        const auto system = registry_.systemActions().find(entry.id);
        item->setProperty(actionProperty, system != registry_.systemActions().end()
                                              ? QString::fromStdString(system->second)
                                              : QString::fromLatin1(commandAction));
        item->setData(QString::fromStdString(entry.id));
        item->setObjectName(QString::fromStdString(entry.id));
        setShortcut(item, command->shortcut);
        return item;
    }
    case Entry::Kind::submenu: {
        auto* submenu = new QMenu(entry.title, menu);
        submenu->setObjectName(QString::fromStdString(entry.id));
        std::vector<Section> own;
        for (const std::string& name : entry.sections) own.push_back({name, std::nullopt, {}});
        fill(submenu, entry.id, own);
        if (submenu->actions().isEmpty()) {
            delete submenu;
            return nullptr;
        }
        return submenu->menuAction();
    }
    case Entry::Kind::item: return entry.item;
    }
    return nullptr;
}

} // namespace tavrin::app
