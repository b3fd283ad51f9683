#include "UI/Hosts/RegistryMenus.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Task.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>

namespace tavrin::ui {

std::string RegistryMenuEntry::id() const
{
    switch (kind) {
    case Kind::command: return commandID;
    case Kind::submenu: return "sub:" + title.toStdString();
    case Kind::header: return "hdr:" + title.toStdString();
    case Kind::separator: return "sep:" + std::to_string(separator);
    }
    return {};
}

namespace RegistryMenus {

namespace {

struct SectionSource {
    std::string name;
    std::optional<core::LocalizedString> header;
    std::vector<core::MenuSkeleton::Submenu> submenus;
};

std::vector<RegistryMenuEntry> entriesOfPath(const std::string& path, const std::vector<SectionSource>& sections,
                                             const core::FeatureRegistry& registry, core::CommandContext& context)
{
    std::vector<RegistryMenuEntry> result;
    int separators = 0;
    for (const SectionSource& section : sections) {
        const std::string sectionID = path + "#" + section.name;
        std::vector<std::pair<std::int64_t, RegistryMenuEntry>> candidates;
        for (const core::MenuItemPlacement& placement : registry.placements()) {
            if (placement.section.rawValue != sectionID) continue;
            const core::CommandDescriptor* command = registry.command(placement.commandID);
            if (!command) continue;
            RegistryMenuEntry entry;
            entry.kind = RegistryMenuEntry::Kind::command;
            entry.commandID = command->id;
            std::optional<std::string> dynamic = command->dynamicTitle ? command->dynamicTitle(context) : std::nullopt;
            entry.title = QString::fromStdString(dynamic ? *dynamic : command->title.resolved());
            entry.enabled = command->isEnabled(context);
            if (command->state) entry.state = command->state(context);
            entry.shortcut = command->shortcut;
            candidates.emplace_back(placement.order, std::move(entry));
        }
        auto addSubmenu = [&](const std::string& id, const core::LocalizedString& title,
                              const std::vector<std::string>& names, std::int64_t order) {
            std::vector<SectionSource> own;
            for (const std::string& name : names) own.push_back({name, std::nullopt, {}});
            std::vector<RegistryMenuEntry> inner = entriesOfPath(id, own, registry, context);
            if (inner.empty()) return;
            RegistryMenuEntry entry;
            entry.kind = RegistryMenuEntry::Kind::submenu;
            entry.title = QString::fromStdString(title.resolved());
            entry.entries = std::move(inner);
            candidates.emplace_back(order, std::move(entry));
        };
        for (const core::MenuSkeleton::Submenu& submenu : section.submenus)
            addSubmenu(submenu.id, submenu.title, submenu.sections, submenu.order);
        for (const core::SubmenuDescriptor& submenu : registry.submenus())
            if (submenu.section.rawValue == sectionID)
                addSubmenu(submenu.id, submenu.title, submenu.sections, submenu.order);
        if (candidates.empty()) continue;
        if (!result.empty()) {
            RegistryMenuEntry separator;
            separator.kind = RegistryMenuEntry::Kind::separator;
            separator.separator = ++separators;
            result.push_back(std::move(separator));
        }
        if (section.header) {
            RegistryMenuEntry header;
            header.kind = RegistryMenuEntry::Kind::header;
            header.title = QString::fromStdString(section.header->resolved());
            result.push_back(std::move(header));
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [order, entry] : candidates) result.push_back(std::move(entry));
    }
    return result;
}

} // namespace

std::vector<RegistryMenuEntry> entries(const std::string& menuID, const core::FeatureRegistry& registry,
                                       core::CommandContext& context)
{
    const core::MenuSkeleton::Menu* found = nullptr;
    for (const auto* list : {&core::MenuSkeleton::menus(), &core::MenuSkeleton::contextMenus()}) {
        for (const core::MenuSkeleton::Menu& menu : *list)
            if (menu.id == menuID) {
                found = &menu;
                break;
            }
        if (found) break;
    }
    if (!found) return {};
    std::vector<SectionSource> sections;
    for (const core::MenuSkeleton::Section& section : found->sections)
        sections.push_back({section.name, section.header, section.submenus});
    return entriesOfPath(menuID, sections, registry, context);
}

void run(const std::string& commandID, const core::FeatureRegistry& registry, core::CommandContext& context,
         ErrorPresenter presentError)
{
    const core::CommandDescriptor* command = registry.command(commandID);
    if (!command || !command->isEnabled(context)) return;
    auto body = [](const core::FeatureRegistry* registry, std::string id, core::CommandContext* context,
                   ErrorPresenter presentError) -> core::Task<void> {
        try {
            co_await registry->perform(std::move(id), *context);
        } catch (const core::CancellationError&) {
            // The user cancelled: nothing to say.
        } catch (...) {
            if (presentError) presentError(std::current_exception());
        }
    };
    core::startOnMain(body(&registry, commandID, &context, std::move(presentError)));
}

void addEntries(QMenu* menu, const std::vector<RegistryMenuEntry>& entries, const core::FeatureRegistry& registry,
                core::CommandContext& context, std::function<bool()> contextAlive, ErrorPresenter presentError)
{
    for (const RegistryMenuEntry& entry : entries) {
        switch (entry.kind) {
        case RegistryMenuEntry::Kind::header: menu->addSection(entry.title); break;
        case RegistryMenuEntry::Kind::separator: menu->addSeparator(); break;
        case RegistryMenuEntry::Kind::submenu: {
            QMenu* sub = menu->addMenu(entry.title);
            addEntries(sub, entry.entries, registry, context, contextAlive, presentError);
            break;
        }
        case RegistryMenuEntry::Kind::command: {
            QAction* action = menu->addAction(entry.title);
            action->setObjectName(QString::fromStdString(entry.commandID));
            action->setData(QString::fromStdString(entry.commandID));
            action->setEnabled(entry.enabled);
            if (entry.state) {
                action->setCheckable(true);
                action->setChecked(entry.state->isChecked || entry.state->isMixed);
            }
            if (entry.shortcut)
                if (const auto keys = entry.shortcut->qtKeyCombination())
                    action->setShortcut(QKeySequence(*keys));
            const std::string id = entry.commandID;
            QObject::connect(action, &QAction::triggered, action,
                             [id, &registry, &context, contextAlive, presentError] {
                                 if (contextAlive && !contextAlive()) return;
                                 run(id, registry, context, presentError);
                             });
            break;
        }
        }
    }
}

QMenu* menu(const std::string& menuID, const core::FeatureRegistry& registry, core::CommandContext& context,
            std::function<bool()> contextAlive, ErrorPresenter presentError, QWidget* parent)
{
    const std::vector<RegistryMenuEntry> list = entries(menuID, registry, context);
    if (list.empty()) return nullptr;
    auto* result = new QMenu(parent);
    addEntries(result, list, registry, context, std::move(contextAlive), std::move(presentError));
    return result;
}

} // namespace RegistryMenus

} // namespace tavrin::ui
