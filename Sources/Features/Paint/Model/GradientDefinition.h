#pragma once
// A gradient preset: a name, an identity, colour stops and opacity stops along
// a line from 0 (start) to 1 (end). The constructors keep stops within their
// ranges and in order; decoding keeps whatever was stored, and sampling is
// defined for any stored value (unsorted lists, no colour stops, values out
// of range).
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paint {

struct GradientColorStop {
    double location = 0;   ///< 0 = start, 1 = end
    double midpoint = 0.5;  ///< where, as a fraction of the way to the next stop, the blend is half way
    core::RGBAColor color;  ///< sampling uses red, green and blue only

    GradientColorStop() = default;
    /// Location limited to 0 … 1 (not finite: 0), midpoint to 0.05 … 0.95 (not finite: 0.5).
    GradientColorStop(double location, double midpoint, core::RGBAColor color);

    bool operator==(const GradientColorStop&) const = default;
};

struct GradientAlphaStop {
    double location = 0;
    double midpoint = 0.5;
    double opacity = 1;  ///< 0 = transparent, 1 = opaque

    GradientAlphaStop() = default;
    /// Location and midpoint as for colour stops; opacity limited to 0 … 1 (not finite: 1).
    GradientAlphaStop(double location, double midpoint, double opacity);

    bool operator==(const GradientAlphaStop&) const = default;
};

struct GradientDefinition {
    core::Uuid id;
    std::string name;
    std::vector<GradientColorStop> colorStops;
    std::vector<GradientAlphaStop> alphaStops;  ///< empty: fully opaque
    bool usesForegroundColor = false;  ///< a stop stood for the foreground colour in the source
    bool usesBackgroundColor = false;  ///< a stop stood for the background colour in the source

    GradientDefinition() = default;
    /// Cleans the name and sorts both stop lists stably by location; no
    /// colour stops become one black stop at 0.
    GradientDefinition(const core::Uuid& id, std::string_view name, std::vector<GradientColorStop> colorStops,
                       std::vector<GradientAlphaStop> alphaStops, bool usesForegroundColor, bool usesBackgroundColor);

    /// The display name rule: a Photoshop resource name "$$$/…=Name" becomes
    /// Name; control and format characters are removed, white space trimmed,
    /// at most 200 characters kept; empty gives "Untitled gradient".
    static std::string sanitized(std::string_view name);

    /// The colour at `position` (NaN and +∞ read as 0; limited to 0 … 1), with
    /// the opacity of the opacity stops as alpha. Without colour stops the
    /// foreground's red, green and blue; `background` is not used.
    core::RGBAColor colorAt(double position, const core::RGBAColor& foreground,
                            const core::RGBAColor& background) const;

    bool operator==(const GradientDefinition&) const = default;
};

/// Keys "location", "midpoint", "color"; "location", "midpoint", "opacity";
/// "id", "name", "colorStops", "alphaStops", "usesForegroundColor",
/// "usesBackgroundColor". Every key required; decoding stores the values as found.
void to_json(core::Json& j, const GradientColorStop& v);
void from_json(const core::Json& j, GradientColorStop& v);
void to_json(core::Json& j, const GradientAlphaStop& v);
void from_json(const core::Json& j, GradientAlphaStop& v);
void to_json(core::Json& j, const GradientDefinition& v);
void from_json(const core::Json& j, GradientDefinition& v);

} // namespace tavrin::paint
