// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Features/FileIO/Export/ExportPipeline.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Imaging/Resampler.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"
#include "Features/FileIO/Export/PDFExport.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Metadata/PhotoMetadata.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavrin::fileio {

namespace {

constexpr std::int64_t maxExportSide = 65535;
constexpr std::int64_t maxExportPixels = 400000000;

void reportTo(const ExportProgress& progress, double fraction, std::optional<std::string> message = std::nullopt)
{
    if (progress) progress(fraction, std::move(message));
}

core::ColorSpace exportSpace(const core::DocumentState& state, ExportColorHandling color)
{
    switch (color) {
    case ExportColorHandling::sRGB: return core::ColorSpace::named(core::ColorSpace::Name::sRGB);
    case ExportColorHandling::displayP3: return core::ColorSpace::named(core::ColorSpace::Name::displayP3);
    case ExportColorHandling::document: break;
    }
    return state.canvas.profile.standardColorSpace();
}

QColorSpace qtSpace(const core::ColorSpace& space)
{
    const auto icc = space.iccData();
    if (!icc || icc->empty()) return {};
    return QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(icc->data()), qsizetype(icc->size())));
}

void defaultExportMemoryCheck(std::int64_t bytes)
{
    // Without a session's check an export may take at most half of the
    // machine's memory for its render.
    if (std::uint64_t(bytes) > core::SystemInfo::physicalMemory() / 2) throw core::EditError::outOfMemory();
}

// ------------------------------------------------------------ resampling

float resampleKernel(core::Interpolation interpolation, float t)
{
    t = std::fabs(t);
    switch (interpolation) {
    case core::Interpolation::nearest: return t < 0.5f ? 1.0f : 0.0f;
    case core::Interpolation::bilinear: return core::Resampler::bilinearKernel(t);
    case core::Interpolation::bicubic: return core::Resampler::bicubicKernel(t);
    case core::Interpolation::lanczos: {
        if (t >= 3.0f) return 0.0f;
        if (t < 1e-6f) return 1.0f;
        const float pt = float(M_PI) * t;
        return 3.0f * std::sin(pt) * std::sin(pt / 3.0f) / (pt * pt);
    }
    }
    return 0.0f;
}

float kernelRadius(core::Interpolation interpolation)
{
    switch (interpolation) {
    case core::Interpolation::nearest: return 0.5f;
    case core::Interpolation::bilinear: return 1.0f;
    case core::Interpolation::bicubic: return 2.0f;
    case core::Interpolation::lanczos: return 3.0f;
    }
    return 1.0f;
}

/// Taps of one output coordinate: the first source index and its weights,
/// with the edges clamped (the source extends by its edge pixels).
struct ResampleTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    int width = 0;
};

ResampleTaps resampleTaps(int sourceSize, int outputSize, core::Interpolation interpolation)
{
    ResampleTaps taps;
    const double scale = double(outputSize) / double(sourceSize);
    const double widen = (interpolation == core::Interpolation::nearest || scale >= 1) ? 1.0 : 1.0 / scale;
    const double radius = kernelRadius(interpolation) * widen;
    taps.width = int(std::ceil(radius * 2)) + 1;
    taps.first.resize(std::size_t(outputSize));
    taps.count.resize(std::size_t(outputSize));
    taps.weights.assign(std::size_t(outputSize) * std::size_t(taps.width), 0.0f);
    for (int o = 0; o < outputSize; ++o) {
        const double centre = (o + 0.5) / scale - 0.5;
        if (interpolation == core::Interpolation::nearest) {
            taps.first[std::size_t(o)] = std::clamp(int(std::floor(centre + 0.5)), 0, sourceSize - 1);
            taps.count[std::size_t(o)] = 1;
            taps.weights[std::size_t(o) * std::size_t(taps.width)] = 1.0f;
            continue;
        }
        const int lo = int(std::ceil(centre - radius));
        const int n = std::min(taps.width, int(std::floor(centre + radius)) - lo + 1);
        float sum = 0;
        float* w = &taps.weights[std::size_t(o) * std::size_t(taps.width)];
        for (int k = 0; k < n; ++k) {
            w[k] = resampleKernel(interpolation, float((lo + k - centre) / widen));
            sum += w[k];
        }
        if (sum != 0)
            for (int k = 0; k < n; ++k) w[k] /= sum;
        taps.first[std::size_t(o)] = lo;
        taps.count[std::size_t(o)] = n;
    }
    return taps;
}

