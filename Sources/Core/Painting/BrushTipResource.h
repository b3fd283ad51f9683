#pragma once
// Brush tips as the brush library stores them: a tip resource (its numbers,
// a computed round shape or a mask image, its dynamics and what an import
// could not carry over), a named, ordered group of tips, and the notes that
// say how an imported tip differs from its source.
//
// Initializers clean names and normalise the numbers; decoding keeps every
// value as stored.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::core {

/// One way an imported tip differs from its source. Raw values are the case names.
enum class BrushImportNote : std::uint8_t {
    spacingClamped,
    dualBrush,
    texture,
    colorDynamics,
    wetEdgesOrBuildUp,
    tilt,
    downscaled,
    computedTipApproximated,
    defaultsAssumed,
    rleClipped,
};

/// The ten notes in their stated order.
inline constexpr std::array<BrushImportNote, 10> allBrushImportNotes = {
    BrushImportNote::spacingClamped,    BrushImportNote::dualBrush,  BrushImportNote::texture,
    BrushImportNote::colorDynamics,     BrushImportNote::wetEdgesOrBuildUp, BrushImportNote::tilt,
    BrushImportNote::downscaled,        BrushImportNote::computedTipApproximated,
    BrushImportNote::defaultsAssumed,   BrushImportNote::rleClipped,
};

std::string_view rawValue(BrushImportNote note);
/// The note of exactly this raw value (letter case included), or nothing.
std::optional<BrushImportNote> brushImportNote(std::string_view rawValue);
/// The text shown to the user.
LocalizedString text(BrushImportNote note);

/// One stored brush tip.
struct BrushTipResource {
    /// A computed round tip, or one drawn from a mask image in the group's tips folder.
    struct Shape {
        struct Round {
            float hardness;  ///< as given, neither clamped nor checked
            bool operator==(const Round&) const = default;
        };
        struct Bitmap {
            std::string file;  ///< file name inside the group's tips folder
            std::int64_t width;
            std::int64_t height;
            bool operator==(const Bitmap&) const = default;
        };
        std::variant<Round, Bitmap> value;

        static Shape round(float hardness) { return {Round{hardness}}; }
        static Shape bitmap(std::string file, std::int64_t width, std::int64_t height)
        {
            return {Bitmap{std::move(file), width, height}};
        }
        const Round* asRound() const { return std::get_if<Round>(&value); }
        const Bitmap* asBitmap() const { return std::get_if<Bitmap>(&value); }
        bool operator==(const Shape&) const = default;
    };

    Uuid id;
    std::string name;
    Shape shape;
    float diameter = 30;  ///< pixels, 1 … 5000 after the initializer
    float spacing = 0.25f;  ///< fraction of the diameter, 0.01 … 1 after the initializer
    float angle = 0;  ///< degrees, strictly between −360 and 360 after the initializer
    float roundness = 1;  ///< 0.01 … 1 after the initializer
    BrushDynamics dynamics;
    std::vector<BrushImportNote> notes;  ///< in the order attached

    BrushTipResource() = default;
    /// Cleans the name and normalises diameter, spacing, angle and roundness
    /// (a value that is not finite takes 30, 0.25, 0 and 1).
    BrushTipResource(const Uuid& id, std::string_view name, Shape shape, float diameter, float spacing, float angle,
                     float roundness, BrushDynamics dynamics, std::vector<BrushImportNote> notes);

    /// True exactly when the import lost nothing.
    bool isFaithful() const { return notes.empty(); }
    /// The tip a stroke paints with; a bitmap shape paints with hardness 0.8.
    /// The mask is taken as given.
    BrushTip tip(std::shared_ptr<const BrushTipMask> mask) const;

    bool operator==(const BrushTipResource&) const = default;
};
/// A shape is an object of exactly one key, "round" or "bitmap".
void to_json(Json& j, const BrushTipResource::Shape& v);
void from_json(const Json& j, BrushTipResource::Shape& v);
/// Every key required; encoding throws EncodingError for a float that is not finite.
void to_json(Json& j, const BrushTipResource& v);
void from_json(const Json& j, BrushTipResource& v);

/// A named, ordered list of tips.
struct BrushGroup {
    Uuid id;
    std::string name;
    std::vector<BrushTipResource> tips;
    std::int64_t order = 0;  ///< position among the groups, smaller first
    bool isExpanded = false;

    BrushGroup() = default;
    /// Cleans the name; keeps the rest as given.
    BrushGroup(const Uuid& id, std::string_view name, std::vector<BrushTipResource> tips, std::int64_t order,
               bool isExpanded);

    bool operator==(const BrushGroup&) const = default;
};
void to_json(Json& j, const BrushGroup& v);
void from_json(const Json& j, BrushGroup& v);

} // namespace tavrin::core
