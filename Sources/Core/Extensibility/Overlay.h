#pragma once
// What a tool asks the canvas to draw over the image: paths with a style. The
// paints are relative (a contrasting paint, a colour, a shade of black) so
// that overlays stay visible on any image; line widths and dashes are view
// points whatever the zoom.
//
// Thread safety: plain values; the presets are made once on first use from
// any thread and then shared.
#include "Core/Color/Color.h"

#include <QPainterPath>

#include <optional>
#include <variant>
#include <vector>

namespace tavrin::core {

struct OverlayStyle {
    /// What a stroke or fill is painted with.
    struct Paint {
        /// Visible on any image: as a stroke a white line over a 2 points
        /// wider black one at 80 %; as a fill white at 50 %.
        struct Contrasting {
            bool operator==(const Contrasting&) const = default;
        };
        /// Black at this opacity, 0 … 1.
        struct Shade {
            float opacity = 0;
            bool operator==(const Shade&) const = default;
        };
        std::variant<Contrasting, RGBAColor, Shade> value;

        static Paint contrasting() { return {Contrasting{}}; }
        static Paint color(RGBAColor c) { return {c}; }
        static Paint shade(float opacity) { return {Shade{opacity}}; }
        bool operator==(const Paint&) const = default;
    };

    std::optional<Paint> stroke;
    std::optional<Paint> fill;
    double lineWidth = 1;
    /// Drawn and skipped lengths in view points; empty: solid.
    std::vector<double> dash;
    /// Marching ants.
    bool animatedDash = false;
    bool evenOddFill = false;

    bool operator==(const OverlayStyle&) const = default;

    /// Plain outlines of boxes, lines and shapes being edited.
    static const OverlayStyle& outline();
    /// Outlines of selections being drawn: dashes [4, 4], animated.
    static const OverlayStyle& marchingAnts();
    /// Handles: contrasting outline, opaque white fill.
    static const OverlayStyle& handle();
    /// The brush tip under the pointer; equal to `outline`.
    static const OverlayStyle& brushCursor();
    /// The shade outside a crop outline: no stroke, shade 0.6, even-odd fill.
    static const OverlayStyle& cropShade();
};

/// One path to draw over the canvas.
struct OverlayItem {
    QPainterPath path;
    OverlayStyle style;
    /// True: the path is in document pixels and follows zoom and scrolling;
    /// false: it is in view points and keeps its screen size.
    bool inDocumentSpace = true;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::OverlayStyle> {
    std::size_t operator()(const tavrin::core::OverlayStyle& s) const noexcept;
};
