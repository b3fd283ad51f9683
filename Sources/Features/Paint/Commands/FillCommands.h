#pragma once
// Fill and Delete: the four commands of the Edit menu that paint a colour or
// pattern onto the active layer (its mask while the mask is edited) within
// the selection, or clear the selected pixels; what they record while an
// action is recorded, and their replay, patterns included.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Model/DocumentState.h"
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Engine/PaintCompositor.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class EditContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::paint {

/// Where a recorded colour comes from on replay: "foreground" or "background".
enum class FillColorSource : std::uint8_t { foreground, background };
void to_json(core::Json& j, FillColorSource v);
void from_json(const core::Json& j, FillColorSource& v);

/// A library pattern named by a recorded step; every key required.
struct RecordedPattern {
    std::string photoshopID;
    std::string name;
    double scale = 1;
    bool operator==(const RecordedPattern&) const = default;
};
void to_json(core::Json& j, const RecordedPattern& v);
void from_json(const core::Json& j, RecordedPattern& v);

/// The parameters of a recorded fill; "color", "blendMode" and "opacity" required.
struct RecordedFill {
    core::RGBAColor color = core::RGBAColor::black;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    float opacity = 1;
    std::optional<FillColorSource> source;
    std::optional<RecordedPattern> pattern;
    bool operator==(const RecordedFill&) const = default;
};
void to_json(core::Json& j, const RecordedFill& v);
void from_json(const core::Json& j, RecordedFill& v);

/// The parameters of a recorded Delete: the background colour of the moment.
struct RecordedClear {
    core::RGBAColor background = core::RGBAColor::white;
    bool operator==(const RecordedClear&) const = default;
};
void to_json(core::Json& j, const RecordedClear& v);
void from_json(const core::Json& j, RecordedClear& v);

/// What a fill paints: a straight-alpha colour, or a pattern at a scale.
struct FillPaint {
    struct Pattern {
        std::shared_ptr<const core::PatternImage> image;
        /// 1.0 is the pattern's own size.
        double scale = 1;
    };
    std::variant<core::RGBAColor, Pattern> value;

    static FillPaint color(const core::RGBAColor& c) { return {c}; }
    static FillPaint pattern(std::shared_ptr<const core::PatternImage> image, double scale)
    {
        return {Pattern{std::move(image), scale}};
    }
};

namespace FillCommands {

inline constexpr std::string_view fillDialogID = "paint.fillDialog";
inline constexpr std::string_view fillForegroundID = "paint.fillForeground";
inline constexpr std::string_view fillBackgroundID = "paint.fillBackground";
inline constexpr std::string_view clearID = "paint.clear";

/// The four commands and their five menu placements.
void registerIn(core::FeatureRegistry& registry);

/// Whether the active layer of the context's document can be filled.
bool canFill(core::CommandContext& context);
/// Whether a text field has the keyboard, which keeps the fill shortcuts off.
bool textInputHasFocus();

/// Fills the active layer as one history entry, recording the step under
/// `recordAs`. Nothing without a document; errors pass on.
core::Task<void> fill(core::CommandContext& context, FillPaint paint, std::optional<RecordedPattern> recorded,
                      core::LayerBlendMode mode, float opacity, std::optional<std::string> recordAs);
/// The Delete command.
core::Task<void> clear(core::CommandContext& context);
/// Replay of the three fill commands.
core::Task<void> replayFill(core::ActionStepContext& step);
/// Replay of Delete; without a selection it changes nothing.
core::Task<void> replayClear(core::ActionStepContext& step);

/// Fills one layer inside a running edit.
core::Task<void> apply(FillPaint paint, core::LayerBlendMode mode, float opacity, core::LayerID layer,
                       core::DocumentState& state, core::EditContext& edit);
/// Clears the selection on one layer inside a running edit; on a mask or a
/// transparency-locked layer it paints `background` instead.
core::Task<void> applyClear(core::RGBAColor background, core::LayerID layer, core::DocumentState& state,
                            core::EditContext& edit);

/// What the compositor paints for `paint`: the colour, or the pattern tiled
/// over the whole canvas from the document's origin. A pattern without
/// pixels throws EditError::unsupported.
PaintFillSource source(const FillPaint& paint, const core::CanvasInfo& canvas);

/// The library pattern a recorded step names, looked up again: a match by
/// name only or among several adds a note to the step's report and a log
/// line after `logPrefix`; a missing one throws EditError::patternNotFound.
std::shared_ptr<const core::PatternImage> replayedPattern(const RecordedPattern& recorded,
                                                          core::ActionStepContext& step, std::string_view logPrefix);

} // namespace FillCommands

} // namespace tavrin::paint
