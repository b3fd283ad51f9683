#include "Features/FileIO/Export/ExportOptions.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Features/FileIO/Export/ImageWriters.h"
#include "Features/FileIO/FileIOStrings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace tavrin::fileio {

namespace {

struct FormatRow {
    std::string_view raw, title, utType, extension;
    bool quality;
    bool sixteen;
    bool usesSize;
};

constexpr std::array<FormatRow, 13> formatRows{{
    {"png", "PNG", "public.png", "png", false, true, true},
    {"jpeg", "JPEG", "public.jpeg", "jpg", true, false, true},
    {"heic", "HEIC", "public.heic", "heic", true, false, true},
    {"tiff", "TIFF", "public.tiff", "tif", false, true, true},
    {"avif", "AVIF", "public.avif", "avif", true, false, true},
    {"gif", "GIF", "com.compuserve.gif", "gif", false, false, true},
    {"bmp", "BMP", "com.microsoft.bmp", "bmp", false, false, true},
    {"jp2", "JPEG 2000", "public.jpeg-2000", "jp2", true, false, true},
    {"pdf", "PDF", "com.adobe.pdf", "pdf", false, false, true},
    {"icns", "ICNS", "com.apple.icns", "icns", false, false, false},
    {"ico", "ICO", "com.microsoft.ico", "ico", false, false, false},
    {"psd", "Photoshop", "com.adobe.photoshop-image", "psd", false, true, true},
    {"webp", "WebP", "org.webmproject.webp", "webp", true, false, true},
}};

template <class E, std::size_t N>
E enumFromRaw(const core::Json& v, const std::array<std::string_view, N>& names, const char* key)
{
    const std::string raw = core::json::toString(v, key);
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return E(i);
    throw core::DecodingError(core::DecodingError::Kind::dataCorrupted, std::string(key) + ": unknown value " + raw);
}

constexpr std::array<std::string_view, 3> colorNames{"document", "sRGB", "displayP3"};
constexpr std::array<std::string_view, 2> unitNames{"percent", "pixels"};
constexpr std::array<std::string_view, 2> matteNames{"white", "black"};
constexpr std::array<std::string_view, 2> compressionNames{"none", "lzw"};
constexpr std::array<std::string_view, 4> interpolationNames{"nearest", "bilinear", "bicubic", "lanczos"};

} // namespace

std::string_view rawValue(ExportColorHandling value) { return colorNames[std::size_t(value)]; }
std::string_view rawValue(ExportSizeUnit value) { return unitNames[std::size_t(value)]; }
std::string_view rawValue(ExportMatte value) { return matteNames[std::size_t(value)]; }
std::string_view rawValue(TIFFCompression value) { return compressionNames[std::size_t(value)]; }

core::LocalizedString title(ExportColorHandling value)
{
    switch (value) {
    case ExportColorHandling::document: return FileIOStrings::r("fileio.export.color.document", "Keep Document Profile");
    case ExportColorHandling::sRGB: return FileIOStrings::r("fileio.export.color.srgb", "Convert to sRGB");
    case ExportColorHandling::displayP3: return FileIOStrings::r("fileio.export.color.p3", "Convert to Display P3");
    }
    return FileIOStrings::r("fileio.export.color.document", "Keep Document Profile");
}

// ------------------------------------------------------------------ formats

const std::vector<ExportFormat>& ExportFormat::allCases()
{
    static const std::vector<ExportFormat> all{png, jpeg, heic, tiff, avif, gif, bmp, jp2, pdf, icns, ico, psd, webp};
    return all;
}

std::optional<ExportFormat> ExportFormat::fromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < formatRows.size(); ++i)
        if (formatRows[i].raw == raw) return ExportFormat(Case(i));
    return std::nullopt;
}

std::string_view ExportFormat::rawValue() const { return formatRows[value_].raw; }
std::string ExportFormat::title() const
{
    if (value_ == psd) return FileIOStrings::s("fileio.format.psd", "Photoshop");
    return std::string(formatRows[value_].title);
}
std::string_view ExportFormat::utType() const { return formatRows[value_].utType; }
std::string_view ExportFormat::fileExtension() const { return formatRows[value_].extension; }
std::vector<std::string> ExportFormat::saveTypes() const
{
    if (value_ == psd) return {"com.adobe.photoshop-image", "com.adobe.photoshop-large-document"};
    return {std::string(utType())};
}
std::vector<std::int64_t> ExportFormat::iconSizes() const
{
    if (value_ == icns) return {16, 32, 48, 128, 256, 512};
    if (value_ == ico) return {16, 24, 32, 48, 64, 128, 256};
    return {};
}
bool ExportFormat::supportsQuality() const { return formatRows[value_].quality; }
std::vector<std::int64_t> ExportFormat::bitDepths() const
{
    return formatRows[value_].sixteen ? std::vector<std::int64_t>{8, 16} : std::vector<std::int64_t>{8};
}
bool ExportFormat::usesExportSize() const { return formatRows[value_].usesSize; }