// ------------------------------------------------------------ PNG bands

constexpr int pngBandRows = 256;
/// Bands rendered ahead of the encoder: one being encoded, one waiting.
constexpr std::size_t pngBandsAhead = 2;

/// Renders the visible document band by band on a thread of its own, at most
/// `pngBandsAhead` bands ahead of the encoder that takes them with `next`.
/// Thread safety: `next` from one thread; the lock guards the queue and the
/// flags that the two threads share.
class PNGBandProducer {
public:
    PNGBandProducer(const core::OffscreenRenderer& renderer, const core::DocumentState& state, core::PixelSize canvas,
                    core::ColorSpace space)
        : renderer_(renderer), state_(state), canvas_(canvas), space_(std::move(space))
    {
        thread_ = std::thread([this] { produce(); });
    }

    ~PNGBandProducer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    PNGBandProducer(const PNGBandProducer&) = delete;
    PNGBandProducer& operator=(const PNGBandProducer&) = delete;

    std::optional<ImageWriters::PNGBand> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (!queue_.empty()) {
            ImageWriters::PNGBand band = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            changed_.notify_all();
            return band;
        }
        if (error_) std::rethrow_exception(error_);
        return std::nullopt;
    }

private:
    void produce()
    {
        try {
            for (std::int64_t top = 0; top < canvas_.height; top += pngBandRows) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return stop_ || queue_.size() < pngBandsAhead; });
                    if (stop_) break;
                }
                const std::int64_t rows = std::min<std::int64_t>(pngBandRows, canvas_.height - top);
                QImage image = renderer_.compositeSynchronously(state_, core::CompositeSource::visible(),
                                                                core::PixelRect(0, top, canvas_.width, rows), 1,
                                                                space_, 8);
                if (image.isNull()) throw ExportError::writeFailed("render");
                if (image.format() != QImage::Format_RGBA8888_Premultiplied)
                    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
                const bool opaque = ImageWriters::isOpaque(image);
                {
                    std::lock_guard lock(mutex_);
                    queue_.push_back({int(top), std::move(image), opaque});
                }
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    const core::OffscreenRenderer& renderer_;
    const core::DocumentState& state_;
    core::PixelSize canvas_;
    core::ColorSpace space_;
    // Guards the queue and the three flags below, shared by the producing
    // thread and the encoder.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ImageWriters::PNGBand> queue_;
    bool stop_ = false, done_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace

// ------------------------------------------------------------ run

double ExportPipeline::renderScale(core::PixelSize canvas, core::PixelSize exportSize, int bytesPerPixel,
                                   const ExportMemoryCheck& memoryCheck)
{
    const ExportMemoryCheck& check = memoryCheck ? memoryCheck : ExportMemoryCheck(defaultExportMemoryCheck);
    const auto bytesAt = [&](std::int64_t w, std::int64_t h) { return w * h * bytesPerPixel; };
    // A resized export holds the resampled image next to the render.
    const std::int64_t exportBytes = exportSize == canvas ? 0 : bytesAt(exportSize.width, exportSize.height);
    try {
        check(bytesAt(canvas.width, canvas.height) + exportBytes);
        return 1.0;
    } catch (const core::EditError&) {
        if (exportSize.width >= canvas.width && exportSize.height >= canvas.height) throw;
    }
    // The reduced render is made from whole-resolution tiles one batch at a
    // time, so only its own pixels and the resampled result need memory.
    const double scale = std::min(1.0, std::max(double(exportSize.width) / double(canvas.width),
                                                double(exportSize.height) / double(canvas.height)));
    const std::int64_t w = core::OffscreenRenderer::outputSide(canvas.width, scale);
    const std::int64_t h = core::OffscreenRenderer::outputSide(canvas.height, scale);
    check(bytesAt(w, h) + exportBytes);
    return scale;
}

