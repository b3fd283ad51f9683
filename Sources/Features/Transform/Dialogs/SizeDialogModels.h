#pragma once
// The state behind the Image Size and Canvas Size sheets and the records of
// their steps: the fields in pixels or percent, linked proportions, the
// anchor, the extension colour, the resulting size, the memory it needs and
// why OK is not possible; and how a recorded step sizes another canvas.
//
// The models take the machine's physical memory as a parameter, so a check
// can be tried against any machine size.
//
// Thread safety: main thread only (plain values, no locking).
#include "Core/Color/Color.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Operations/TransformOps.h"

#include <QRectF>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::transform {

/// The unit of the width and height fields.
enum class SizeUnit : std::uint8_t { pixels, percent };
std::string_view rawValue(SizeUnit unit);
/// "px" or "%".
std::string_view suffix(SizeUnit unit);

/// A closed range of field values.
struct FieldRange {
    double lower = 0;
    double upper = 0;
    double clamped(double v) const;
    bool operator==(const FieldRange&) const = default;
};

/// The Image Size sheet.
class ImageSizeModel {
public:
    ImageSizeModel(core::PixelSize original, double dpi, core::Interpolation interpolation,
                   std::optional<TransformLimits::MemoryEstimate> memory, std::uint64_t physicalMemory);

    core::PixelSize original() const { return original_; }
    SizeUnit unit() const { return unit_; }
    /// Converts both fields from the old unit, unrounded and unclamped.
    void setUnit(SizeUnit unit);
    bool proportional = true;
    core::Interpolation interpolation = core::Interpolation::bicubic;
    double width() const { return width_; }
    double height() const { return height_; }
    double resolution() const { return resolution_; }

    FieldRange fieldRange(std::int64_t originalEdge) const;
    FieldRange widthRange() const { return fieldRange(original_.width); }
    FieldRange heightRange() const { return fieldRange(original_.height); }
    /// Clamped into the range (NaN ignored); the linked field follows.
    void setWidth(double value);
    void setHeight(double value);
    /// Clamped into 1 … 1,000,000; NaN ignored.
    void setResolution(double value);

    std::optional<core::PixelSize> targetSize() const;
    std::optional<double> estimatedBytes() const;
    TransformLimits::MemoryEstimate::Status memoryStatus() const;
    /// Why OK is not possible; nothing when it is.
    std::exception_ptr validationError() const;
    bool isValid() const;
    const std::optional<TransformLimits::MemoryEstimate>& memory() const { return memory_; }

private:
    core::PixelSize original_;
    SizeUnit unit_ = SizeUnit::pixels;
    double resolution_ = 72;
    std::optional<TransformLimits::MemoryEstimate> memory_;
    std::uint64_t physicalMemory_ = 0;
    double width_ = 0;
    double height_ = 0;
};

/// The Canvas Size sheet.
class CanvasSizeModel {
public:
    enum class FillChoice : std::uint8_t { transparent, foreground, background, white, black, gray, custom };
    static constexpr std::array<FillChoice, 7> allFillChoices{
        FillChoice::transparent, FillChoice::foreground, FillChoice::background, FillChoice::white,
        FillChoice::black,       FillChoice::gray,       FillChoice::custom};
    static std::string_view rawValue(FillChoice choice);

    CanvasSizeModel(core::PixelSize original, std::optional<TransformLimits::MemoryEstimate> memory,
                    std::uint64_t physicalMemory);

    core::PixelSize original() const { return original_; }
    SizeUnit unit() const { return unit_; }
    bool relative() const { return relative_; }
    /// Both re-express the fields; the size they describe stays.
    void setUnit(SizeUnit unit);
    void setRelative(bool relative);
    /// 0 … 8, row-major from the top left; 4 is the centre.
    int anchorIndex = 4;
    double width = 0;
    double height = 0;
    FillChoice fill = FillChoice::transparent;
    core::RGBAColor customColor = core::RGBAColor::white;

    static core::UnitPoint anchorPoint(int index);
    FieldRange fieldRange(std::int64_t originalEdge) const;
    FieldRange widthRange() const { return fieldRange(original_.width); }
    FieldRange heightRange() const { return fieldRange(original_.height); }
    std::optional<core::PixelSize> targetSize() const;
    std::optional<double> estimatedBytes() const;
    TransformLimits::MemoryEstimate::Status memoryStatus() const;
    std::exception_ptr validationError() const;
    bool isValid() const { return !validationError(); }
    const std::optional<TransformLimits::MemoryEstimate>& memory() const { return memory_; }
    /// The fill of the current choice with the colours current now.
    TransformOps::ExtensionFill extensionFill(core::RGBAColor foreground, core::RGBAColor background) const;

private:
    double pixelsOf(double value, std::int64_t edge, SizeUnit unit, bool relative) const;
    void refit(SizeUnit oldUnit, bool oldRelative);

    core::PixelSize original_;
    SizeUnit unit_ = SizeUnit::pixels;
    bool relative_ = false;
    std::optional<TransformLimits::MemoryEstimate> memory_;
    std::uint64_t physicalMemory_ = 0;
};

/// The parameters of a recorded image size step.
struct RecordedImageSize {
    double scaleX = 1;
    double scaleY = 1;
    double dpi = 72;
    std::string interpolation = "bicubic";
    std::optional<std::int64_t> fitWidth;
    std::optional<std::int64_t> fitHeight;

    /// The size the step asks for on `canvas`. TransformError::invalidSize
    /// for a scale or fit box that is zero, negative or not finite, and for
    /// an edge beyond the integer range; tiny positive scales give 1.
    core::PixelSize size(const core::CanvasInfo& canvas) const;
    bool operator==(const RecordedImageSize&) const = default;
};
void to_json(core::Json& j, const RecordedImageSize& v);
void from_json(const core::Json& j, RecordedImageSize& v);

/// The parameters of a recorded canvas size step.
struct RecordedCanvasSize {
    double scaleX = 1;
    double scaleY = 1;
    double anchorX = 0.5;
    double anchorY = 0.5;
    std::string fill = "transparent";
    std::optional<core::RGBAColor> fillColor;
    std::optional<double> width;
    std::optional<std::string> widthUnit;
    std::optional<double> height;
    std::optional<std::string> heightUnit;
    bool isRelative = false;

    /// Each edge rounded and clamped to 1 … 1,200,000 (the canvas operation
    /// refuses what lies beyond 65,536); a non-finite edge keeps the canvas edge.
    core::PixelSize size(const core::CanvasInfo& canvas) const;
    /// "color" with its colour (white without one), "background" with the
    /// current background colour, transparent for anything else.
    TransformOps::ExtensionFill extensionFill(core::RGBAColor background) const;
    bool operator==(const RecordedCanvasSize&) const = default;
};
void to_json(core::Json& j, const RecordedCanvasSize& v);
void from_json(const core::Json& j, RecordedCanvasSize& v);

/// The colour of the memory line.
enum class MemoryLineTone : std::uint8_t { secondary, orange, red };
MemoryLineTone memoryLineTone(TransformLimits::MemoryEstimate::Status status);

/// The text field that gets the keyboard focus when a sheet opens: of the
/// editable, visible fields (in walk order, rectangles in window
/// coordinates with y growing downward), the highest; fields whose tops lie
/// within 2 points count as one row, where the leftmost wins; ties keep the
/// earlier. Nothing without fields.
std::optional<std::size_t> firstFieldIndex(const std::vector<QRectF>& fields);

} // namespace tavrin::transform
