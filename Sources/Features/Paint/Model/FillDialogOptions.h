#pragma once
// The values the Fill and Stroke sheets remember between uses, and the
// settings keys they are kept under.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Json.h"
#include "Features/Paint/Commands/StrokeSelectionCommands.h"
#include "Features/Paint/Model/PatternSelection.h"

#include <cstdint>
#include <optional>

namespace tavrin::paint {

/// What a fill or stroke paints with: "foreground", "background", "color",
/// "pattern", "black", "gray50", "white" (in the order of the sheets' menu).
enum class FillContent : std::uint8_t { foreground, background, color, pattern, black, gray50, white };
void to_json(core::Json& j, FillContent v);
/// Throws for any other text.
void from_json(const core::Json& j, FillContent& v);

/// Every key except "pattern" required.
struct FillDialogOptions {
    FillContent content = FillContent::foreground;
    core::RGBAColor customColor{1, 0, 0, 1};
    std::optional<PatternSelection> pattern;
    /// 1.0 is 100 %.
    double patternScale = 1.0;
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    double opacity = 1.0;

    bool operator==(const FillDialogOptions&) const = default;
};
void to_json(core::Json& j, const FillDialogOptions& v);
void from_json(const core::Json& j, FillDialogOptions& v);

/// "width", "location", "content", "customColor", "mode", "opacity" required.
struct StrokeDialogOptions {
    std::int64_t width = 1;
    StrokeLocation location = StrokeLocation::center;
    FillContent content = FillContent::foreground;
    core::RGBAColor customColor{0, 0, 0, 1};
    core::LayerBlendMode mode = core::LayerBlendMode::normal;
    double opacity = 1.0;
    std::optional<PatternSelection> pattern;
    /// None reads as 1.0.
    std::optional<double> patternScale;

    bool operator==(const StrokeDialogOptions&) const = default;
};
void to_json(core::Json& j, const StrokeDialogOptions& v);
void from_json(const core::Json& j, StrokeDialogOptions& v);

namespace PaintSettings {
/// "qv.paint.fillDialog".
extern const core::SettingKey<FillDialogOptions> fillDialog;
/// "qv.paint.strokeDialog".
extern const core::SettingKey<StrokeDialogOptions> strokeDialog;
} // namespace PaintSettings

} // namespace tavrin::paint
