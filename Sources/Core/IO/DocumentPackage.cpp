#include "Core/IO/DocumentPackage.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Support/CoreStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core::TavdocFormat {

namespace {
/// The largest finite half float.
constexpr float halfMax = 65504;
} // namespace

FormatError::FormatError(Kind kind, std::string message, std::int64_t version, std::string detail)
    : Error(message), kind_(kind), version_(version), detail_(std::move(detail))
{
}

FormatError FormatError::newerVersion(std::int64_t version)
{
    return FormatError(Kind::newerVersion,
                       CoreStrings::s("error.file.newerVersion",
                                      "This document was saved with a newer version of Tavrin (format %lld).", {version}),
                       version, {});
}

FormatError FormatError::corrupt(std::string detail)
{
    std::string message = CoreStrings::s("error.file.corrupt", "The document is damaged (%@).", {detail});
    return FormatError(Kind::corrupt, std::move(message), 0, std::move(detail));
}

FormatError FormatError::tooLarge(std::int64_t bytes)
{
    const std::int64_t megabytes = (bytes + 999'999) / 1'000'000;
    std::string message = CoreStrings::s(
        "error.file.tooLarge",
        "This document needs %lld MB of memory for its pixels, more than this computer has.", {megabytes});
    return FormatError(Kind::tooLarge, std::move(message), 0, {});
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.front() != '.';
}

void validate(const CanvasInfo& canvas)
{
    const auto edgeOK = [](std::int64_t edge) { return edge >= 1 && edge <= maxCanvasEdge; };
    if (!edgeOK(canvas.size.width) || !edgeOK(canvas.size.height)) throw FormatError::corrupt("canvas");
    if (!std::isfinite(canvas.dpi)) throw FormatError::corrupt("dpi");
    if (canvas.profile.kind() == ColorProfile::Kind::icc) {
        const ColorSpace space = ColorSpace::fromICC(canvas.profile.iccData());
        if (!space || space.model() != ColorModel::rgb) throw FormatError::corrupt("profile");
    }
}

Float4 sanitizedFill(const Float4& value, TileFormat format)
{
    const auto unit = [](float v) { return std::isnan(v) || v <= 0 ? 0.0f : std::min(v, 1.0f); };
    const auto colour = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -halfMax, halfMax); };
    Float4 out;
    for (int i = 0; i < 3; ++i) out[std::size_t(i)] = format == TileFormat::rgba16Float ? colour(value[std::size_t(i)]) : unit(value[std::size_t(i)]);
    out[3] = unit(value[3]);
    return out;
}

} // namespace tavrin::core::TavdocFormat
