#pragma once
// The settings with which the rectangle, ellipse and line tools make new shape
// layers: where fill, stroke and line colours come from, the widths, the
// corner radius and anti-aliasing. One object serves all three tools, so a
// change made in one tool's bar shows in the other two at once. The values
// reach the settings store only when a shape is created, under
// "qv.text.shapeOptions" as a small JSON record.
//
// Thread safety: main thread only.
#include "Core/Support/Json.h"
#include "Core/Support/Observation.h"

#include <optional>
#include <string_view>

namespace tavrin::core {
class SettingsStore;
template <class T>
struct SettingKey;
} // namespace tavrin::core

namespace tavrin::text {

class ShapeToolOptions {
public:
    /// Resolved against the window's colours when a shape is previewed or made.
    enum class ColorSource : std::uint8_t { foreground, background, none };

    /// The persisted record, compared field by field.
    struct Stored {
        ColorSource fill = ColorSource::foreground;
        ColorSource stroke = ColorSource::none;
        double strokeWidth = 3;
        double cornerRadius = 0;
        double lineWidth = 4;
        bool antiAlias = true;
        std::optional<ColorSource> lineColor;
        bool operator==(const Stored&) const = default;
    };
    /// What the settings key holds: a record or none.
    struct StoredSlot {
        std::optional<Stored> record;
        bool operator==(const StoredSlot&) const = default;
    };

    static constexpr double minWidth = 0.1;
    static constexpr double maxWidth = 1000;
    static constexpr double maxCornerRadius = 10000;

    /// "qv.text.shapeOptions", default none.
    static const core::SettingKey<StoredSlot>& storageKey();

    ShapeToolOptions() = default;
    ShapeToolOptions(const ShapeToolOptions&) = delete;
    ShapeToolOptions& operator=(const ShapeToolOptions&) = delete;

    core::Observable<ColorSource> fill{ColorSource::foreground};
    core::Observable<ColorSource> stroke{ColorSource::none};
    core::Observable<double> strokeWidth{3};
    core::Observable<double> cornerRadius{0};
    core::Observable<double> lineWidth{4};
    core::Observable<ColorSource> lineColor{ColorSource::foreground};
    core::Observable<bool> antiAlias{true};

    /// Copies the stored record in, repairing numbers that are out of range or
    /// not finite; nothing when none is stored.
    void restore(core::SettingsStore& settings);
    /// Writes the current values unless the stored record already equals them.
    void store(core::SettingsStore& settings) const;
    /// Every property back to a new object's value; the store is not touched.
    void resetToDefaults();

    Stored record() const;

    /// Set by the first tool that restored these options: later tools over
    /// the same object keep what the user set meanwhile in any tool's bar.
    bool restoredFromSettings = false;
};

/// "foreground", "background", "none".
std::string_view rawValue(ShapeToolOptions::ColorSource source);
std::optional<ShapeToolOptions::ColorSource> colorSource(std::string_view raw);

void to_json(core::Json& j, const ShapeToolOptions::Stored& v);
void from_json(const core::Json& j, ShapeToolOptions::Stored& v);
void to_json(core::Json& j, const ShapeToolOptions::StoredSlot& v);
void from_json(const core::Json& j, ShapeToolOptions::StoredSlot& v);

} // namespace tavrin::text