core::Task<void> ExportPipeline::run(core::DocumentState state, ExportFormat format, ImageExportOptions options,
                                     const core::OffscreenRenderer& renderer, std::filesystem::path url,
                                     ExportProgress progress, ExportMemoryCheck memoryCheck)
{
    if (format != ExportFormat::pdf && !ExportFormat::encoderTypes().count(std::string(format.utType())))
        throw ExportError::encoderUnavailable(format.title());
    const core::PixelSize canvas{std::max<std::int64_t>(state.canvas.size.width, 1),
                                 std::max<std::int64_t>(state.canvas.size.height, 1)};
    const core::PixelSize size = format.usesExportSize() ? options.resultSize(canvas) : canvas;
    if (size.width < 1 || size.height < 1 || size.width > maxExportSide || size.height > maxExportSide
        || size.width * size.height > maxExportPixels)
        throw ExportError::invalidSize(size.width, size.height);
    core::checkCancellation();
    reportTo(progress, 0.05, FileIOStrings::s("fileio.progress.render", "Compositing…"));

    const core::ColorSpace space = exportSpace(state, options.color);
    const auto depths = format.bitDepths();
    const int depth = std::find(depths.begin(), depths.end(), options.bitDepth) != depths.end() ? int(options.bitDepth) : 8;
    const bool resized = size != canvas;
    const int renderDepth = resized ? 16 : depth;
    // The full-size render of a huge canvas may not fit in memory; then it is
    // made at the smallest scale that still covers the export size.
    const double scale = renderScale(canvas, size, renderDepth == 16 ? 8 : 4, memoryCheck);
    if (format == ExportFormat::png && depth == 8 && !resized && scale == 1) {
        // The encoder compresses one band while the next is rendered beside it.
        const auto metadata = options.includeMetadata ? SourceMetadata::find(state) : std::nullopt;
        WriteProperties properties = destinationProperties(format, options, state.canvas.dpi, metadata);
        const auto icc = space.iccData().value_or(core::ColorProfile::Bytes{});
        properties.iccProfile.assign(icc.begin(), icc.end());
        auto body = [&] {
            bool started = false;
            writeAtomically(url, [&progress] { reportTo(progress, 0.95); }, [&](const std::filesystem::path& temporary) {
                PNGBandProducer producer(renderer, state, canvas, space);
                ImageWriters::writePNGBands(int(canvas.width), int(canvas.height), [&]() {
                    core::checkCancellation();
                    auto band = producer.next();
                    if (!started) {
                        started = true;
                        reportTo(progress, 0.6, FileIOStrings::s("fileio.progress.encode", "Encoding…"));
                    }
                    return band;
                }, properties, temporary);
                if (properties.metadata.size() > 1) PhotoMetadata::write(temporary, properties.metadata);
            });
        };
        co_await core::runOffMain(std::move(body));
        reportTo(progress, 1.0);
        co_return;
    }
    QImage image = co_await renderer.composite(state, core::CompositeSource::visible(), core::PixelRect(canvas), scale,
                                               space, renderDepth);
    if (image.isNull()) throw ExportError::writeFailed("render");
    const bool matches = image.width() == size.width && image.height() == size.height;
    if (!matches || renderDepth != depth) {
        core::checkCancellation();
        image = resample(image, size, options.interpolation, depth);
        image.setColorSpace(qtSpace(space));
    }
    if (format == ExportFormat::jpeg) {
        if (auto opaque = opaqueWithoutAlpha(image, space)) {
            image = std::move(*opaque);
        } else {
            const double v = options.matte == ExportMatte::white ? 1.0 : 0.0;
            image = drawOverMatte(image, v, v, v);
        }
    }
    core::checkCancellation();
    reportTo(progress, 0.6, FileIOStrings::s("fileio.progress.encode", "Encoding…"));

    const auto beforeCommit = [&progress] { reportTo(progress, 0.95); };
    const auto icc = space.iccData().value_or(core::ColorProfile::Bytes{});
    if (format == ExportFormat::icns || format == ExportFormat::ico) {
        std::vector<std::int64_t> sizes;
        const auto offered = format.iconSizes();
        for (std::int64_t s : options.effectiveIconSizes(format))
            if (std::find(offered.begin(), offered.end(), s) != offered.end()) sizes.push_back(s);
        if (sizes.empty()) throw ExportError::noIconSize(format.title());
        writeAtomically(url, beforeCommit, [&](const std::filesystem::path& temporary) {
            std::vector<QImage> icons;
            for (std::int64_t side : sizes) icons.push_back(IconExport::square(image, side));
            const double n = double(icons.size());
            const auto added = [&](std::size_t k) { reportTo(progress, 0.6 + 0.3 * double(k) / n); };
            if (format == ExportFormat::icns)
                ImageWriters::writeICNS(icons, temporary, added);
            else
                ImageWriters::writeICO(icons, temporary, added);
        });
    } else if (format == ExportFormat::pdf) {
        const double m = options.pdfMarksMarginMM;
        const double margin = std::isfinite(m) ? std::clamp(m, 0.0, 50.0) : 0.0;
        const bool marks = options.pdfCropMarks && margin >= 3;
        const std::vector<std::uint8_t> profile(icc.begin(), icc.end());
        writeAtomically(url, beforeCommit, [&](const std::filesystem::path& temporary) {
            PDFExport::write(image, profile, state.canvas.size, state.canvas.dpi, margin, marks, temporary);
        });
    } else {
        const auto metadata = options.includeMetadata ? SourceMetadata::find(state) : std::nullopt;
        WriteProperties properties = destinationProperties(format, options, state.canvas.dpi, metadata);
        properties.iccProfile.assign(icc.begin(), icc.end());
        write(image, format, depth == 16, properties, url, beforeCommit);
    }
    reportTo(progress, 1.0);
}

