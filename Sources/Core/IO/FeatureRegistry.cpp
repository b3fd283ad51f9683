#include "Core/IO/FeatureRegistry.h"

#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FileTypes.h"
#include "Core/IO/ImageImporter.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"

#include <algorithm>
#include <map>

namespace tavrin::core {

FeatureRegistry::FeatureRegistry()
{
    contentHandlers_.emplace(FrameContent::typeID, FrameLayerHandler::shared());
}

const std::unordered_set<std::string>& FeatureRegistry::builtInIDs()
{
    static const std::unordered_set<std::string> ids{FrameContent::typeID};
    return ids;
}

void FeatureRegistry::noteDuplicate(const char* kind, const std::string& id, bool collides)
{
    if (collides) duplicates_.push_back(std::string(kind) + " " + id);
}

namespace {

template <class List, class Key>
bool listed(const List& list, const std::string& id, Key key)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return key(item) == id; });
}

} // namespace

void FeatureRegistry::registerTool(ToolDescriptor tool)
{
    noteDuplicate("tool", tool.id, listed(tools_, tool.id, [](const auto& t) { return t.id; }));
    tools_.push_back(std::move(tool));
}

void FeatureRegistry::registerToolGroup(ToolGroupDescriptor group)
{
    noteDuplicate("toolGroup", group.id.rawValue,
                  listed(toolGroups_, group.id.rawValue, [](const auto& g) { return g.id.rawValue; }));
    toolGroups_.push_back(std::move(group));
}

void FeatureRegistry::registerFilter(ImageFilterType filter)
{
    const std::string id = filter->descriptor().id;
    noteDuplicate("filter", id, listed(filters_, id, [](const auto& f) { return f->descriptor().id; }));
    filters_.push_back(std::move(filter));
}

void FeatureRegistry::registerAdjustment(AdjustmentType adjustment)
{
    const std::string id = adjustment->descriptor().id;
    noteDuplicate("adjustment", id, adjustments_.contains(id));
    adjustments_[id] = std::move(adjustment);
}

void FeatureRegistry::registerLayerEffect(LayerEffectType effect)
{
    const std::string id = effect->descriptor().id;
    noteDuplicate("layerEffect", id, layerEffects_.contains(id));
    layerEffects_[id] = std::move(effect);
}

void FeatureRegistry::registerContentHandler(LayerContentHandlerType handler)
{
    const std::string id = handler->typeID();
    noteDuplicate("contentHandler", id, contentHandlers_.contains(id));
    contentHandlers_[id] = std::move(handler);
}

void FeatureRegistry::registerCommand(CommandDescriptor command)
{
    noteDuplicate("command", command.id, commands_.contains(command.id));
    const std::string id = command.id;
    commands_.insert_or_assign(id, std::move(command));
}

void FeatureRegistry::registerMenuItem(MenuItemPlacement placement)
{
    placements_.push_back(std::move(placement));
}

void FeatureRegistry::registerSubmenu(SubmenuDescriptor submenu)
{
    noteDuplicate("submenu", submenu.id, listed(submenus_, submenu.id, [](const auto& s) { return s.id; }));
    submenus_.push_back(std::move(submenu));
}

void FeatureRegistry::registerPanel(PanelDescriptor panel)
{
    noteDuplicate("panel", panel.id, listed(panels_, panel.id, [](const auto& p) { return p.id; }));
    panels_.push_back(std::move(panel));
}

void FeatureRegistry::registerInspector(InspectorDescriptor inspector)
{
    noteDuplicate("inspector", inspector.id, listed(inspectors_, inspector.id, [](const auto& i) { return i.id; }));
    inspectors_.push_back(std::move(inspector));
}

void FeatureRegistry::registerSettingsPane(SettingsPaneDescriptor pane)
{
    noteDuplicate("settingsPane", pane.id, listed(settingsPanes_, pane.id, [](const auto& p) { return p.id; }));
    settingsPanes_.push_back(std::move(pane));
}

void FeatureRegistry::registerImporter(DocumentImporterType importer)
{
    const std::string id = importer->descriptor().id;
    noteDuplicate("importer", id, listed(importers_, id, [](const auto& i) { return i->descriptor().id; }));
    importers_.push_back(std::move(importer));
}

void FeatureRegistry::registerExporter(DocumentExporterType exporter)
{
    const std::string id = exporter->descriptor().id;
    noteDuplicate("exporter", id, listed(exporters_, id, [](const auto& e) { return e->descriptor().id; }));
    exporters_.push_back(std::move(exporter));
}

