#pragma once
// One rendered image as a one-page PDF file that keeps the image's physical
// size (pixels ÷ resolution = inches, 72 points an inch), with an optional
// margin around it for print production: the image area is the trim box and
// crop marks may sit in the margin. Our own small writer, because the
// platform's PDF painter sets no trim box and drops the ICC colour space.
//
// Thread safety: pure function of its arguments; runs on the caller's thread.
#include "Core/Support/Geometry.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::fileio::PDFExport {

/// Writes `image` (with its ICC profile `icc`, empty for sRGB) over the trim
/// area of a canvas of `canvas` pixels at `dpi`. Throws ExportError:
/// invalidSize for a canvas without a positive page size, writeFailed with
/// the file name when the file cannot be written.
void write(const QImage& image, const std::vector<std::uint8_t>& icc, core::PixelSize canvas, double dpi,
           double marginMM, bool cropMarks, const std::filesystem::path& url);

/// The content stream operators of the eight crop marks around `trim`
/// (x, y, width, height in points, y up) in a margin of `margin` points.
std::string cropMarks(const core::RectF& trim, double margin);

} // namespace tavrin::fileio::PDFExport
