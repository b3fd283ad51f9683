// Image Size and Canvas Size sheet models and their recorded steps.
#include "Features/Transform/Dialogs/SizeDialogModels.h"

#include "Core/Extensibility/EffectTypes.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::transform {

using core::PixelSize;
using Status = TransformLimits::MemoryEstimate::Status;

namespace {

constexpr double kSizeDialogMaxEdge = 65536;
constexpr double kRecordedEdgeLimit = 1200000;

double clampedResolution(double dpi)
{
    if (std::isnan(dpi)) return 72;
    return std::clamp(dpi, TransformLimits::resolutionRange.lowerBound, TransformLimits::resolutionRange.upperBound);
}

Status statusOfBytes(const std::optional<TransformLimits::MemoryEstimate>& memory, std::optional<double> bytes)
{
    if (!memory || !bytes) return Status::ok;
    if (!std::isfinite(*bytes) || *bytes > memory->physicalMemory) return Status::exceedsMemory;
    if (*bytes > memory->budgetBytes) return Status::overBudget;
    return Status::ok;
}

std::exception_ptr sizeValidationError(std::optional<PixelSize> target, Status status, std::uint64_t physicalMemory)
{
    if (!target) return std::make_exception_ptr(TransformError::invalidSize());
    try {
        TransformLimits::validateCanvas(*target, physicalMemory);
    } catch (...) {
        return std::current_exception();
    }
    if (status == Status::exceedsMemory) return std::make_exception_ptr(core::EditError::tooLarge());
    return nullptr;
}

/// A recorded edge: rounded half away from zero, at least 1; refused when it
/// cannot be held as an integer.
std::int64_t recordedImageEdge(double value)
{
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded >= 9.0e18) throw TransformError::invalidSize();
    return std::max<std::int64_t>(1, std::int64_t(rounded));
}

bool usableScale(double v) { return std::isfinite(v) && v > 0; }

} // namespace

std::string_view rawValue(SizeUnit unit) { return unit == SizeUnit::pixels ? "pixels" : "percent"; }
std::string_view suffix(SizeUnit unit) { return unit == SizeUnit::pixels ? "px" : "%"; }

double FieldRange::clamped(double v) const { return std::clamp(v, lower, upper); }

// ------------------------------------------------------------ image size

ImageSizeModel::ImageSizeModel(PixelSize original, double dpi, core::Interpolation method,
                               std::optional<TransformLimits::MemoryEstimate> memory, std::uint64_t physicalMemory)
    : interpolation(method),
      original_(original),
      resolution_(clampedResolution(dpi)),
      memory_(std::move(memory)),
      physicalMemory_(physicalMemory),
      width_(double(original.width)),
      height_(double(original.height))
{
}

void ImageSizeModel::setUnit(SizeUnit unit)
{
    if (unit == unit_) return;
    if (unit == SizeUnit::pixels) {
        width_ = width_ * double(original_.width) / 100;
        height_ = height_ * double(original_.height) / 100;
    } else {
        width_ = width_ / double(std::max<std::int64_t>(original_.width, 1)) * 100;
        height_ = height_ / double(std::max<std::int64_t>(original_.height, 1)) * 100;
    }
    unit_ = unit;
}

FieldRange ImageSizeModel::fieldRange(std::int64_t edge) const
{
    if (unit_ == SizeUnit::pixels) return {1, kSizeDialogMaxEdge};
    return {0.01, 6553600.0 / double(std::max<std::int64_t>(edge, 1))};
}

void ImageSizeModel::setWidth(double value)
{
    if (std::isnan(value)) return;
    width_ = widthRange().clamped(value);
    if (!proportional) return;
    height_ = unit_ == SizeUnit::percent
                  ? width_
                  : width_ * double(original_.height) / double(std::max<std::int64_t>(original_.width, 1));
}

void ImageSizeModel::setHeight(double value)
{
    if (std::isnan(value)) return;
    height_ = heightRange().clamped(value);
    if (!proportional) return;
    width_ = unit_ == SizeUnit::percent
                 ? height_
                 : height_ * double(original_.width) / double(std::max<std::int64_t>(original_.height, 1));
}