// ------------------------------------------------------------ writing

void ExportPipeline::write(const QImage& image, ExportFormat format, bool sixteen, const WriteProperties& properties,
                           const std::filesystem::path& url, const std::function<void()>& beforeCommit)
{
    writeAtomically(url, beforeCommit, [&](const std::filesystem::path& temporary) {
        const std::string type(format.utType());
        ImageWriters::write(image, type, sixteen, properties, temporary, format.title());
        // Only a photo's captured dictionaries make the file worth reopening;
        // the orientation alone is what the codec wrote already.
        if (properties.metadata.size() > 1 && PhotoMetadata::canWrite(type))
            PhotoMetadata::write(temporary, properties.metadata);
    });
}

void ExportPipeline::writeAtomically(const std::filesystem::path& url, const std::function<void()>& beforeCommit,
                                     const std::function<void(const std::filesystem::path& temporary)>& body)
{
    // A fresh folder next to the destination keeps the temporary file on the
    // destination's volume, so the final rename replaces it in one step.
    const std::filesystem::path parent = url.has_parent_path() ? url.parent_path() : std::filesystem::path(".");
    std::string pattern = (parent / ("." + url.filename().string() + ".export-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::filesystem::filesystem_error("no temporary folder", parent,
                                                std::error_code(errno, std::generic_category()));
    const std::filesystem::path folder(pattern);
    struct FolderRemover {
        std::filesystem::path folder;
        ~FolderRemover()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remover{folder};
    const std::filesystem::path temporary = folder / url.filename();
    body(temporary);
    if (beforeCommit) beforeCommit();
    core::checkCancellation();
    std::filesystem::rename(temporary, url);
}

WriteProperties ExportPipeline::destinationProperties(ExportFormat format, const ImageExportOptions& options, double dpi,
                                                      const std::optional<std::string>& metadata)
{
    WriteProperties properties;
    properties.metadata = SourceMetadata::exportProperties(metadata, options.removeLocation);
    properties.metadata["Orientation"] = std::int64_t(1);
    if (dpi > 0) properties.dpi = dpi;
    if (format.supportsQuality()) {
        if (format == ExportFormat::jp2 && options.jp2Lossless)
            properties.quality = 1.0;
        else
            properties.quality = std::isnan(options.quality) ? 0.0 : std::clamp(options.quality, 0.0, 1.0);
    }
    if (format == ExportFormat::tiff) properties.tiffCompression = options.tiffCompression == TIFFCompression::lzw ? 5 : 1;
    return properties;
}

// ------------------------------------------------------------ matte

std::optional<QImage> ExportPipeline::opaqueWithoutAlpha(const QImage& image, const core::ColorSpace& space)
{
    if (image.format() != QImage::Format_RGBA8888_Premultiplied) return std::nullopt;
    if (image.colorSpace() != qtSpace(space)) return std::nullopt;
    const int w = image.width(), h = image.height();
    // One pass over the alpha bytes; a row stops at its first translucent pixel.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = image.constScanLine(y);
        std::uint8_t all = 255;
        for (int x = 0; x < w; ++x) all &= row[std::size_t(x) * 4 + 3];
        if (all != 255) return std::nullopt;
    }
    // The same bytes read as RGBX: the alpha byte is skipped. The copy of
    // the image held by the cleanup keeps the pixels alive.
    auto* keeper = new QImage(image);
    QImage wrapped(keeper->constBits(), w, h, keeper->bytesPerLine(), QImage::Format_RGBX8888,
                   [](void* info) { delete static_cast<QImage*>(info); }, keeper);
    wrapped.setColorSpace(image.colorSpace());
    return wrapped;
}

QImage ExportPipeline::drawOverMatte(const QImage& image, double red, double green, double blue)
{
    QImage result(image.size(), QImage::Format_RGBX8888);
    if (result.isNull()) throw ExportError::writeFailed("matte");
    result.fill(QColor::fromRgbF(float(red), float(green), float(blue)));
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, image);
    painter.end();
    result.setColorSpace(image.colorSpace());
    return result;
}

