#pragma once
// Turns the parsed layer records of a Photoshop document into an imported
// document: each record's channels decoded into tile-aligned images
// (PSDLayerImage.cpp), converted into a layer node with half-float colour and
// mask grids (PSDLayerBuilder.cpp), and the flat record list assembled into
// the group tree with the editor's blend modes (PSDLayerTree.cpp).
//
// Records are converted in parallel, at most half the processors at once and
// within a budget of estimated decode bytes, and every result is stored by
// record index, so the document does not depend on the order in which records
// finish.
//
// Thread safety: no state between calls; every function may run on any thread.
// `buildSync` blocks while it waits for its records: call it off the TBB pool.
#include "Features/FileIO/PSD/PSDAdjustmentOutcome.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include "Core/IO/ImportedDocument.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {
class ForeignAdjustmentCatalog;
class ColorProfile;
} // namespace tavrin::core

namespace tavrin::fileio::PSDLayerBuilder {

// ------------------------------------------------------------ image decoding

/// A decoded colour image whose top-left pixel lies on a tile boundary at or
/// above and left of the layer rectangle. Straight RGBA, rows from the top,
/// 8-bit samples in `pixels8` or 16-bit host-order samples in `pixels16`.
struct PlacedImage {
    std::int64_t width = 0, height = 0;
    int depth = 8;
    std::vector<std::uint8_t> pixels8;
    std::vector<std::uint16_t> pixels16;
    core::TileCoord origin{0, 0};
};

/// A decoded grey image (mask samples), placed like PlacedImage.
struct GrayImage {
    std::int64_t width = 0, height = 0;
    int depth = 8;
    std::vector<std::uint8_t> pixels8;
    std::vector<std::uint16_t> pixels16;
};

struct DecodedMask {
    /// Absent when the mask rectangle is empty or its channel holds no data.
    std::optional<GrayImage> image;
    core::TileCoord origin{0, 0};
    core::PixelRect coveredRect;
    /// The mask value outside its rectangle, 0 … 1.
    float fill = 0;
    bool disabled = false;
    std::optional<std::uint8_t> density;
    std::optional<double> feather;
};

struct Decoded {
    std::optional<PlacedImage> color;
    std::optional<DecodedMask> mask;
};

/// Decodes the record's colour channels (not for groups nor empty rectangles)
/// and its user mask. Throws PSDError.
Decoded decodePixels(const PSDLayerRecord& record, const PSDFile& file, std::span<const std::uint8_t> raw, bool isGroup);
/// Planes red, green, blue, transparency; an absent or short colour plane
/// leaves 0, an absent or short transparency plane makes the rectangle opaque.
PlacedImage colorImage(const std::vector<std::optional<std::vector<std::uint8_t>>>& planes, const PSDRect& rect, int depth);
struct GrayResult {
    GrayImage image;
    core::TileCoord origin{0, 0};
    core::PixelRect coveredRect;
};
/// The samples at their place, inverted when asked; a non-zero pad fills whole tiles around them.
GrayResult grayImage(const std::vector<std::uint8_t>& samples, const PSDRect& rect, int depth, bool invert, float pad);
/// Throws "layer area WxH" for a rectangle larger than 16 × the canvas and 64,000,000 pixels.
void checkArea(const PSDRect& rect, const PSDFile& file);
/// The rectangle's top-left corner rounded down to tile boundaries.
std::pair<std::int64_t, std::int64_t> alignedOrigin(const PSDRect& rect);

/// The half-float colour grid of a placed image in the document's profile (no conversion).
core::TileGrid colorGrid(const PlacedImage& image);
/// The half-float mask grid of a grey image placed at `origin` (fill zero).
core::TileGrid maskGrid(const GrayImage& image, core::TileCoord origin);

// ------------------------------------------------------------ tree and blend modes

/// One converted record.
struct Built {
    core::LayerNode node;
    core::LayerPixels pixels;
    std::vector<std::string> warnings;
};

/// Photoshop's blend keys and the editor's modes, in their fixed order.
const std::vector<std::pair<std::string, core::LayerBlendMode>>& blendModes();
/// The key itself when known, else its reverse when that is known, else unchanged.
std::string normalizedBlendKey(const std::string& key);
/// The mode of a record and, for a mode not taken over, the warning.
std::pair<core::LayerBlendMode, std::optional<std::string>> blendMode(const PSDLayerRecord& record, bool isGroup);
/// The group tree of the converted records; never fails.
core::ImportedDocument assemble(const std::vector<PSDLayerRecord>& records, std::vector<std::optional<Built>> built,
                                const core::CanvasInfo& canvas);

// ------------------------------------------------------------ building

/// When bound, the decode budget in bytes (0 or less: one record at a time).
const core::TaskLocal<std::optional<std::int64_t>>& budgetOverride();
/// When bound and no catalog is passed, the catalog of adjustment translators.
const core::TaskLocal<const core::ForeignAdjustmentCatalog*>& catalogOverride();

std::int64_t estimatedDecodeBytes(const PSDLayerRecord& record, int depth);
/// The sum of the estimates of all records, saturating at the largest 64-bit value.
std::int64_t totalEstimatedDecodeBytes(const PSDFile& file);
/// `budgetOverride` when bound, else physical memory ÷ 16, at most 4 GiB.
std::int64_t decodeBudgetBytes();
/// Half the processors, at least 1.
int concurrencyLimit(int activeProcessors);

/// The canvas of a parsed file: size, profile from its ICC data (sRGB unless
/// an RGB profile), resolution clamped to 1 … 1,000,000 (72 when absent).
core::CanvasInfo canvasOf(const PSDFile& file);

Built convert(const PSDLayerRecord& record, const PSDFile& file, std::span<const std::uint8_t> data,
              const core::ForeignAdjustmentCatalog& catalog);

/// The layered document. Blocks until every record is converted; throws the
/// first error of any record (CancellationError when the task was cancelled).
core::ImportedDocument buildSync(const PSDFile& file, std::span<const std::uint8_t> data,
                                 const core::ForeignAdjustmentCatalog* catalog = nullptr);

} // namespace tavrin::fileio::PSDLayerBuilder