const std::set<std::string>& ExportFormat::encoderTypes()
{
    // Function-local static: initialised once even when first used from
    // several threads at the same time.
    static const std::set<std::string> types = ImageWriters::writableTypes();
    return types;
}

std::vector<ExportFormat> ExportFormat::available(const std::set<std::string>& types)
{
    std::vector<ExportFormat> result;
    for (ExportFormat format : allCases())
        if (format == pdf || types.count(std::string(format.utType()))) result.push_back(format);
    return result;
}

// ------------------------------------------------------------------ options

std::int64_t ImageExportOptions::pixelCount(double value)
{
    constexpr std::int64_t largest = 2147483647;
    if (!std::isfinite(value)) return largest;
    const double rounded = std::round(value);
    if (rounded >= double(largest)) return largest;
    if (rounded < 1) return 1;
    return std::int64_t(rounded);
}

core::PixelSize ImageExportOptions::resultSize(core::PixelSize canvas) const
{
    const double W = double(std::max<std::int64_t>(canvas.width, 1));
    const double H = double(std::max<std::int64_t>(canvas.height, 1));
    if (sizeUnit == ExportSizeUnit::pixels) {
        if (pixelWidth > 0 && pixelHeight > 0) return {pixelWidth, pixelHeight};
        if (pixelWidth > 0) return {pixelWidth, pixelCount(H * double(pixelWidth) / W)};
        if (pixelHeight > 0) return {pixelCount(W * double(pixelHeight) / H), pixelHeight};
        return {std::int64_t(W), std::int64_t(H)};
    }
    double factor = std::isnan(percent) ? 0.0 : std::max(percent, 0.0) / 100.0;
    return {pixelCount(factor * W), pixelCount(factor * H)};
}

std::vector<std::int64_t> ImageExportOptions::effectiveIconSizes(ExportFormat format) const
{
    const std::vector<std::int64_t> offered = format.iconSizes();
    std::vector<std::int64_t> kept;
    for (std::int64_t size : offered)
        if (std::find(iconSizes.begin(), iconSizes.end(), size) != iconSizes.end()) kept.push_back(size);
    return kept.empty() ? offered : kept;
}

void to_json(core::Json& j, const ImageExportOptions& o)
{
    core::Json sizes = core::Json::array();
    for (std::int64_t size : o.iconSizes) sizes.push_back(size);
    j = core::Json{{"quality", core::json::number(o.quality)},
                   {"bitDepth", o.bitDepth},
                   {"sizeUnit", std::string(rawValue(o.sizeUnit))},
                   {"percent", core::json::number(o.percent)},
                   {"pixelWidth", o.pixelWidth},
                   {"pixelHeight", o.pixelHeight},
                   {"interpolation", std::string(interpolationNames[std::size_t(o.interpolation)])},
                   {"color", std::string(rawValue(o.color))},
                   {"includeMetadata", o.includeMetadata},
                   {"removeLocation", o.removeLocation},
                   {"matte", std::string(rawValue(o.matte))},
                   {"tiffCompression", std::string(rawValue(o.tiffCompression))},
                   {"preserveLayers", o.preserveLayers},
                   {"jp2Lossless", o.jp2Lossless},
                   {"pdfMarksMarginMM", core::json::number(o.pdfMarksMarginMM)},
                   {"pdfCropMarks", o.pdfCropMarks},
                   {"iconSizes", sizes}};
}

