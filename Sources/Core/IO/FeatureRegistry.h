#pragma once
// The one meeting point between the core, the application and the feature
// packages. Every package contributes by registering descriptors and
// extension types here from its `registerIn`; the application, the canvas and
// the packages then find everything only through the registry, by identifier.
// Packages never refer to each other directly: one runs another's command
// through `perform`, or uses a hook another registered here.
//
// The application creates exactly one registry before any package registers,
// lets the packages register in a fixed order, then calls `validate`. After
// that the registry is only read. Nothing is ever removed: a second
// registration of an identifier is never refused; it is noted as a duplicate
// and resolved by a fixed rule (lists keep both and their look-ups return the
// earliest, tables keep the latest, hooks keep the first).
//
// Extension types (filters, adjustments, layer effects, content handlers,
// importers, exporters) are held as shared immutable instances.
//
// Thread safety: main thread only, no locks. The one structure shared with
// other threads is a ForeignAdjustmentCatalog, which locks itself.
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Extensibility/RegistryRules.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/IO/DocumentExporter.h"
#include "Core/IO/DocumentImporter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QImage;

namespace tavrin::core {

class CommandContext;
class RecordedAction;

class FeatureRegistry final {
public:
    using ImportWarningsPresenter = std::function<void(const std::vector<std::string>& warnings, CommandContext&)>;
    /// May answer a document in place of the normal import of the file; may throw.
    using ImportPreflight =
        std::function<Task<std::optional<ImportedDocument>>(std::filesystem::path file, CommandContext&)>;
    /// The end of a detected head in the image, or none.
    using HeadEndDetector = std::function<Task<std::optional<double>>(const QImage& image)>;
    /// The action of this name, optionally within the named set, or null.
    using ActionLookup = std::function<std::shared_ptr<const RecordedAction>(
        const std::string& actionName, const std::optional<std::string>& setName)>;

    /// Empty, except for the built-in frame layer handler under "core.frame".
    FeatureRegistry();
    FeatureRegistry(const FeatureRegistry&) = delete;
    FeatureRegistry& operator=(const FeatureRegistry&) = delete;

    /// The identifiers the core registers itself: {"core.frame"}.
    static const std::unordered_set<std::string>& builtInIDs();

    // ---------------------------------------------------------- registration
    void registerTool(ToolDescriptor tool);
    void registerToolGroup(ToolGroupDescriptor group);
    void registerFilter(ImageFilterType filter);
    void registerAdjustment(AdjustmentType adjustment);
    void registerLayerEffect(LayerEffectType effect);
    void registerContentHandler(LayerContentHandlerType handler);
    void registerCommand(CommandDescriptor command);
    void registerMenuItem(MenuItemPlacement placement);
    void registerSubmenu(SubmenuDescriptor submenu);
    void registerPanel(PanelDescriptor panel);
    void registerInspector(InspectorDescriptor inspector);
    void registerSettingsPane(SettingsPaneDescriptor pane);
    void registerImporter(DocumentImporterType importer);
    void registerExporter(DocumentExporterType exporter);
    void registerToolbarItem(ToolbarItemDescriptor item);
    void registerImportWarningsPresenter(ImportWarningsPresenter presenter);
    void registerImportPreflight(ImportPreflight preflight);
    void registerHeadEndDetector(HeadEndDetector detector);
    void registerActionLookup(ActionLookup lookup);
    void registerForeignCommand(ForeignCommandMapping mapping);
    /// Stores the translator here and, under its lock, in `catalog`.
    void registerForeignAdjustment(const std::string& classID, ForeignAdjustmentTranslator translator,
                                   ForeignAdjustmentCatalog& catalog);
    /// Binds a system action (a standard responder action, by its textual
    /// name, such as "selectAll:") to a command. A selector another command
    /// already owns keeps its first owner, and a fault is logged.
    void registerSystemAction(const std::string& selector, const std::string& commandID);

    // ---------------------------------------------------------- stored collections
    const std::vector<ToolDescriptor>& tools() const { return tools_; }
    const std::vector<ToolGroupDescriptor>& toolGroups() const { return toolGroups_; }
    const std::vector<ImageFilterType>& filters() const { return filters_; }
    const std::unordered_map<std::string, AdjustmentType>& adjustments() const { return adjustments_; }
    const std::unordered_map<std::string, LayerEffectType>& layerEffects() const { return layerEffects_; }
    const std::unordered_map<std::string, LayerContentHandlerType>& contentHandlers() const { return contentHandlers_; }
    const std::unordered_map<std::string, CommandDescriptor>& commands() const { return commands_; }
    const std::vector<MenuItemPlacement>& placements() const { return placements_; }
    const std::vector<SubmenuDescriptor>& submenus() const { return submenus_; }
    const std::vector<PanelDescriptor>& panels() const { return panels_; }
    const std::vector<InspectorDescriptor>& inspectors() const { return inspectors_; }
    const std::vector<SettingsPaneDescriptor>& settingsPanes() const { return settingsPanes_; }
    const std::vector<DocumentImporterType>& importers() const { return importers_; }
    const std::vector<DocumentExporterType>& exporters() const { return exporters_; }
    const std::vector<ToolbarItemDescriptor>& toolbarItems() const { return toolbarItems_; }
    /// Command identifier → selector name.
    const std::unordered_map<std::string, std::string>& systemActions() const { return systemActions_; }
    const ImportWarningsPresenter& importWarningsPresenter() const { return importWarningsPresenter_; }
    const ImportPreflight& importPreflight() const { return importPreflight_; }
    const HeadEndDetector& headEndDetector() const { return headEndDetector_; }
    const ActionLookup& actionLookup() const { return actionLookup_; }
    const std::unordered_map<ForeignCommandKey, ForeignCommandMapping>& foreignMappings() const { return foreignMappings_; }
    /// The mapping of a Photoshop step: the one for its event and target
    /// class when there is one, else the one for its event alone, else none.
    /// A class-specific mapping never serves another class.
    std::optional<ForeignCommandMapping> foreignMapping(const ForeignStep& step) const;
    /// Every registered mapping, sorted by the description of its key. Main thread only.
    std::vector<ForeignCommandMapping> foreignCommandMappings() const;
    const std::unordered_map<std::string, ForeignAdjustmentTranslator>& foreignAdjustmentTranslators() const
    {
        return foreignAdjustmentTranslators_;
    }

