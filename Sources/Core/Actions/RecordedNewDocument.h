#pragma once
// The payload of a recorded step that creates a new document: pixel size,
// resolution, fill, an optional name and an optional colour profile.
// Nothing is checked when the value is made or read; the document service
// checks what it creates.
//
// Coded as {"size", "dpi", "fill", "name"?, "profile"?}.
//
// Thread safety: plain value; copy and read on any thread.
#include "Core/Color/Color.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {

struct RecordedNewDocument {
    /// What the new canvas starts with.
    enum class Fill : std::uint8_t {
        white,           ///< opaque white
        backgroundColor, ///< the background colour current when the step plays
        transparent,     ///< nothing
    };

    PixelSize size;
    /// Pixels per inch.
    double dpi = 72;
    Fill fill = Fill::white;
    /// None: the document service chooses the name.
    std::optional<std::string> name;
    /// None: sRGB. Absent and an explicit sRGB are different values.
    std::optional<ColorProfile> profile;

    RecordedNewDocument() = default;
    RecordedNewDocument(PixelSize size, double dpi, Fill fill, std::optional<std::string> name = std::nullopt,
                        std::optional<ColorProfile> profile = std::nullopt)
        : size(size), dpi(dpi), fill(fill), name(std::move(name)), profile(std::move(profile)) {}

    /// The canvas of the new document: the size, the profile (sRGB when none) and the resolution.
    CanvasInfo canvas() const;
    /// The fill colour when the step plays: white, the colour state's
    /// current background colour, or none for a transparent start.
    std::optional<RGBAColor> background(const ColorState& colors) const;

    /// The name compares by Unicode canonical equivalence.
    bool operator==(const RecordedNewDocument& other) const;
};

/// "white", "backgroundColor", "transparent".
std::string_view rawValue(RecordedNewDocument::Fill fill);
/// None for any other text.
std::optional<RecordedNewDocument::Fill> newDocumentFillFromRawValue(std::string_view raw);

void to_json(nlohmann::json& j, const RecordedNewDocument& v);
/// Throws DecodingError on a missing "size", "dpi" or "fill", a size that is
/// not whole numbers, an unknown fill, or a profile without exactly one known key.
void from_json(const nlohmann::json& j, RecordedNewDocument& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RecordedNewDocument> {
    std::size_t operator()(const tavrin::core::RecordedNewDocument& v) const noexcept;
};