void from_json(const core::Json& j, ImageExportOptions& o)
{
    namespace json = core::json;
    if (!j.is_object()) throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "export options");
    ImageExportOptions r;
    if (auto* v = json::optional(j, "quality")) r.quality = json::toDouble(*v, "quality");
    if (auto* v = json::optional(j, "bitDepth")) r.bitDepth = json::toInt64(*v, "bitDepth");
    if (auto* v = json::optional(j, "sizeUnit")) r.sizeUnit = enumFromRaw<ExportSizeUnit>(*v, unitNames, "sizeUnit");
    if (auto* v = json::optional(j, "percent")) r.percent = json::toDouble(*v, "percent");
    if (auto* v = json::optional(j, "pixelWidth")) r.pixelWidth = json::toInt64(*v, "pixelWidth");
    if (auto* v = json::optional(j, "pixelHeight")) r.pixelHeight = json::toInt64(*v, "pixelHeight");
    if (auto* v = json::optional(j, "interpolation"))
        r.interpolation = enumFromRaw<core::Interpolation>(*v, interpolationNames, "interpolation");
    if (auto* v = json::optional(j, "color")) r.color = enumFromRaw<ExportColorHandling>(*v, colorNames, "color");
    if (auto* v = json::optional(j, "includeMetadata")) r.includeMetadata = json::toBool(*v, "includeMetadata");
    if (auto* v = json::optional(j, "removeLocation")) r.removeLocation = json::toBool(*v, "removeLocation");
    if (auto* v = json::optional(j, "matte")) r.matte = enumFromRaw<ExportMatte>(*v, matteNames, "matte");
    if (auto* v = json::optional(j, "tiffCompression"))
        r.tiffCompression = enumFromRaw<TIFFCompression>(*v, compressionNames, "tiffCompression");
    if (auto* v = json::optional(j, "preserveLayers")) r.preserveLayers = json::toBool(*v, "preserveLayers");
    if (auto* v = json::optional(j, "jp2Lossless")) r.jp2Lossless = json::toBool(*v, "jp2Lossless");
    if (auto* v = json::optional(j, "pdfMarksMarginMM")) r.pdfMarksMarginMM = json::toDouble(*v, "pdfMarksMarginMM");
    if (auto* v = json::optional(j, "pdfCropMarks")) r.pdfCropMarks = json::toBool(*v, "pdfCropMarks");
    if (auto* v = json::optional(j, "iconSizes")) {
        if (!v->is_array()) throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "iconSizes");
        for (const auto& size : *v) r.iconSizes.push_back(json::toInt64(size, "iconSizes"));
    }
    o = std::move(r);
}

ImageExportOptions decodeExportOptionsOrDefault(const core::Json& j)
{
    try {
        return j.get<ImageExportOptions>();
    } catch (const std::exception&) {
        return ImageExportOptions();
    }
}

// ------------------------------------------------------------------ errors

ExportError::ExportError(Kind kind, std::string text, std::int64_t first, std::int64_t second, std::string message)
    : core::Error(message), kind_(kind), text_(std::move(text)), first_(first), second_(second)
{
}

ExportError ExportError::encoderUnavailable(std::string formatTitle)
{
    std::string message = FileIOStrings::s("fileio.error.encoder", "This computer can’t write %@ files.", {formatTitle});
    return ExportError(Kind::encoderUnavailable, std::move(formatTitle), 0, 0, std::move(message));
}

ExportError ExportError::invalidSize(std::int64_t width, std::int64_t height)
{
    return ExportError(Kind::invalidSize, {}, width, height,
                       FileIOStrings::s("fileio.error.size",
                                        "The export size %1$lld × %2$lld px isn’t possible. Each side may be at most "
                                        "65,535 px and the image at most 400 megapixels.",
                                        {width, height}));
}

ExportError ExportError::writeFailed(std::string name)
{
    std::string message = FileIOStrings::s("fileio.error.write", "“%@” couldn’t be written.", {name});
    return ExportError(Kind::writeFailed, std::move(name), 0, 0, std::move(message));
}

ExportError ExportError::tooManyLayers(std::int64_t count, std::int64_t maximum)
{
    return ExportError(Kind::tooManyLayers, {}, count, maximum,
                       FileIOStrings::s("fileio.error.tooManyLayers",
                                        "This document has too many layers for a Photoshop file (%1$lld of at most "
                                        "%2$lld). Turn off “Preserve Layers” or merge layers.",
                                        {count, maximum}));
}

ExportError ExportError::noIconSize(std::string formatTitle)
{
    std::string message =
        FileIOStrings::s("fileio.error.noIconSize", "Choose at least one icon size for %@.", {formatTitle});
    return ExportError(Kind::noIconSize, std::move(formatTitle), 0, 0, std::move(message));
}

ExportError ExportError::noDocument()
{
    return ExportError(Kind::noDocument, {}, 0, 0,
                       FileIOStrings::s("fileio.error.noDocument", "There’s no open document to export."));
}

ExportError ExportError::noLayers()
{
    return ExportError(Kind::noLayers, {}, 0, 0,
                       FileIOStrings::s("fileio.error.noLayers",
                                        "There’s no layer to export. Check “Visible layers only”."));
}

ExportError ExportError::noLoRASources()
{
    return ExportError(Kind::noLoRASources, {}, 0, 0,
                       FileIOStrings::s("fileio.error.noLoRASources",
                                        "No images found. The document has no placeholder frames, or the folder "
                                        "contains no image files."));
}

} // namespace tavrin::fileio