    // ---------------------------------------------------------- look-ups
    /// The last registration of the identifier.
    const CommandDescriptor* command(const std::string& id) const;
    bool isRegistered(const std::string& commandID) const { return commands_.contains(commandID); }
    /// False for an unknown command.
    bool isEnabled(const std::string& commandID, CommandContext& context) const;
    /// Runs the command when it is registered and enabled; its failure passes
    /// on; nothing at all for an unknown or disabled command.
    Task<void> perform(std::string commandID, CommandContext& context) const;
    /// The earliest registration of the identifier.
    const ToolDescriptor* tool(const std::string& id) const;
    /// The group's tools by ascending order, ties in registration order.
    std::vector<ToolDescriptor> tools(const ToolGroupID& group) const;
    /// All groups by ascending order, ties in registration order.
    std::vector<ToolGroupDescriptor> sortedToolGroups() const;
    const ToolGroupDescriptor* toolGroup(const ToolGroupID& id) const;
    ImageFilterType filter(const std::string& id) const;
    AdjustmentType adjustment(const std::string& id) const;
    LayerEffectType layerEffect(const std::string& id) const;
    LayerContentHandlerType contentHandler(const std::string& typeID) const;
    const PanelDescriptor* panel(const std::string& id) const;
    /// The accepting inspector of highest priority, the earliest on ties.
    const InspectorDescriptor* inspector(const LayerViewModel& layer) const;
    /// The importer that lists the type exactly (highest priority, earliest on
    /// ties); failing that, the one of highest priority for a type it conforms to.
    DocumentImporterType importer(const std::string& typeIdentifier) const;
    /// `importer` when its priority beats the platform image importer's, else that one.
    DocumentImporterType preferredImporter(const std::string& typeIdentifier) const;
    std::optional<std::string> commandID(const std::string& systemActionSelector) const;
    /// The commands with a replay function, by ascending identifier.
    std::vector<std::string> recordableCommandIDs() const;
    /// The skeleton's sections and those of every registered submenu.
    std::unordered_set<std::string> allSectionIDs() const;

    /// The package owning a section: none for a skeleton section, otherwise
    /// the owner of its menu path.
    static std::optional<std::string> sectionOwner(const std::string& sectionID);

    /// Checks that the contributions fit together; changes nothing.
    /// `allowedShortcuts` / `allowedToolKeys`: when given, every command and
    /// panel shortcut / every tool group key must be in them.
    std::vector<RegistryIssue> validate(const std::optional<std::unordered_set<ShortcutKey>>& allowedShortcuts = {},
                                        const std::optional<std::unordered_set<char32_t>>& allowedToolKeys = {},
                                        bool requireWellKnownIDs = false) const;

    /// The duplicate notes so far, in registration order.
    const std::vector<std::string>& duplicateNotes() const { return duplicates_; }

private:
    void noteDuplicate(const char* kind, const std::string& id, bool collides);

    std::vector<ToolDescriptor> tools_;
    std::vector<ToolGroupDescriptor> toolGroups_;
    std::vector<ImageFilterType> filters_;
    std::unordered_map<std::string, AdjustmentType> adjustments_;
    std::unordered_map<std::string, LayerEffectType> layerEffects_;
    std::unordered_map<std::string, LayerContentHandlerType> contentHandlers_;
    std::unordered_map<std::string, CommandDescriptor> commands_;
    std::vector<MenuItemPlacement> placements_;
    std::vector<SubmenuDescriptor> submenus_;
    std::vector<PanelDescriptor> panels_;
    std::vector<InspectorDescriptor> inspectors_;
    std::vector<SettingsPaneDescriptor> settingsPanes_;
    std::vector<DocumentImporterType> importers_;
    std::vector<DocumentExporterType> exporters_;
    std::vector<ToolbarItemDescriptor> toolbarItems_;
    std::unordered_map<std::string, std::string> systemActions_;
    ImportWarningsPresenter importWarningsPresenter_;
    ImportPreflight importPreflight_;
    HeadEndDetector headEndDetector_;
    ActionLookup actionLookup_;
    std::unordered_map<ForeignCommandKey, ForeignCommandMapping> foreignMappings_;
    std::unordered_map<std::string, ForeignAdjustmentTranslator> foreignAdjustmentTranslators_;
    std::unordered_map<std::string, std::string> systemActionOwners_;
    std::vector<std::string> duplicates_;
};

/// A feature package: a type with a static `registerIn(FeatureRegistry&)`
/// that performs its registrations. The application keeps the list.
template <class T>
concept FeaturePackage = requires(FeatureRegistry& registry) { T::registerIn(registry); };

} // namespace tavrin::core
