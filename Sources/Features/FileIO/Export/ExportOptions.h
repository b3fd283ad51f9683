#pragma once
// The shared vocabulary of image export: the options record every export road
// reads, the thirteen export formats with their fixed properties, the small
// option enumerations and the export failures with their messages.
//
// Thread safety: plain values, usable from any thread. The set of writable
// types is worked out once per process behind a once-only initialisation.
#include "Core/Imaging/Interpolation.h"
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"
#include "Core/Support/CoreStrings.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::fileio {

enum class ExportColorHandling : std::uint8_t { document, sRGB, displayP3 };
enum class ExportSizeUnit : std::uint8_t { percent, pixels };
enum class ExportMatte : std::uint8_t { white, black };
enum class TIFFCompression : std::uint8_t { none, lzw };

std::string_view rawValue(ExportColorHandling value);
std::string_view rawValue(ExportSizeUnit value);
std::string_view rawValue(ExportMatte value);
std::string_view rawValue(TIFFCompression value);
/// The localised title of a colour handling.
core::LocalizedString title(ExportColorHandling value);

class ExportFormat {
public:
    enum Case : std::uint8_t { png, jpeg, heic, tiff, avif, gif, bmp, jp2, pdf, icns, ico, psd, webp };

    constexpr ExportFormat(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    /// Every format in declaration order.
    static const std::vector<ExportFormat>& allCases();
    /// The format of a stored name; none for any other text.
    static std::optional<ExportFormat> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    /// "PNG", "JPEG 2000", …; Photoshop's title follows the user's language.
    std::string title() const;
    std::string_view utType() const;
    std::string_view fileExtension() const;
    std::vector<std::string> saveTypes() const;
    std::vector<std::int64_t> iconSizes() const;
    bool supportsQuality() const;
    std::vector<std::int64_t> bitDepths() const;
    bool usesExportSize() const;

    /// The type identifiers our writers can produce on this machine (HEIC and
    /// AVIF only when libheif has an encoder for them), worked out once.
    static const std::set<std::string>& encoderTypes();
    /// The formats this machine can export, in declaration order: PDF always,
    /// every other one when `types` holds its type identifier.
    static std::vector<ExportFormat> available(const std::set<std::string>& types = encoderTypes());

private:
    Case value_;
};

struct ImageExportOptions {
    double quality = 0.9;
    std::int64_t bitDepth = 8;
    ExportSizeUnit sizeUnit = ExportSizeUnit::percent;
    double percent = 100.0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    core::Interpolation interpolation = core::Interpolation::bicubic;
    ExportColorHandling color = ExportColorHandling::document;
    bool includeMetadata = true;
    bool removeLocation = true;
    ExportMatte matte = ExportMatte::white;
    TIFFCompression tiffCompression = TIFFCompression::lzw;
    bool preserveLayers = true;
    bool jp2Lossless = true;
    double pdfMarksMarginMM = 0.0;
    bool pdfCropMarks = false;
    std::vector<std::int64_t> iconSizes;

    /// The pixel size of the exported image for a canvas of `canvas`.
    core::PixelSize resultSize(core::PixelSize canvas) const;
    /// The icon sizes to write for `format`, in the format's own order.
    std::vector<std::int64_t> effectiveIconSizes(ExportFormat format) const;
    /// A float as a pixel count: rounded half away from zero into 1 … 2^31 − 1;
    /// infinities and NaN give 2^31 − 1.
    static std::int64_t pixelCount(double value);

    /// Field by field; a NaN float equals nothing.
    bool operator==(const ImageExportOptions&) const = default;
};

/// All seventeen members; floats in their canonical form.
void to_json(core::Json& j, const ImageExportOptions& options);
/// Missing or null members take their defaults; a member of the wrong kind or
/// an unknown enumeration value throws DecodingError.
void from_json(const core::Json& j, ImageExportOptions& options);
/// Decodes, answering a damaged record with the whole default record (what
/// the settings store does for a key whose stored value cannot be read).
ImageExportOptions decodeExportOptionsOrDefault(const core::Json& j);

/// The failures of every export road, with their localised messages.
class ExportError : public core::Error {
public:
    enum class Kind : std::uint8_t {
        encoderUnavailable, invalidSize, writeFailed, tooManyLayers, noIconSize, noDocument, noLayers,
        noLoRASources
    };

    static ExportError encoderUnavailable(std::string formatTitle);
    static ExportError invalidSize(std::int64_t width, std::int64_t height);
    static ExportError writeFailed(std::string name);
    static ExportError tooManyLayers(std::int64_t count, std::int64_t maximum);
    static ExportError noIconSize(std::string formatTitle);
    static ExportError noDocument();
    static ExportError noLayers();
    static ExportError noLoRASources();

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::int64_t first() const { return first_; }
    std::int64_t second() const { return second_; }
    bool operator==(const ExportError& other) const
    {
        return kind_ == other.kind_ && text_ == other.text_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    ExportError(Kind kind, std::string text, std::int64_t first, std::int64_t second, std::string message);

    Kind kind_;
    std::string text_;
    std::int64_t first_ = 0, second_ = 0;
};

} // namespace tavrin::fileio