void ImageSizeModel::setResolution(double value)
{
    if (std::isnan(value)) return;
    resolution_ = clampedResolution(value);
}

std::optional<PixelSize> ImageSizeModel::targetSize() const
{
    const bool percent = unit_ == SizeUnit::percent;
    const double w = percent ? width_ * double(original_.width) / 100 : width_;
    const double h = percent ? height_ * double(original_.height) / 100 : height_;
    const std::optional<std::int64_t> ew = TransformLimits::edge(w), eh = TransformLimits::edge(h);
    if (!ew || !eh) return std::nullopt;
    return PixelSize{*ew, *eh};
}

std::optional<double> ImageSizeModel::estimatedBytes() const
{
    const std::optional<PixelSize> target = targetSize();
    if (!memory_ || !target) return std::nullopt;
    return memory_->bytesPerCanvasPixel * double(target->width) * double(target->height);
}

Status ImageSizeModel::memoryStatus() const { return statusOfBytes(memory_, estimatedBytes()); }

std::exception_ptr ImageSizeModel::validationError() const
{
    return sizeValidationError(targetSize(), memoryStatus(), physicalMemory_);
}

bool ImageSizeModel::isValid() const
{
    return !validationError() && std::isfinite(resolution_) &&
           TransformLimits::resolutionRange.contains(resolution_);
}

// ------------------------------------------------------------ canvas size

std::string_view CanvasSizeModel::rawValue(FillChoice choice)
{
    switch (choice) {
    case FillChoice::transparent: return "transparent";
    case FillChoice::foreground: return "foreground";
    case FillChoice::background: return "background";
    case FillChoice::white: return "white";
    case FillChoice::black: return "black";
    case FillChoice::gray: return "gray";
    case FillChoice::custom: return "custom";
    }
    return "";
}

CanvasSizeModel::CanvasSizeModel(PixelSize original, std::optional<TransformLimits::MemoryEstimate> memory,
                                 std::uint64_t physicalMemory)
    : width(double(original.width)),
      height(double(original.height)),
      original_(original),
      memory_(std::move(memory)),
      physicalMemory_(physicalMemory)
{
}

core::UnitPoint CanvasSizeModel::anchorPoint(int index)
{
    const int i = std::clamp(index, 0, 8);
    return {double(i % 3) * 0.5, double(i / 3) * 0.5};
}

double CanvasSizeModel::pixelsOf(double v, std::int64_t edge, SizeUnit unit, bool relative) const
{
    const double e = double(edge);
    if (unit == SizeUnit::percent) return relative ? (v / 100 + 1) * e : v * e / 100;
    return relative ? v + e : v;
}

void CanvasSizeModel::refit(SizeUnit oldUnit, bool oldRelative)
{
    auto convert = [&](double v, std::int64_t edge) {
        const double p = pixelsOf(v, edge, oldUnit, oldRelative);
        const double e = double(edge), big = double(std::max<std::int64_t>(edge, 1));
        if (unit_ == SizeUnit::percent) {
            const double q = p / big;
            return relative_ ? (q - 1) * 100 : q * 100;
        }
        return relative_ ? p - e : p;
    };
    width = convert(width, original_.width);
    height = convert(height, original_.height);
}

void CanvasSizeModel::setUnit(SizeUnit unit)
{
    if (unit == unit_) return;
    const SizeUnit old = unit_;
    unit_ = unit;
    refit(old, relative_);
}

void CanvasSizeModel::setRelative(bool relative)
{
    if (relative == relative_) return;
    const bool old = relative_;
    relative_ = relative;
    refit(unit_, old);
}

