#pragma once
// The input records a tool receives. The canvas turns every mouse, tablet,
// key, scroll and pinch event into one of these before it reaches a tool, with
// both coordinate spaces filled in:
//   document coordinates: canvas pixels, origin top left, y down, fractional;
//   view coordinates: points of the canvas view, origin top left, y down.
// PointerSample is also what a brush stroke consumes and recorded strokes store.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <cstdint>
#include <string>

namespace tavrin::core {

enum class PointerDevice : std::uint8_t { mouse, pen, eraser, trackpad };

/// Pen tilt, each component −1 … 1.
struct PointerTilt {
    float x = 0, y = 0;
    bool operator==(const PointerTilt&) const = default;
};

/// One pointer position with its pen data.
struct PointerSample {
    PointF location;            ///< document coordinates
    double timestamp = 0;       ///< seconds of the event clock
    float pressure = 1;         ///< 0 … 1; 1 for non-tablet events
    PointerTilt tilt;           ///< (0, 0) for non-tablet events
    float rotation = 0;         ///< barrel rotation in degrees
    float tangentialPressure = 0;  ///< −1 … 1

    /// All six fields equal (floating-point equality: NaN equals nothing, −0 equals 0).
    bool operator==(const PointerSample&) const = default;
};
/// Keys "location" [x, y], "timestamp", "pressure", "tilt" [x, y], "rotation",
/// "tangentialPressure", all required; other keys are ignored. Encoding a
/// non-finite number throws EncodingError.
void to_json(Json& j, const PointerSample& v);
void from_json(const Json& j, PointerSample& v);

struct PointerEvent {
    PointerSample sample;
    PointF viewLocation;
    PointerDevice device = PointerDevice::mouse;
    ModifierFlags modifiers = 0;
    std::int64_t clickCount = 1;

    /// The sample's document location.
    PointF location() const { return sample.location; }
};

struct KeyEvent {
    /// What the key typed with the modifiers applied; may be empty.
    std::string characters;
    /// The layout-independent hardware key code (the X11 key code).
    std::uint16_t keyCode = 0;
    ModifierFlags modifiers = 0;
    bool isRepeat = false;

    /// The key codes of the keys carrying "[" and "]" on the US layout, for
    /// tools that step sizes on layouts where those keys type other characters.
    static constexpr std::uint16_t keyCodeLeftBracket = 34;
    static constexpr std::uint16_t keyCodeRightBracket = 35;
};

struct ScrollEvent {
    PointF location;      ///< document coordinates
    PointF viewLocation;
    double deltaX = 0, deltaY = 0;
    /// Trackpads and precise mice; false for wheels that step by lines.
    bool hasPreciseDeltas = false;
    ModifierFlags modifiers = 0;
    /// The canvas's decision that this scroll zooms rather than pans.
    bool wantsZoomGesture = false;

    /// (the wheel-zooms setting is on AND the deltas are not precise) XOR Alt is held.
    static bool wantsZoom(bool scrollWheelZooms, bool hasPreciseDeltas, ModifierFlags modifiers)
    {
        return (scrollWheelZooms && !hasPreciseDeltas) != ((modifiers & Modifier::option) != 0);
    }
};

struct MagnifyEvent {
    PointF location;
    PointF viewLocation;
    /// 0 is no change; the canvas multiplies its zoom by 1 + magnification.
    double magnification = 0;
    ModifierFlags modifiers = 0;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::PointerSample> {
    std::size_t operator()(const tavrin::core::PointerSample& s) const noexcept;
};
