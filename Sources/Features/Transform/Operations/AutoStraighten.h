#pragma once
// Automatic straightening: the tilt of the horizon in a picture, found with
// OpenCV's line-segment detector. Long, nearly horizontal segments vote for
// their angle, weighted by length; the answer is the angle of a clear peak,
// or nothing when none stands out. The angle is in the crop box's
// convention (degrees, positive clockwise on screen), so turning the crop
// box by it and cropping levels the picture.
//
// Thread safety: `horizonAngle` and `renderScale` on any thread; `angle` is
// called on the main thread and runs the detection on a worker.
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <QImage>

#include <optional>
#include <string>

namespace tavrin::core {
class DocumentEditing;
}

namespace tavrin::transform::AutoStraighten {

/// The longer side of the picture handed to the detector, at most.
inline constexpr double maxAnalysedSide = 1024;

/// min(1, 1024 / max(width, height, 1)): large canvases are reduced, small
/// ones are analysed at their own size.
double renderScale(core::PixelSize canvas);
/// The picture as 8-bit grey, one byte per pixel, rows packed.
QImage greyImage(const QImage& image);
/// The tilt of the horizon in a picture, or nothing without a clear one.
std::optional<double> horizonAngle(const QImage& image);
/// The horizon of the document's visible composite, rendered at
/// `renderScale` with 8 bits per component; errors of the render are thrown.
core::Task<std::optional<double>> angle(core::DocumentEditing& document);
/// "Straightened by %@°" with the angle written with at most one fraction digit.
std::string announcement(double degrees);

} // namespace tavrin::transform::AutoStraighten
