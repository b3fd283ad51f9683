#pragma once
// A document's canvas: size in pixels, colour profile and resolution. The
// record checks nothing itself; imports and edits respect DocumentLimits.
//
// Thread safety: plain value; copy and read on any thread.
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

namespace tavrin::core {

struct CanvasInfo {
    PixelSize size;
    ColorProfile profile;
    /// Dots per inch.
    double dpi = 72;

    CanvasInfo() = default;
    CanvasInfo(PixelSize size, ColorProfile profile, double dpi) : size(size), profile(std::move(profile)), dpi(dpi) {}

    /// The whole canvas: origin (0, 0) and the canvas size.
    PixelRect rect() const { return PixelRect(size); }

    bool operator==(const CanvasInfo&) const = default;
};

/// Coded as {"size", "profile", "dpi"}, all three required when reading.
void to_json(Json& j, const CanvasInfo& v);
void from_json(const Json& j, CanvasInfo& v);

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::CanvasInfo> {
    std::size_t operator()(const tavrin::core::CanvasInfo& v) const noexcept;
};
