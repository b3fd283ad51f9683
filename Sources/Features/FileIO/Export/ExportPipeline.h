#pragma once
// The one road from a document snapshot to an exported image file: render
// the visible document in the export colour space, resample it to the export
// size, put a matte behind transparency where the format keeps none, and
// write the file so that the destination is only ever replaced by a complete
// file.
//
// Thread safety: `run` runs on the calling task off the main thread and calls
// `progress` on that thread. The other functions are synchronous, share
// nothing and may be called from any thread.
#include "Core/Color/ColorSpace.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"
#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/Export/ImageWriters.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tavrin::core {
class OffscreenRenderer;
}

namespace tavrin::fileio {

/// A fraction 0 … 1 and an optional localised message; called on the
/// export task's thread.
using ExportProgress = std::function<void(double fraction, std::optional<std::string> message)>;
/// Asks whether `bytes` more may be allocated; throws (EditError::outOfMemory)
/// when not.
using ExportMemoryCheck = std::function<void(std::int64_t bytes)>;

namespace ExportPipeline {

/// Renders `state` and writes it as `format` with `options` to `url`.
/// Throws ExportError, CancellationError or the renderer's error. `memoryCheck`
/// bounds the render (default: half of physical memory); `encoderTypes`
/// defaults to the machine's writable types.
core::Task<void> run(core::DocumentState state, ExportFormat format, ImageExportOptions options,
                     const core::OffscreenRenderer& renderer, std::filesystem::path url, ExportProgress progress = {},
                     ExportMemoryCheck memoryCheck = {});

/// The scale at which a canvas of `canvas` is rendered for an export of
/// `exportSize` at `bytesPerPixel`: 1 when `memoryCheck` allows the full
/// render (with the resampled image beside it when the sizes differ),
/// otherwise the smallest scale that still covers the export size,
/// when the check allows that. Throws the check's error when neither fits.
double renderScale(core::PixelSize canvas, core::PixelSize exportSize, int bytesPerPixel,
                   const ExportMemoryCheck& memoryCheck);

/// Writes `image` as a one-image file of `format`, atomically.
void write(const QImage& image, ExportFormat format, bool sixteen, const WriteProperties& properties,
           const std::filesystem::path& url, const std::function<void()>& beforeCommit = {});

/// Runs `body` on a temporary file in a fresh folder next to `url`, then
/// calls `beforeCommit`, checks for cancellation and moves the file into
/// place (replacing `url` in one rename). The folder is removed on every
/// path; on failure or cancellation `url` is left as it was.
void writeAtomically(const std::filesystem::path& url, const std::function<void()>& beforeCommit,
                     const std::function<void(const std::filesystem::path& temporary)>& body);

/// The resolution, quality and compression entries for a format, and the
/// captured `metadata` (a stored payload) made ready for export.
WriteProperties destinationProperties(ExportFormat format, const ImageExportOptions& options, double dpi,
                                      const std::optional<std::string>& metadata = std::nullopt);

/// The same pixels re-wrapped without alpha (no copy) when `image` is 8-bit
/// premultiplied RGBA in `space` and every pixel is opaque; none otherwise.
std::optional<QImage> opaqueWithoutAlpha(const QImage& image, const core::ColorSpace& space);
/// `image` drawn over `matte` (red, green, blue 0 … 1) into a new 8-bit bitmap without alpha.
QImage drawOverMatte(const QImage& image, double red, double green, double blue);

/// `image` resampled to `size` without colour management, as 8- or 16-bit
/// premultiplied RGBA. Throws ExportError::writeFailed("resample").
QImage resample(const QImage& image, core::PixelSize size, core::Interpolation interpolation, int bitsPerComponent);

} // namespace ExportPipeline

namespace IconExport {
/// `image` scaled to fit a transparent square of `side`, centred.
/// Throws ExportError::writeFailed("icon <side>").
QImage square(const QImage& image, std::int64_t side);
} // namespace IconExport

} // namespace tavrin::fileio
