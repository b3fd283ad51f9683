#pragma once
// Identifiers that code outside the owning package uses to reach a command,
// tool, panel or layer extension of another package, and the package prefixes
// every registered identifier begins with. Feature packages never link each
// other; they meet through these names and the registry.
//
// Thread safety: constants; read on any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {

namespace WellKnownID {

namespace Tool {
inline constexpr std::string_view hand = "core.hand";
inline constexpr std::string_view zoom = "core.zoom";
inline constexpr std::string_view move = "transform.move";
inline constexpr std::string_view eyedropper = "paint.eyedropper";
inline constexpr std::string_view eraser = "paint.eraser";
inline constexpr std::array<std::string_view, 5> all{hand, zoom, move, eyedropper, eraser};
} // namespace Tool

namespace Command {
inline constexpr std::string_view selectSubject = "ai.selectSubject";
inline constexpr std::string_view generativeFill = "ai.generativeFill";
inline constexpr std::string_view exportAs = "fileio.exportAs";
inline constexpr std::string_view newDocument = "workspace.newDocument";
inline constexpr std::string_view showWelcome = "workspace.showWelcome";
inline constexpr std::string_view layerViaCopy = "layers.viaCopy";
inline constexpr std::string_view deselect = "selection.deselect";
inline constexpr std::string_view inverse = "selection.inverse";
inline constexpr std::string_view freeTransform = "transform.free";
inline constexpr std::string_view fill = "paint.fillDialog";
inline constexpr std::array<std::string_view, 10> all{selectSubject, generativeFill, exportAs, newDocument,
                                                      showWelcome, layerViaCopy, deselect, inverse,
                                                      freeTransform, fill};
} // namespace Command

/// Commands the application itself registers; validation does not check them.
namespace FoundationCommand {
inline constexpr std::string_view newGuide = "core.newGuide";
inline constexpr std::string_view clearGuides = "core.clearGuides";
inline constexpr std::string_view lockGuides = "core.lockGuides";
inline constexpr std::string_view addHoldpoint = "core.addHoldpoint";
inline constexpr std::string_view restoreHoldpoint = "core.restoreHoldpoint";
inline constexpr std::string_view deleteHoldpoint = "core.deleteHoldpoint";
inline constexpr std::string_view renameHoldpoint = "core.renameHoldpoint";
inline constexpr std::array<std::string_view, 7> all{newGuide, clearGuides, lockGuides, addHoldpoint,
                                                     restoreHoldpoint, deleteHoldpoint, renameHoldpoint};
inline constexpr std::array<std::string_view, 4> holdpoints{addHoldpoint, restoreHoldpoint, deleteHoldpoint,
                                                            renameHoldpoint};
} // namespace FoundationCommand

namespace Panel {
inline constexpr std::string_view layers = "layers.panel";
inline constexpr std::string_view properties = "layers.properties";
inline constexpr std::array<std::string_view, 2> all{layers, properties};
} // namespace Panel

namespace LayerExtension {
/// The layer extension key holding the list of the layer's hidden effects.
inline constexpr std::string_view hiddenStyles = "layers.hiddenStyles";
/// Extension keys dropped together with a layer's effects.
inline constexpr std::array<std::string_view, 1> clearedWithEffects{hiddenStyles};
} // namespace LayerExtension

} // namespace WellKnownID

namespace PackagePrefix {

/// "core" stands for the core, the UI library and the application; each other
/// prefix is one feature package.
inline constexpr std::array<std::string_view, 10> all{"core", "selection", "paint", "transform", "layers",
                                                      "effects", "text", "fileio", "ai", "workspace"};

/// The prefix of `identifier` when it is one of `all`: the text before the
/// first "." after any leading dots (the whole text when it has no further
/// "."), compared exactly. nullopt for other prefixes and for an empty or
/// all-dots identifier.
std::optional<std::string> owner(std::string_view identifier);

/// The first piece of `text` split at `separator` with empty pieces dropped;
/// empty when nothing remains ("#main" gives "main").
std::string_view firstPiece(std::string_view text, char separator);

} // namespace PackagePrefix

} // namespace tavrin::core
