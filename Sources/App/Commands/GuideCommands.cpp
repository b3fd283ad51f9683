#include "App/Commands/GuideCommands.h"

#include "App/AppStrings.h"
#include "App/Windows/NewGuideDialog.h"
#include "Core/Actions/GuideEditing.h"
#include "Core/Actions/SessionTransactions.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"

#include <optional>
#include <string>

namespace tavrin::app::GuideCommands {
namespace {

using core::CommandContext;
using core::MenuItemState;
using core::SettingKey;
using core::Task;

std::optional<std::string> symbolOf(const char* symbol)
{
    return symbol ? std::optional<std::string>(symbol) : std::nullopt;
}

std::optional<core::ShortcutKey> shortcutOf(const char* shortcut)
{
    return shortcut ? core::ShortcutKey::parsing(shortcut) : std::nullopt;
}

/// The task of work already done when the command's synchronous part ran.
Task<void> finished()
{
    co_return;
}

bool hasDocument(CommandContext& context)
{
    return context.document() != nullptr;
}

MenuItemState checked(bool on)
{
    return on ? MenuItemState::on() : MenuItemState::off();
}

void place(core::FeatureRegistry& registry, const char* id, const char* section, std::int64_t order)
{
    registry.registerMenuItem({id, core::MenuSectionID(section), order});
}

// ---------------------------------------------------------------- the three kinds of switch

/// A setting shown as a checked item and flipped by choosing it.
void toggle(core::FeatureRegistry& registry, const char* id, core::LocalizedString title, const char* shortcut,
            const char* symbol, const char* section, std::int64_t order, const SettingKey<bool>& setting,
            std::function<bool(CommandContext&)> isEnabled)
{
    const SettingKey<bool> key = setting;
    core::CommandDescriptor descriptor(
        id, std::move(title), symbolOf(symbol), shortcutOf(shortcut), {},
        [key](CommandContext& context) { return checked(context.settings().get(key)); }, std::move(isEnabled), {},
        [key](CommandContext& context) -> Task<void> {
            core::SettingsStore& settings = context.settings();
            settings.set(key, !settings.get(key));
            return finished();
        });
    registry.registerCommand(std::move(descriptor));
    place(registry, id, section, order);
}

/// One of the things Extras shows: checked only while Extras are shown too.
/// Choosing it while Extras are hidden shows them and the item, never hides it.
void subToggle(core::FeatureRegistry& registry, const char* id, core::LocalizedString title, const char* shortcut,
               const char* symbol, const char* section, std::int64_t order, const SettingKey<bool>& setting,
               const SettingKey<bool>& parentSetting)
{
    const SettingKey<bool> key = setting;
    const SettingKey<bool> parent = parentSetting;
    core::CommandDescriptor descriptor(
        id, std::move(title), symbolOf(symbol), shortcutOf(shortcut), {},
        [key, parent](CommandContext& context) {
            return checked(context.settings().get(parent) && context.settings().get(key));
        },
        hasDocument, {},
        [key, parent](CommandContext& context) -> Task<void> {
            core::SettingsStore& settings = context.settings();
            if (settings.get(parent)) {
                settings.set(key, !settings.get(key));
            } else {
                settings.set(parent, true);
                if (!settings.get(key)) settings.set(key, true);
            }
            return finished();
        });
    registry.registerCommand(std::move(descriptor));
    place(registry, id, section, order);
}

/// One target of snapping: checked only while snapping is on and the target
/// is in the set. Choosing it while snapping is off turns snapping on with
/// the target in the set.
void snapTarget(core::FeatureRegistry& registry, const char* id, core::LocalizedString title, std::int64_t order,
                core::SnapTargets bit)
{
    core::CommandDescriptor descriptor(
        id, std::move(title), std::nullopt, std::nullopt, {},
        [bit](CommandContext& context) {
            core::SettingsStore& settings = context.settings();
            return checked(settings.get(core::CoreSettings::snapEnabled) &&
                           settings.get(core::CoreSettings::snapTargets).contains(bit));
        },
        hasDocument, {},
        [bit](CommandContext& context) -> Task<void> {
            core::SettingsStore& settings = context.settings();
            core::SnapTargets targets = settings.get(core::CoreSettings::snapTargets);
            if (settings.get(core::CoreSettings::snapEnabled)) {
                // Snapping stays on even when the set becomes empty.
                targets = targets.contains(bit) ? targets.removing(bit) : core::SnapTargets{targets.rawValue | bit.rawValue};
            } else {
                settings.set(core::CoreSettings::snapEnabled, true);
                targets = core::SnapTargets{targets.rawValue | bit.rawValue};
            }
            settings.set(core::CoreSettings::snapTargets, targets);
            return finished();
        });
    registry.registerCommand(std::move(descriptor));
    place(registry, id, "view/snapTo#main", order);
}

// ---------------------------------------------------------------- the guide edits

/// The guide operations' view of the context's document; none without a session.
std::optional<core::SessionTransactions> transactionsOf(CommandContext& context)
{
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    if (!session) return std::nullopt;
    return core::SessionTransactions(session->shared_from_this());
}

Task<void> newGuide(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const core::RulerUnit unit = context.settings().get(core::CoreSettings::rulerUnit);
    const core::CanvasInfo canvas = document->state().canvas;
    Task<std::optional<NewGuideSpec>> asking = NewGuideDialog::ask(context, unit, canvas);
    const std::optional<NewGuideSpec> answer = co_await std::move(asking);
    if (!answer) co_return;
    // The sheet may have stayed open for long: take the document as it is now.
    std::optional<core::SessionTransactions> transactions = transactionsOf(context);
    if (!transactions) co_return;
    Task<core::Guide> adding = core::GuideEditing::addGuide(*transactions, answer->axis, answer->position);
    const core::Guide guide = co_await std::move(adding);
    context.announce(guide.accessibilityDescription(unit, canvas));
}

Task<void> clearGuides(CommandContext& context)
{
    std::optional<core::SessionTransactions> transactions = transactionsOf(context);
    if (!transactions) co_return;
    co_await core::GuideEditing::clearGuides(*transactions);
}

Task<void> lockGuides(CommandContext& context)
{
    std::optional<core::SessionTransactions> transactions = transactionsOf(context);
    if (!transactions) co_return;
    const bool locked = transactions->currentState().guidesLocked;
    co_await core::GuideEditing::setGuidesLocked(*transactions, !locked);
}

std::function<Task<void>(core::ActionStepContext&)> replaying(std::string_view commandID)
{
    return [commandID](core::ActionStepContext& step) -> Task<void> {
        core::GuideActionCommands::replay(commandID, step);
        return finished();
    };
}

void guideEdit(core::FeatureRegistry& registry, std::string_view id, core::LocalizedString title, const char* symbol,
               const char* shortcut, std::int64_t order, std::function<MenuItemState(CommandContext&)> state,
               std::function<bool(CommandContext&)> isEnabled, std::function<Task<void>(CommandContext&)> perform)
{
    core::CommandDescriptor descriptor(std::string(id), std::move(title), symbolOf(symbol), shortcutOf(shortcut), {},
                                       std::move(state), std::move(isEnabled), replaying(id), std::move(perform));
    registry.registerCommand(std::move(descriptor));
    registry.registerMenuItem({std::string(id), core::MenuSectionID("view#guides"), order});
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    namespace settings = core::CoreSettings;
    namespace ids = core::WellKnownID::FoundationCommand;

    toggle(registry, "core.rulers", AppStrings::r("cmd.rulers", "Rulers"), "cmd+r", "ruler", "view#guides", 10,
           settings::showRulers, hasDocument);
    toggle(registry, "core.extras", AppStrings::r("cmd.extras", "Extras"), "ctrl+cmd+h", nullptr, "view#show", 5,
           settings::showExtras, hasDocument);
    subToggle(registry, "core.showGuides", AppStrings::r("cmd.showGuides", "Guides"), "cmd+;", nullptr,
              "view/show#main", 10, settings::showGuides, settings::showExtras);
    subToggle(registry, "core.showGrid", AppStrings::r("cmd.showGrid", "Grid"), "cmd+#", nullptr, "view/show#main", 20,
              settings::showGrid, settings::showExtras);
    subToggle(registry, "core.showSelectionEdges", AppStrings::r("cmd.showSelectionEdges", "Selection Edges"), nullptr,
              nullptr, "view/show#main", 30, settings::showSelectionEdges, settings::showExtras);
    toggle(registry, "core.snap", AppStrings::r("cmd.snap", "Snap"), "shift+cmd+;", nullptr, "view#guides", 20,
           settings::snapEnabled, hasDocument);
    snapTarget(registry, "core.snapToGuides", AppStrings::r("cmd.snapTo.guides", "Guides"), 10,
               core::SnapTargets::guides());
    snapTarget(registry, "core.snapToGrid", AppStrings::r("cmd.snapTo.grid", "Grid"), 20, core::SnapTargets::grid());
    snapTarget(registry, "core.snapToLayers", AppStrings::r("cmd.snapTo.layers", "Layers"), 30,
               core::SnapTargets::layers());
    snapTarget(registry, "core.snapToDocumentBounds", AppStrings::r("cmd.snapTo.documentBounds", "Document Bounds"),
               40, core::SnapTargets::documentBounds());

    guideEdit(registry, ids::newGuide, AppStrings::r("cmd.newGuide", "New Guide\u2026"), "ruler", nullptr, 40, {},
              [](CommandContext& context) {
                  core::DocumentEditing* document = context.document();
                  return document && !document->state().guidesLocked;
              },
              newGuide);
    guideEdit(registry, ids::clearGuides, AppStrings::r("cmd.clearGuides", "Clear Guides"), nullptr, nullptr, 50, {},
              [](CommandContext& context) {
                  core::DocumentEditing* document = context.document();
                  return document && !document->state().guides.empty() && !document->state().guidesLocked;
              },
              clearGuides);
    guideEdit(registry, ids::lockGuides, AppStrings::r("cmd.lockGuides", "Lock Guides"), nullptr, "alt+cmd+;", 60,
              [](CommandContext& context) {
                  core::DocumentEditing* document = context.document();
                  return checked(document && document->state().guidesLocked);
              },
              hasDocument, lockGuides);
}

} // namespace tavrin::app::GuideCommands