void FeatureRegistry::registerToolbarItem(ToolbarItemDescriptor item)
{
    noteDuplicate("toolbarItem", item.id, listed(toolbarItems_, item.id, [](const auto& t) { return t.id; }));
    toolbarItems_.push_back(std::move(item));
}

void FeatureRegistry::registerImportWarningsPresenter(ImportWarningsPresenter presenter)
{
    noteDuplicate("importWarningsPresenter", "", bool(importWarningsPresenter_));
    if (!importWarningsPresenter_) importWarningsPresenter_ = std::move(presenter);
}

void FeatureRegistry::registerImportPreflight(ImportPreflight preflight)
{
    noteDuplicate("importPreflight", "", bool(importPreflight_));
    if (!importPreflight_) importPreflight_ = std::move(preflight);
}

void FeatureRegistry::registerHeadEndDetector(HeadEndDetector detector)
{
    noteDuplicate("headEndDetector", "", bool(headEndDetector_));
    if (!headEndDetector_) headEndDetector_ = std::move(detector);
}

void FeatureRegistry::registerActionLookup(ActionLookup lookup)
{
    noteDuplicate("actionLookup", "", bool(actionLookup_));
    if (!actionLookup_) actionLookup_ = std::move(lookup);
}

void FeatureRegistry::registerForeignCommand(ForeignCommandMapping mapping)
{
    noteDuplicate("foreignCommand", mapping.key.description(), foreignMappings_.contains(mapping.key));
    const ForeignCommandKey key = mapping.key;
    foreignMappings_.insert_or_assign(key, std::move(mapping));
}

std::optional<ForeignCommandMapping> FeatureRegistry::foreignMapping(const ForeignStep& step) const
{
    if (const auto targetClass = step.targetClass())
        if (const auto it = foreignMappings_.find(ForeignCommandKey(step.event, *targetClass));
            it != foreignMappings_.end())
            return it->second;
    if (const auto it = foreignMappings_.find(ForeignCommandKey(step.event)); it != foreignMappings_.end())
        return it->second;
    return std::nullopt;
}

std::vector<ForeignCommandMapping> FeatureRegistry::foreignCommandMappings() const
{
    assertMainThread();
    std::vector<ForeignCommandMapping> mappings;
    mappings.reserve(foreignMappings_.size());
    for (const auto& entry : foreignMappings_) mappings.push_back(entry.second);
    std::stable_sort(mappings.begin(), mappings.end(), [](const ForeignCommandMapping& a, const ForeignCommandMapping& b) {
        return a.key.description() < b.key.description();
    });
    return mappings;
}

void FeatureRegistry::registerForeignAdjustment(const std::string& classID, ForeignAdjustmentTranslator translator,
                                                ForeignAdjustmentCatalog& catalog)
{
    foreignAdjustmentTranslators_[classID] = translator;
    catalog.registerTranslator(classID, std::move(translator));
}

void FeatureRegistry::registerSystemAction(const std::string& selector, const std::string& commandID)
{
    if (const auto old = systemActions_.find(commandID); old != systemActions_.end() && old->second != selector) {
        // The command moves to another selector: its old selector is free again.
        if (const auto owner = systemActionOwners_.find(old->second);
            owner != systemActionOwners_.end() && owner->second == commandID)
            systemActionOwners_.erase(owner);
    }
    systemActions_[commandID] = selector;
    if (const auto owner = systemActionOwners_.find(selector); owner != systemActionOwners_.end()) {
        if (owner->second != commandID)
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault,
                "Selektor " + selector + " doppelt zugeordnet: " + owner->second + " und " + commandID +
                    " – es gilt " + owner->second);
        return;
    }
    systemActionOwners_[selector] = commandID;
}

// ------------------------------------------------------------ look-ups

const CommandDescriptor* FeatureRegistry::command(const std::string& id) const
{
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : &it->second;
}

bool FeatureRegistry::isEnabled(const std::string& commandID, CommandContext& context) const
{
    const CommandDescriptor* found = command(commandID);
    return found && found->enabled(context);
}

namespace {

// The perform function is copied into this frame, so the captures it runs
// with stay alive even if the registry's entry is replaced meanwhile.
Task<void> runCommand(std::function<Task<void>(CommandContext&)> perform, CommandContext& context)
{
    co_await perform(context);
}

} // namespace

Task<void> FeatureRegistry::perform(std::string commandID, CommandContext& context) const
{
    assertMainThread();
    const CommandDescriptor* found = command(commandID);
    if (!found || !found->enabled(context) || !found->perform) co_return;
    co_await runCommand(found->perform, context);
}

const ToolDescriptor* FeatureRegistry::tool(const std::string& id) const
{
    for (const auto& t : tools_)
        if (t.id == id) return &t;
    return nullptr;
}

