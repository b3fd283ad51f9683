#include "Features/Transform/Operations/TransformLimits.h"

#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformTarget.h"
#include "Features/Transform/TransformStrings.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tavrin::transform::TransformLimits {

namespace {

/// The largest byte count the memory line writes: 2^62 bytes (4 EB).
constexpr double kLargestWrittenBytes = 4611686018427387904.0;

double clampedBudgetFraction(double fraction)
{
    if (!std::isfinite(fraction)) return 0.6;
    if (fraction <= 0.1) return 0.1;
    if (fraction > 1) return 1;
    return fraction;
}

/// A whole number of bytes for the memory line. NaN and +∞ would make the
/// conversion to an integer undefined; they read as the largest count, and
/// a negative count as none.
std::int64_t writtenBytes(double bytes)
{
    if (std::isnan(bytes) || bytes >= kLargestWrittenBytes) return std::int64_t(1) << 62;
    if (bytes <= 0) return 0;
    return std::int64_t(bytes);
}

/// `value` with up to `digits` decimals in the current locale, trailing zeros dropped.
std::string decimalText(double value, int digits)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', digits);
    if (digits > 0) {
        const QString point = locale.decimalPoint();
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0'))) text.chop(1);
            if (text.endsWith(point)) text.chop(point.size());
        }
    }
    return text.toStdString();
}

} // namespace

double positionLimit(core::PixelSize canvas)
{
    const double longest = std::max({double(canvas.width), double(canvas.height), 65536.0});
    return std::min(2 * longest, double(core::DocumentLimits::maxCoordinate));
}

DoubleRange positionRange(core::PixelSize canvas)
{
    const double limit = positionLimit(canvas);
    return {-limit, limit};
}

std::int64_t maxPixels(std::uint64_t physicalMemory)
{
    const std::uint64_t given = physicalMemory / 32;
    const std::int64_t own = core::DocumentLimits::maxTransformPixels();
    if (given > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return own;
    return std::min(std::int64_t(given), own);
}

void validateTransform(const core::RectF& bounds, const core::AffineTransform& matrix, std::uint64_t physicalMemory)
{
    for (const double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty})
        if (!std::isfinite(v)) throw core::EditError::tooLarge();
    if (!(std::fabs(matrix.a * matrix.d - matrix.c * matrix.b) > 1e-12)) throw core::EditError::tooLarge();
    const core::RectF box = matrix.apply(bounds);
    if (!core::DocumentLimits::isWithinLimits(box)) throw core::EditError::tooLarge();
    const double pixels = (std::ceil(box.standardWidth()) + 2) * (std::ceil(box.standardHeight()) + 2);
    if (!(pixels <= double(maxPixels(physicalMemory)))) throw core::EditError::tooLarge();
}

void validateCanvas(core::PixelSize size, std::uint64_t physicalMemory)
{
    if (size.width < 1 || size.width > maxDimension || size.height < 1 || size.height > maxDimension)
        throw TransformError::invalidSize();
    if (size.width * size.height > maxPixels(physicalMemory)) throw core::EditError::tooLarge();
}

std::optional<std::int64_t> edge(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);  // halves away from zero
    if (rounded < 1 || rounded > double(maxDimension)) return std::nullopt;
    return std::int64_t(rounded);
}

MemoryEstimate::MemoryEstimate(double documentBytes, double bytesPerCanvasPixel, std::uint64_t physicalMemory,
                               double budgetFraction)
    : documentBytes(std::isnan(documentBytes) || documentBytes < 0 ? 0 : documentBytes),
      bytesPerCanvasPixel(std::isnan(bytesPerCanvasPixel) ? 8 : std::max(bytesPerCanvasPixel, 8.0)),
      physicalMemory(double(physicalMemory)),
      budgetBytes(clampedBudgetFraction(budgetFraction) * double(physicalMemory))
{
}

MemoryEstimate::MemoryEstimate(const core::DocumentState& state, double budgetFraction, std::uint64_t physicalMemory)
{
    double sum = 0;
    for (const auto& [id, pixels] : state.pixels) {
        if (pixels.color)
            if (const std::optional<core::PixelRect> bounds = pixels.color->occupiedBounds())
                sum += double(bounds->width) * double(bounds->height) * 8;
        if (pixels.mask)
            if (const std::optional<core::PixelRect> bounds = pixels.mask->occupiedBounds())
                sum += double(bounds->width) * double(bounds->height) * 2;
    }
    const double canvasPixels = double(std::max<std::int64_t>(state.canvas.size.width, 1))
                              * double(std::max<std::int64_t>(state.canvas.size.height, 1));
    *this = MemoryEstimate(std::max(sum, 0.0), sum / canvasPixels, physicalMemory, budgetFraction);
}

double MemoryEstimate::imageSizeBytes(core::PixelSize size) const
{
    return bytesPerCanvasPixel * double(size.width) * double(size.height);
}

double MemoryEstimate::canvasSizeBytes(core::PixelSize size, core::PixelSize original, bool filled) const
{
    if (!filled) return documentBytes;
    const double added = double(size.width) * double(size.height)
                       - double(std::min(original.width, size.width)) * double(std::min(original.height, size.height));
    return documentBytes + 8 * std::max(0.0, added);
}

MemoryEstimate::Status MemoryEstimate::status(double bytes) const
{
    if (!std::isfinite(bytes) || bytes > physicalMemory) return Status::exceedsMemory;
    if (bytes > budgetBytes) return Status::overBudget;
    return Status::ok;
}

std::string memoryCount(std::int64_t bytes)
{
    if (bytes <= 0) return TransformStrings::s("transform.memory.zero", "Zero KB");
    if (bytes == 1) return TransformStrings::s("transform.memory.byte", "1 byte");
    if (bytes < 1024) return TransformStrings::s("transform.memory.bytes", "%lld bytes", {bytes});
    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    double value = double(bytes) / 1024;
    while (unit + 1 < units.size() && value >= 1024) {
        value /= 1024;
        ++unit;
    }
    auto digitsOf = [](std::size_t u) { return u == 0 ? 0 : u == 1 ? 1 : 2; };
    // A count that rounds up to 1024 of a unit is written in the next one.
    const double scale = std::pow(10.0, digitsOf(unit));
    if (unit + 1 < units.size() && std::round(value * scale) / scale >= 1024) {
        value /= 1024;
        ++unit;
    }
    return decimalText(value, digitsOf(unit)) + " " + units[unit];
}

std::string memoryText(double bytes, MemoryEstimate::Status status, const MemoryEstimate& estimate)
{
    std::string text = TransformStrings::s("transform.memory.need", "Memory required: about %@",
                                           {memoryCount(writtenBytes(bytes))});
    switch (status) {
    case MemoryEstimate::Status::ok: break;
    case MemoryEstimate::Status::exceedsMemory:
        text += " – ";
        text += TransformStrings::s("transform.memory.exceeds", "more than this computer’s memory. Choose a smaller size.");
        break;
    case MemoryEstimate::Status::overBudget:
        text += " – ";
        text += TransformStrings::s("transform.memory.overBudget",
                                    "more than the memory budget (%@). Editing may become very slow.",
                                    {memoryCount(writtenBytes(estimate.budgetBytes))});
        break;
    }
    return text;
}

} // namespace tavrin::transform::TransformLimits
