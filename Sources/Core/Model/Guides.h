#pragma once
// Ruler guides (lines across the whole canvas that moves snap to), the
// limits of the guide and saved-selection operations, and saved selections
// (named selection masks that can be loaded again).
//
// Thread safety: plain values and pure functions; any thread.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Model/Selection.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {

enum class GuideAxis : std::uint8_t { horizontal, vertical };

extern const std::array<GuideAxis, 2> allGuideAxes;
std::string_view rawValue(GuideAxis axis);
/// nullopt for any text other than "horizontal" and "vertical".
std::optional<GuideAxis> guideAxisFromRawValue(std::string_view raw);
LocalizedString title(GuideAxis axis);

/// A vertical guide is the line x = position, a horizontal one y = position.
struct Guide {
    /// The identity by which guides are moved and removed.
    QUuid id;
    GuideAxis axis = GuideAxis::horizontal;
    /// Document pixels; fractions allowed.
    double position = 0;

    Guide() = default;
    Guide(QUuid id, GuideAxis axis, double position) : id(id), axis(axis), position(position) {}

    /// The position is finite and at most DocumentLimits::maxCoordinate from 0.
    bool isWithinLimits() const;
    /// Spoken form in pixels: "Guide, vertical, 120 px".
    std::string accessibilityDescription() const;
    /// Spoken form in a ruler unit for a canvas: "Guide, vertical, 2.50 cm".
    std::string accessibilityDescription(RulerUnit unit, const CanvasInfo& canvas) const;

    bool operator==(const Guide&) const = default;
};

/// Coded as {"id": UUID text, "axis": raw value, "position": number}; all required.
void to_json(Json& j, GuideAxis v);
void from_json(const Json& j, GuideAxis& v);
void to_json(Json& j, const Guide& v);
void from_json(const Json& j, Guide& v);

namespace GuideLimits {
/// Most guides one document may hold.
inline constexpr std::int64_t maxGuides = 10000;
/// Longest name of a saved selection, in user-perceived characters.
inline constexpr std::int64_t maxChannelNameLength = 255;
/// Published limit for one effect payload in bytes (not applied here).
inline constexpr std::int64_t maxEffectPayloadBytes = 1048576;
/// The name cut to its first 255 user-perceived characters; otherwise unchanged.
std::string sanitizedName(const std::string& name);
} // namespace GuideLimits

/// A named selection stored with the document. The document format writes
/// it through a record of its own, so it has no coded form.
struct SavedSelection {
    QUuid id;
    std::string name;
    TileGrid mask = TileGrid(TileFormat::r16Float);
    PixelRect bounds;

    SavedSelection() = default;
    SavedSelection(QUuid id, std::string name, TileGrid mask, PixelRect bounds)
        : id(id), name(std::move(name)), mask(std::move(mask)), bounds(bounds) {}

    /// A selection of the saved mask and bounds.
    Selection selection() const { return {mask, bounds}; }
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::Guide> {
    std::size_t operator()(const tavrin::core::Guide& v) const noexcept;
};