std::vector<ToolDescriptor> FeatureRegistry::tools(const ToolGroupID& group) const
{
    std::vector<ToolDescriptor> result;
    for (const auto& t : tools_)
        if (t.group == group) result.push_back(t);
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return result;
}

std::vector<ToolGroupDescriptor> FeatureRegistry::sortedToolGroups() const
{
    std::vector<ToolGroupDescriptor> result = toolGroups_;
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return result;
}

const ToolGroupDescriptor* FeatureRegistry::toolGroup(const ToolGroupID& id) const
{
    for (const auto& g : toolGroups_)
        if (g.id == id) return &g;
    return nullptr;
}

ImageFilterType FeatureRegistry::filter(const std::string& id) const
{
    for (const auto& f : filters_)
        if (f->descriptor().id == id) return f;
    return nullptr;
}

AdjustmentType FeatureRegistry::adjustment(const std::string& id) const
{
    const auto it = adjustments_.find(id);
    return it == adjustments_.end() ? nullptr : it->second;
}

LayerEffectType FeatureRegistry::layerEffect(const std::string& id) const
{
    const auto it = layerEffects_.find(id);
    return it == layerEffects_.end() ? nullptr : it->second;
}

LayerContentHandlerType FeatureRegistry::contentHandler(const std::string& typeID) const
{
    const auto it = contentHandlers_.find(typeID);
    return it == contentHandlers_.end() ? nullptr : it->second;
}

const PanelDescriptor* FeatureRegistry::panel(const std::string& id) const
{
    for (const auto& p : panels_)
        if (p.id == id) return &p;
    return nullptr;
}

const InspectorDescriptor* FeatureRegistry::inspector(const LayerViewModel& layer) const
{
    const InspectorDescriptor* best = nullptr;
    for (const auto& candidate : inspectors_)
        if (candidate.matches && candidate.matches(layer) && (!best || candidate.priority > best->priority))
            best = &candidate;
    return best;
}

namespace {

DocumentImporterType highestPriority(const std::vector<DocumentImporterType>& candidates)
{
    DocumentImporterType best;
    int bestPriority = 0;
    for (const auto& candidate : candidates) {
        const int priority = candidate->descriptor().priority;
        if (!best || priority > bestPriority) {
            best = candidate;
            bestPriority = priority;
        }
    }
    return best;
}

} // namespace

DocumentImporterType FeatureRegistry::importer(const std::string& typeIdentifier) const
{
    std::vector<DocumentImporterType> exact;
    for (const auto& importer : importers_) {
        const auto types = importer->descriptor().utTypes;
        if (std::find(types.begin(), types.end(), typeIdentifier) != types.end()) exact.push_back(importer);
    }
    if (!exact.empty()) return highestPriority(exact);

    if (!FileTypes::withIdentifier(typeIdentifier)) return nullptr;
    std::vector<DocumentImporterType> conforming;
    for (const auto& importer : importers_) {
        const auto types = importer->descriptor().utTypes;
        if (std::any_of(types.begin(), types.end(), [&](const std::string& t) {
                return FileTypes::withIdentifier(t) && FileTypes::conforms(typeIdentifier, t);
            }))
            conforming.push_back(importer);
    }
    return highestPriority(conforming);
}

DocumentImporterType FeatureRegistry::preferredImporter(const std::string& typeIdentifier) const
{
    static const auto platformImporter = std::make_shared<const ImageIOImporter>();
    const DocumentImporterType best = importer(typeIdentifier);
    if (best && best->descriptor().priority > ImageIOImporter::formatDescriptor().priority) return best;
    return platformImporter;
}

std::optional<std::string> FeatureRegistry::commandID(const std::string& systemActionSelector) const
{
    const auto it = systemActionOwners_.find(systemActionSelector);
    if (it == systemActionOwners_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FeatureRegistry::recordableCommandIDs() const
{
    std::vector<std::string> ids;
    for (const auto& [id, command] : commands_)
        if (command.isRecordable()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::unordered_set<std::string> FeatureRegistry::allSectionIDs() const
{
    std::unordered_set<std::string> ids = MenuSkeleton::allSectionIDs();
    for (const auto& submenu : submenus_)
        for (const auto& name : submenu.sections) ids.insert(submenu.id + "#" + name);
    return ids;
}

std::optional<std::string> FeatureRegistry::sectionOwner(const std::string& sectionID)
{
    if (MenuSkeleton::allSectionIDs().contains(sectionID)) return std::nullopt;
    return PackagePrefix::owner(PackagePrefix::firstPiece(sectionID, '#'));
}

} // namespace tavrin::core
