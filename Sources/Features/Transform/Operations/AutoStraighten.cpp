// Horizon detection for the crop tool.
#include "Features/Transform/Operations/AutoStraighten.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/Parallel.h"
#include "Features/Transform/TransformStrings.h"

#include <QLocale>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrin::transform::AutoStraighten {

namespace {

/// Segments steeper than this are no horizon.
constexpr double horizonMaxTilt = 30;
/// Width of one histogram bin, degrees.
constexpr double horizonBinWidth = 0.25;
/// Votes within this many bins either side of a bin count towards its peak.
constexpr int horizonPeakRadius = 2;

} // namespace

double renderScale(core::PixelSize canvas)
{
    const double longer = std::max({double(canvas.width), double(canvas.height), 1.0});
    return std::min(1.0, maxAnalysedSide / longer);
}

QImage greyImage(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

std::optional<double> horizonAngle(const QImage& image)
{
    if (image.isNull() || image.width() < 8 || image.height() < 8) return std::nullopt;
    const QImage grey = greyImage(image);
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       std::size_t(grey.bytesPerLine()));
    std::vector<cv::Vec4f> segments;
    cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(view, segments);

    // A horizon is long: segments shorter than a tenth of the width are texture.
    const double width = double(grey.width());
    const double minLength = std::max(8.0, width / 10);
    const int bins = int(std::lround(2 * horizonMaxTilt / horizonBinWidth)) + 1;
    std::vector<double> votes(std::size_t(bins), 0.0);
    struct Vote {
        double angle;
        double weight;
    };
    std::vector<Vote> kept;
    double total = 0;
    for (const cv::Vec4f& s : segments) {
        double dx = double(s[2]) - double(s[0]);
        double dy = double(s[3]) - double(s[1]);
        const double length = std::hypot(dx, dy);
        if (length < minLength) continue;
        if (dx < 0) {
            dx = -dx;
            dy = -dy;
        }
        // y points down, so a line falling to the right has a positive
        // (clockwise) angle: the turn of the crop box that follows it.
        const double a = std::atan2(dy, dx) * 180 / std::numbers::pi;
        if (std::abs(a) > horizonMaxTilt) continue;
        const auto bin = std::size_t(std::lround((a + horizonMaxTilt) / horizonBinWidth));
        votes[bin] += length;
        kept.push_back({a, length});
        total += length;
    }
    if (kept.empty()) return std::nullopt;

    int best = -1;
    double bestWeight = 0;
    for (int i = 0; i < bins; ++i) {
        double sum = 0;
        for (int j = std::max(0, i - horizonPeakRadius); j <= std::min(bins - 1, i + horizonPeakRadius); ++j)
            sum += votes[std::size_t(j)];
        if (sum > bestWeight) {
            bestWeight = sum;
            best = i;
        }
    }
    // A clear peak: together its segments span at least a third of the
    // picture's width and carry at least half of all long votes.
    if (best < 0 || bestWeight < width / 3 || bestWeight < total / 2) return std::nullopt;

    const double centre = double(best) * horizonBinWidth - horizonMaxTilt;
    const double reach = (horizonPeakRadius + 0.5) * horizonBinWidth;
    double sum = 0;
    double weight = 0;
    for (const Vote& v : kept) {
        if (std::abs(v.angle - centre) > reach) continue;
        sum += v.angle * v.weight;
        weight += v.weight;
    }
    if (weight <= 0) return std::nullopt;
    return sum / weight;
}

core::Task<std::optional<double>> angle(core::DocumentEditing& document)
{
    const core::DocumentState state = document.state();
    const core::PixelSize canvas = state.canvas.size;
    const double scale = renderScale(canvas);
    const std::shared_ptr<core::OffscreenRenderer> renderer = document.renderer();
    const QImage image =
        co_await renderer->composite(state, core::CompositeSource::visible(), core::PixelRect(canvas), scale,
                                     core::ColorSpace::named(core::ColorSpace::Name::sRGB), 8);
    auto detect = [image] { return horizonAngle(image); };
    co_return co_await core::runOffMain(detect);
}

std::string announcement(double degrees)
{
    double rounded = std::round(degrees * 10) / 10;
    if (rounded == 0) rounded = 0;  // no "-0"
    const QLocale locale;
    const QString number = rounded == std::trunc(rounded) ? locale.toString(qlonglong(rounded))
                                                          : locale.toString(rounded, 'f', 1);
    return TransformStrings::s("transform.crop.autoStraighten.done", "Straightened by %@°",
                               {number.toStdString()});
}

} // namespace tavrin::transform::AutoStraighten
