#pragma once
// What the selection commands ask of the selection sheets and of the colour
// selection engine: what each of the five modify questions accepts, the records the
// Save and Load Selection sheets hand back, and the entry points the sheets
// and the engine install when the program starts. A command whose sheet or
// engine is not installed does not run its edit (see each entry point).
//
// Thread safety: main thread only; the entry points are set once at start-up.
#include "Core/Model/Selection.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Model/ColorRangeModel.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace tavrin::core {
class CommandContext;
class DocumentEditing;
class EditContext;
class Image;
class OffscreenRenderer;
struct DocumentState;
} // namespace tavrin::core

namespace tavrin::selection {

/// One of the five modify questions: its default, its accepted values and
/// how the answer becomes a modification.
struct ModifyDialogSpec {
    enum class Kind : std::uint8_t { expand, contract, feather, border, smooth };
    Kind kind = Kind::expand;

    /// The name of the kind in settings and commands: "expand", "contract", …
    std::string_view rawValue() const;
    /// 10 for feather, 4 for border, 5 for the others.
    double defaultValue() const;
    /// Feather 0.1…1000, border 1…200, the others 1…500.
    double minimumValue() const;
    double maximumValue() const;
    /// Whether `value` is finite and within the accepted values, ends included.
    bool accepts(double value) const;
    /// Fraction digits shown and typed: 1 for feather, 0 for the others.
    int fractionDigits() const;
    /// "Expand Selection", "Feather Selection", …
    core::LocalizedString title() const;
    /// "Expand By", "Feather Radius", "Width", …
    core::LocalizedString fieldLabel() const;
    /// Feather keeps the value as its radius; the others take it rounded to
    /// whole pixels, halves away from zero. A value that is not finite, or
    /// whose rounding lies outside the 64-bit integers (a replayed step may
    /// carry one), is refused with EditError::unsupported.
    SelectionModification modification(double value) const;
    bool operator==(const ModifyDialogSpec&) const = default;
};

inline constexpr std::array<ModifyDialogSpec::Kind, 5> allModifyKinds{
    ModifyDialogSpec::Kind::expand, ModifyDialogSpec::Kind::contract, ModifyDialogSpec::Kind::feather,
    ModifyDialogSpec::Kind::border, ModifyDialogSpec::Kind::smooth};

/// One row of the channel lists of the Save and Load Selection sheets.
struct ChannelEntry {
    QUuid id;
    std::string name;
    bool operator==(const ChannelEntry&) const = default;
};

/// How the selection is stored into an existing channel; identified by its raw text.
enum class ChannelOperation : std::uint8_t { replace, add, subtract, intersect };

/// In the order the Save Selection sheet offers them.
inline constexpr std::array<ChannelOperation, 4> allChannelOperations{
    ChannelOperation::replace, ChannelOperation::add, ChannelOperation::subtract, ChannelOperation::intersect};

std::string_view rawValue(ChannelOperation operation);
/// Exactly "replace", "add", "subtract" or "intersect" (letter case counts); none otherwise.
std::optional<ChannelOperation> channelOperation(std::string_view raw);
core::LocalizedString title(ChannelOperation operation);

struct SaveSelectionResult {
    /// An existing channel to combine into; none for a new channel.
    std::optional<QUuid> target;
    std::string name;
    ChannelOperation operation = ChannelOperation::replace;
};

struct LoadSelectionModel {
    std::vector<ChannelEntry> channels;
    std::optional<QUuid> selected;
    SelectionModeOption mode = SelectionModeOption::newSelection;
    /// Renames a channel at once and returns the fresh list.
    std::function<core::Task<std::vector<ChannelEntry>>(QUuid id, std::string name)> renameChannel;
    /// Deletes a channel at once and returns the fresh list.
    std::function<core::Task<std::vector<ChannelEntry>>(QUuid id)> deleteChannel;
};

struct LoadSelectionResult {
    QUuid channel;
    SelectionModeOption mode = SelectionModeOption::newSelection;
};

/// What the colour range sheet shows: the sample it picks from, the picture
/// of the document (none when it could not be drawn) and the canvas size.
struct ColorRangeInput {
    SampleImage sample;
    std::shared_ptr<const QImage> display;
    core::PixelSize canvas;
};

/// The modify sheet: the entered value, or none when cancelled. Not
/// installed: the question counts as cancelled.
struct SelectionDialogs {
    static std::function<core::Task<std::optional<double>>(ModifyDialogSpec spec, double initial,
                                                           core::CommandContext& context)>
        askValue;
};

/// The Save and Load Selection sheets: the answer, or none when cancelled.
/// Not installed: the question counts as cancelled.
struct SavedSelectionDialogs {
    static std::function<core::Task<std::optional<SaveSelectionResult>>(
        std::vector<ChannelEntry> channels, std::string defaultName, core::CommandContext& context)>
        askSave;
    static std::function<core::Task<std::optional<LoadSelectionResult>>(LoadSelectionModel model,
                                                                        core::CommandContext& context)>
        askLoad;
};

/// The colour range sheet: the confirmed parameters in document pixels, or
/// none when cancelled. Not installed: the question counts as cancelled.
struct ColorRangeDialogs {
    static std::function<core::Task<std::optional<ColorRangeParameters>>(
        ColorRangeInput input, ColorRangeParameters initial, core::CommandContext& context)>
        ask;
};

/// The colour selection edits. Not installed: the command or replay fails
/// with EditError::unsupported naming the command, and changes nothing.
struct ColorSelectionEditing {
    /// The visible composite scaled to at most `maxSide` pixels on its longer side.
    static std::function<core::Task<SampleImage>(core::DocumentEditing& document, std::int64_t maxSide)> sampleImage;
    /// The selection from the colour range, as one undo step.
    static std::function<core::Task<SelectionChange>(ColorRangeParameters parameters, core::DocumentEditing& document)>
        colorRange;
    /// The selection widened by colour (connected pixels only when contiguous), as one undo step.
    static std::function<core::Task<SelectionChange>(bool contiguous, std::int64_t tolerance,
                                                     core::DocumentEditing& document)>
        grow;
    /// The same widening on a working document value.
    static std::function<core::Task<void>(bool contiguous, std::int64_t tolerance, core::OffscreenRenderer* renderer,
                                          core::DocumentState& state, core::EditContext& edit)>
        applyGrow;
};

/// The colour mask engine. Not installed: as for ColorSelectionEditing.
struct ColorMaskBuilder {
    /// Mask bytes 0…255, one per pixel, row-major from the top.
    static std::function<core::Task<std::vector<std::uint8_t>>(core::Image image, std::int64_t width,
                                                               std::int64_t height, ColorMaskSpec spec)>
        match;
    static std::function<core::Task<core::TileGrid>(std::vector<std::uint8_t> bytes, core::PixelSize size)> grid;
};

} // namespace tavrin::selection
