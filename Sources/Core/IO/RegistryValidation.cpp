// The registry's check that the contributions fit together. It never changes
// the registry and never fails: every irregularity becomes a RegistryIssue,
// in the order of the checks below. The texts are developer log lines.
#include "Core/IO/FeatureRegistry.h"

#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Extensibility/WellKnownID.h"

#include <QString>

#include <algorithm>
#include <map>

namespace tavrin::core {

namespace {

using Severity = RegistryIssue::Severity;

std::string utf8(char32_t c)
{
    return QString::fromUcs4(&c, 1).toStdString();
}

char32_t lowercased(char32_t c)
{
    return char32_t(QChar::toLower(c));
}

} // namespace

std::vector<RegistryIssue> FeatureRegistry::validate(const std::optional<std::unordered_set<ShortcutKey>>& allowedShortcuts,
                                                     const std::optional<std::unordered_set<char32_t>>& allowedToolKeys,
                                                     bool requireWellKnownIDs) const
{
    std::vector<RegistryIssue> issues;
    auto error = [&](std::string text) { issues.emplace_back(std::move(text), Severity::error); };
    auto warning = [&](std::string text) { issues.emplace_back(std::move(text), Severity::warning); };

    // 1. Duplicate registrations.
    for (const auto& note : duplicates_) error("Doppelte Registrierung: " + note);

    // 2. Menu placements.
    const auto sections = allSectionIDs();
    for (const auto& placement : placements_) {
        const std::string& section = placement.section.rawValue;
        if (!commands_.contains(placement.commandID))
            error("Platzierung ohne Befehl: " + placement.commandID + " → " + section);
        if (!sections.contains(section)) {
            std::string text = "Unbekannter Menüabschnitt: " + section + " (Befehl " + placement.commandID + ")";
            const auto owner = sectionOwner(section);
            const auto commandOwner = PackagePrefix::owner(placement.commandID);
            // A submenu another package would register is that package's
            // business; a missing submenu of one's own package is an error.
            if (!owner || commandOwner == owner)
                error(std::move(text));
            else
                warning(std::move(text));
        }
    }

    // 3. Registered submenus.
    const auto& skeletonSubmenus = MenuSkeleton::allSubmenus();
    for (const auto& submenu : submenus_) {
        if (std::any_of(skeletonSubmenus.begin(), skeletonSubmenus.end(),
                        [&](const auto& s) { return s.id == submenu.id; }))
            error("Untermenü-ID kollidiert mit dem Gerüst: " + submenu.id);
        if (!sections.contains(submenu.section.rawValue))
            error("Untermenü " + submenu.id + " in unbekanntem Abschnitt " + submenu.section.rawValue);
    }

    // 4. Toolbar items.
    for (const auto& item : toolbarItems_)
        if (!commands_.contains(item.commandID))
            error("Symbolleisten-Knopf " + item.id + " ohne Befehl " + item.commandID);

    // 5. System actions, by command identifier.
    {
        const std::map<std::string, std::string> byCommand(systemActions_.begin(), systemActions_.end());
        std::unordered_map<std::string, std::string> owners;
        for (const auto& [commandID, selector] : byCommand) {
            if (const auto it = owners.find(selector); it != owners.end())
                error("Selektor " + selector + " doppelt zugeordnet: " + it->second + " und " + commandID);
            else
                owners.emplace(selector, commandID);
            if (!commands_.contains(commandID)) error("Selektor " + selector + " ohne Befehl " + commandID);
        }
    }

    // 6. Shortcuts of commands and panels, by owner text, so the report names
    // the owner that sorts first whatever the registration order.
    {
        std::vector<std::pair<std::string, ShortcutKey>> pairs;
        for (const auto& [id, command] : commands_)
            if (command.shortcut) pairs.emplace_back(id, *command.shortcut);
        for (const auto& panel : panels_)
            if (panel.shortcut) pairs.emplace_back("panel " + panel.id, *panel.shortcut);
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::unordered_map<ShortcutKey, std::string> owners;
        for (const auto& [owner, shortcut] : pairs) {
            const std::string text = shortcut.description();
            if (const auto it = owners.find(shortcut); it != owners.end())
                error("Kürzel " + text + " doppelt: " + it->second + " und " + owner);
            else
                owners.emplace(shortcut, owner);
            if (ShortcutRules::systemReserved().contains(shortcut))
                error("Kürzel " + text + " ist vom System reserviert (" + owner + ")");
            if (allowedShortcuts && !allowedShortcuts->contains(shortcut))
                error("Kürzel " + text + " (" + owner + ") steht nicht in der Kürzeltabelle ARCH §10.4");
        }
    }

    // 7. Tool group keys, in registration order.
    {
        std::unordered_map<char32_t, std::string> owners;
        for (const auto& group : toolGroups_) {
            if (!group.shortcut) continue;
            const char32_t k = lowercased(*group.shortcut);
            const std::string key = utf8(k);
            if (const auto it = owners.find(k); it != owners.end())
                error("Werkzeugtaste " + key + " doppelt: " + it->second + " und " + group.id.rawValue);
            else
                owners.emplace(k, group.id.rawValue);
            if (ShortcutRules::canvasReservedKeys().contains(k))
                error("Werkzeugtaste " + key + " ist für den Canvas reserviert (" + group.id.rawValue + ")");
            if (allowedToolKeys && !allowedToolKeys->contains(k))
                error("Werkzeugtaste " + key + " (" + group.id.rawValue + ") steht nicht in der Kürzeltabelle ARCH §10.4");
        }
    }

    // 8. Tools in groups that do not exist.
    for (const auto& tool : tools_)
        if (!toolGroup(tool.group))
            error("Werkzeug " + tool.id + " in unbekannter Gruppe " + tool.group.rawValue);

    // 9. Identifiers without a package prefix.
    std::vector<std::string> ids;
    for (const auto& t : tools_) ids.push_back(t.id);
    for (const auto& entry : commands_) ids.push_back(entry.first);
    for (const auto& p : panels_) ids.push_back(p.id);
    for (const auto& i : inspectors_) ids.push_back(i.id);
    for (const auto& s : settingsPanes_) ids.push_back(s.id);
    for (const auto& t : toolbarItems_) ids.push_back(t.id);
    for (const auto& s : submenus_) ids.push_back(s.id);
    for (const auto& f : filters_) ids.push_back(f->descriptor().id);
    for (const auto& entry : adjustments_) ids.push_back(entry.first);
    for (const auto& entry : contentHandlers_) ids.push_back(entry.first);
    for (const auto& entry : layerEffects_) ids.push_back(entry.first);
    for (const auto& id : ids)
        if (!PackagePrefix::owner(id) && !id.starts_with("example.")) warning("ID ohne Paketpräfix: " + id);

    // 10. Well-known identifiers. A package counts as present when it
    // registered anything of the kinds above besides the core's built-ins.
    std::unordered_set<std::string> present;
    for (const auto& id : ids)
        if (!builtInIDs().contains(id))
            if (auto owner = PackagePrefix::owner(id)) present.insert(*owner);
    auto missing = [&](std::string_view id) {
        const std::string owner = PackagePrefix::owner(id).value_or("?");
        std::string text = "WellKnownID " + std::string(id) + " nicht registriert";
        if (requireWellKnownIDs && present.contains(owner))
            error(std::move(text));
        else
            warning(std::move(text));
    };
    for (const auto id : WellKnownID::Tool::all)
        if (!tool(std::string(id))) missing(id);
    for (const auto id : WellKnownID::Command::all)
        if (!commands_.contains(std::string(id))) missing(id);
    for (const auto id : WellKnownID::Panel::all)
        if (!panel(std::string(id))) missing(id);

    return issues;
}

} // namespace tavrin::core