QImage ExportPipeline::resample(const QImage& source, core::PixelSize size, core::Interpolation interpolation,
                                int bitsPerComponent)
{
    if (source.isNull() || size.width < 1 || size.height < 1) throw ExportError::writeFailed("resample");
    const QImage input = source.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    const int sw = input.width(), sh = input.height();
    const int ow = int(size.width), oh = int(size.height);
    const ResampleTaps across = resampleTaps(sw, ow, interpolation);
    const ResampleTaps down = resampleTaps(sh, oh, interpolation);
    // Horizontal pass into floats, then the vertical pass straight into the output.
    std::vector<float> middle(std::size_t(ow) * std::size_t(sh) * 4);
    tbb::parallel_for(0, sh, [&](int y) {
        const auto* in = reinterpret_cast<const float*>(input.constScanLine(y));
        float* out = &middle[std::size_t(y) * std::size_t(ow) * 4];
        for (int x = 0; x < ow; ++x) {
            const float* w = &across.weights[std::size_t(x) * std::size_t(across.width)];
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[std::size_t(x)]; ++k) {
                const int sx = std::clamp(across.first[std::size_t(x)] + k, 0, sw - 1);
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * in[std::size_t(sx) * 4 + std::size_t(c)];
            }
            for (int c = 0; c < 4; ++c) out[std::size_t(x) * 4 + std::size_t(c)] = acc[c];
        }
    });
    const bool sixteen = bitsPerComponent == 16;
    QImage result(ow, oh, sixteen ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull()) throw ExportError::writeFailed("resample");
    const float top = sixteen ? 65535.0f : 255.0f;
    tbb::parallel_for(0, oh, [&](int y) {
        const float* w = &down.weights[std::size_t(y) * std::size_t(down.width)];
        std::vector<float> acc(std::size_t(ow) * 4, 0.0f);
        for (int k = 0; k < down.count[std::size_t(y)]; ++k) {
            const int sy = std::clamp(down.first[std::size_t(y)] + k, 0, sh - 1);
            const float* row = &middle[std::size_t(sy) * std::size_t(ow) * 4];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * row[i];
        }
        std::uint8_t* line = result.scanLine(y);
        for (int x = 0; x < ow; ++x) {
            const float a = std::clamp(acc[std::size_t(x) * 4 + 3], 0.0f, 1.0f);
            for (int c = 0; c < 4; ++c) {
                // Colour never exceeds alpha in premultiplied form.
                const float v = std::clamp(acc[std::size_t(x) * 4 + std::size_t(c)], 0.0f, c == 3 ? 1.0f : a);
                const float q = std::round(v * top);
                if (sixteen)
                    reinterpret_cast<std::uint16_t*>(line)[std::size_t(x) * 4 + std::size_t(c)] = std::uint16_t(q);
                else
                    line[std::size_t(x) * 4 + std::size_t(c)] = std::uint8_t(q);
            }
        }
    });
    result.setColorSpace(source.colorSpace());
    return result;
}

// ------------------------------------------------------------ icons

QImage IconExport::square(const QImage& image, std::int64_t side)
{
    const auto fail = [side] { return ExportError::writeFailed("icon " + std::to_string(side)); };
    if (side <= 0 || side > maxExportSide) throw fail();
    if (image.width() < 1 || image.height() < 1) throw fail();
    const int px = static_cast<int>(side);
    QImage result(px, px, QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull()) throw fail();
    result.fill(Qt::transparent);
    const double s = double(side) / double(std::max(image.width(), image.height()));
    const double w = s * image.width(), h = s * image.height();
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF((double(side) - w) / 2, (double(side) - h) / 2, w, h), image);
    painter.end();
    result.setColorSpace(image.colorSpace());
    return result;
}

} // namespace tavrin::fileio