FieldRange CanvasSizeModel::fieldRange(std::int64_t edge) const
{
    const double e = double(edge), big = double(std::max<std::int64_t>(edge, 1));
    double lower = 0, upper = 0;
    if (unit_ == SizeUnit::pixels) {
        lower = relative_ ? 1 - e : 1;
        upper = relative_ ? kSizeDialogMaxEdge - e : kSizeDialogMaxEdge;
    } else {
        lower = relative_ ? (1 / big - 1) * 100 : (1 / big) * 100;
        upper = relative_ ? (kSizeDialogMaxEdge / big - 1) * 100 : (kSizeDialogMaxEdge / big) * 100;
    }
    return {std::min(lower, upper), std::max(lower, upper)};
}

std::optional<PixelSize> CanvasSizeModel::targetSize() const
{
    const std::optional<std::int64_t> w = TransformLimits::edge(pixelsOf(width, original_.width, unit_, relative_));
    const std::optional<std::int64_t> h = TransformLimits::edge(pixelsOf(height, original_.height, unit_, relative_));
    if (!w || !h) return std::nullopt;
    return PixelSize{*w, *h};
}

std::optional<double> CanvasSizeModel::estimatedBytes() const
{
    const std::optional<PixelSize> target = targetSize();
    if (!memory_ || !target) return std::nullopt;
    const double w0 = double(original_.width), h0 = double(original_.height);
    const double w = double(target->width), h = double(target->height);
    const double added = w * h - std::min(w0, w) * std::min(h0, h);
    if (fill == FillChoice::transparent) return memory_->documentBytes;
    return memory_->documentBytes + std::max(added, 0.0) * 8;
}

Status CanvasSizeModel::memoryStatus() const { return statusOfBytes(memory_, estimatedBytes()); }

std::exception_ptr CanvasSizeModel::validationError() const
{
    return sizeValidationError(targetSize(), memoryStatus(), physicalMemory_);
}

TransformOps::ExtensionFill CanvasSizeModel::extensionFill(core::RGBAColor foreground,
                                                           core::RGBAColor background) const
{
    using Fill = TransformOps::ExtensionFill;
    switch (fill) {
    case FillChoice::transparent: return Fill::transparent();
    case FillChoice::foreground: return Fill::colored(foreground);
    case FillChoice::background: return Fill::colored(background);
    case FillChoice::white: return Fill::colored(core::RGBAColor::white);
    case FillChoice::black: return Fill::colored(core::RGBAColor::black);
    case FillChoice::gray: return Fill::colored(core::RGBAColor(0.5f, 0.5f, 0.5f, 1));
    case FillChoice::custom: return Fill::colored(customColor);
    }
    return Fill::transparent();
}

// ------------------------------------------------------------ recorded steps

PixelSize RecordedImageSize::size(const core::CanvasInfo& canvas) const
{
    const double w0 = double(std::max<std::int64_t>(canvas.size.width, 1));
    const double h0 = double(std::max<std::int64_t>(canvas.size.height, 1));
    if (fitWidth && fitHeight) {
        // A box of no size would make a 1-pixel image that looks like success.
        if (*fitWidth <= 0 || *fitHeight <= 0) throw TransformError::invalidSize();
        const double s = std::min(double(*fitHeight) / h0, double(*fitWidth) / w0);
        return {recordedImageEdge(w0 * s), recordedImageEdge(h0 * s)};
    }
    if (!usableScale(scaleX) || !usableScale(scaleY)) throw TransformError::invalidSize();
    return {recordedImageEdge(w0 * scaleX), recordedImageEdge(h0 * scaleY)};
}

void to_json(core::Json& j, const RecordedImageSize& v)
{
    j = core::Json{{"scaleX", v.scaleX}, {"scaleY", v.scaleY}, {"dpi", v.dpi}, {"interpolation", v.interpolation}};
    if (v.fitWidth) j["fitWidth"] = *v.fitWidth;
    if (v.fitHeight) j["fitHeight"] = *v.fitHeight;
}

