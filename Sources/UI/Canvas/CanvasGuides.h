#pragma once
// What the canvas shows of rulers, grid and guides, gathered into one value
// so the canvas redraws them only when something they show has changed, and
// the state of a guide being dragged with the mouse.
//
// Thread safety: plain values; the canvas uses them on the main thread.
#include "Core/Model/Guides.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::core {
class InteractiveEdit;
}

namespace tavrin::ui {

/// Everything the guide chrome shows; compared field by field.
struct GuideChromeKey {
    std::vector<core::Guide> guides;
    bool locked = false;
    core::SizeF canvas;
    double dpi = 72;
    /// View position of document pixel (0, 0).
    core::PointF origin;
    double pointsPerPixel = 1;
    /// The canvas view's size; (0, 0) without a view.
    core::SizeF viewSize;
    bool rulers = false;
    bool showGuides = true;
    bool showGrid = false;
    bool extras = true;
    core::RulerUnit unit = core::RulerUnit::pixels;
    /// Document pixels.
    double gridSpacing = 100;
    std::int64_t gridSubdivisions = 4;
    core::RGBAColor guideColor;
    core::RGBAColor gridColor;

    bool operator==(const GuideChromeKey&) const = default;
};

/// One guide being pulled from a ruler or moved with the move tool; the
/// document changes live through `edit`, which the release commits or cancels.
struct GuideDrag {
    std::shared_ptr<core::InteractiveEdit> edit;
    QUuid id;
    /// A horizontal guide is positioned by y, a vertical one by x.
    core::GuideAxis axis = core::GuideAxis::horizontal;
    /// Pulled from a ruler.
    bool isNew = false;
    /// Latest position in document pixels.
    double position = 0;
    /// The guide is on the canvas: a new one once the pointer has left the rulers.
    bool placed = false;
};

} // namespace tavrin::ui