void from_json(const core::Json& j, RecordedImageSize& v)
{
    v.scaleX = j.at("scaleX").get<double>();
    v.scaleY = j.at("scaleY").get<double>();
    v.dpi = j.at("dpi").get<double>();
    v.interpolation = j.at("interpolation").get<std::string>();
    auto optionalInt = [&j](const char* key) -> std::optional<std::int64_t> {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    v.fitWidth = optionalInt("fitWidth");
    v.fitHeight = optionalInt("fitHeight");
}

PixelSize RecordedCanvasSize::size(const core::CanvasInfo& canvas) const
{
    auto axis = [&](const std::optional<double>& value, const std::optional<std::string>& unitName,
                    const std::optional<double>& other, double scale, std::int64_t edge) -> std::int64_t {
        double p = 0;
        if (value) {
            const core::RulerUnit unit =
                core::rulerUnitFromRawValue(unitName.value_or("pixels")).value_or(core::RulerUnit::pixels);
            p = core::pixelsFromValue(unit, *value, canvas.dpi, double(edge));
            if (isRelative) p += double(edge);
        } else if (!other) {
            p = scale * double(edge);
        } else {
            return edge;
        }
        if (!std::isfinite(p)) return std::max<std::int64_t>(edge, 1);
        return std::int64_t(std::clamp(std::round(p), 1.0, kRecordedEdgeLimit));
    };
    return {axis(width, widthUnit, height, scaleX, canvas.size.width),
            axis(height, heightUnit, width, scaleY, canvas.size.height)};
}

TransformOps::ExtensionFill RecordedCanvasSize::extensionFill(core::RGBAColor background) const
{
    if (fill == "color") return TransformOps::ExtensionFill::colored(fillColor.value_or(core::RGBAColor::white));
    if (fill == "background") return TransformOps::ExtensionFill::colored(background);
    return TransformOps::ExtensionFill::transparent();
}

void to_json(core::Json& j, const RecordedCanvasSize& v)
{
    j = core::Json{{"scaleX", v.scaleX},   {"scaleY", v.scaleY}, {"anchorX", v.anchorX},
                   {"anchorY", v.anchorY}, {"fill", v.fill},     {"isRelative", v.isRelative}};
    if (v.fillColor) j["fillColor"] = *v.fillColor;
    if (v.width) j["width"] = *v.width;
    if (v.widthUnit) j["widthUnit"] = *v.widthUnit;
    if (v.height) j["height"] = *v.height;
    if (v.heightUnit) j["heightUnit"] = *v.heightUnit;
}

void from_json(const core::Json& j, RecordedCanvasSize& v)
{
    v.scaleX = j.at("scaleX").get<double>();
    v.scaleY = j.at("scaleY").get<double>();
    v.anchorX = j.at("anchorX").get<double>();
    v.anchorY = j.at("anchorY").get<double>();
    v.fill = j.at("fill").get<std::string>();
    auto present = [&j](const char* key) {
        const auto it = j.find(key);
        return it != j.end() && !it->is_null();
    };
    v.fillColor = present("fillColor") ? std::optional(j.at("fillColor").get<core::RGBAColor>()) : std::nullopt;
    v.width = present("width") ? std::optional(j.at("width").get<double>()) : std::nullopt;
    v.widthUnit = present("widthUnit") ? std::optional(j.at("widthUnit").get<std::string>()) : std::nullopt;
    v.height = present("height") ? std::optional(j.at("height").get<double>()) : std::nullopt;
    v.heightUnit = present("heightUnit") ? std::optional(j.at("heightUnit").get<std::string>()) : std::nullopt;
    v.isRelative = present("isRelative") && j.at("isRelative").get<bool>();
}

MemoryLineTone memoryLineTone(Status status)
{
    switch (status) {
    case Status::ok: return MemoryLineTone::secondary;
    case Status::overBudget: return MemoryLineTone::orange;
    case Status::exceedsMemory: return MemoryLineTone::red;
    }
    return MemoryLineTone::secondary;
}

std::optional<std::size_t> firstFieldIndex(const std::vector<QRectF>& fields)
{
    if (fields.empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const double top = fields[i].top(), bestTop = fields[best].top();
        if (std::fabs(top - bestTop) > 2) {
            if (top < bestTop) best = i;
        } else if (fields[i].left() < fields[best].left()) {
            best = i;
        }
    }
    return best;
}

} // namespace tavrin::transform
