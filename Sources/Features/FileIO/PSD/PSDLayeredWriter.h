#pragma once
// The layered Photoshop writer's first half: the plan of layer records a
// document's tree becomes (file order, bottom-most first, with the extra
// records that close groups) and the bytes of each record with its extra data
// and tagged blocks. Plans hold no pixels, only rectangles and small fields.
//
// Thread safety: pure functions over constant tables; any thread.
#include "Core/Color/ColorSpace.h"
#include "Core/Model/Layers.h"
#include "Core/Support/Task.h"
#include "Core/Support/Geometry.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {
struct DocumentState;
class OffscreenRenderer;
} // namespace tavrin::core

namespace tavrin::fileio::PSDLayeredWriter {

/// The user mask of one record.
struct MaskPlan {
    PSDRect rect;                 ///< all zero when the mask holds no stored tiles
    std::uint8_t defaultColor = 0;
    std::uint8_t flags = 0;       ///< 0x02 disabled, 0x10 parameters follow
    std::optional<std::uint8_t> density;

    bool operator==(const MaskPlan&) const = default;
};

/// One layer record to be written.
struct Plan {
    std::optional<core::LayerID> id;  ///< absent only for the record that closes a group
    std::string name;
    std::string blendKey;
    std::uint8_t opacity = 255;
    std::optional<std::uint8_t> fillOpacity;
    std::uint8_t clipping = 0;
    std::uint8_t flags = 0x08;
    std::optional<std::int64_t> section;      ///< 1 open, 2 closed folder, 3 divider
    std::optional<std::string> sectionBlendKey;
    std::optional<std::uint32_t> protection;
    PSDRect rect;
    std::optional<MaskPlan> mask;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> adjustmentBlocks;

    /// A layer with a non-empty colour rectangle: only such records get rendered colour channels.
    bool hasPixels() const;
    bool operator==(const Plan&) const = default;
};

/// The bytes of one layer record and, per channel in `channelIDs` order, the
/// offset of its (zero) data length field, filled in once the data is written.
struct RecordBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> lengthOffsets;
};

/// The data of a channel without pixels: raw, no bytes.
const std::vector<std::uint8_t>& emptyChannel();
/// −1, 0, 1, 2 and −2 when the plan has a mask.
std::vector<std::int16_t> channelIDs(const Plan& plan);
/// The four-character key of a mode; the inverse of the import table.
const std::string& blendKey(core::LayerBlendMode mode);

/// Every record of the file, bottom-most first.
std::vector<Plan> plan(const core::DocumentState& state, bool psb);
RecordBytes recordBytes(const Plan& plan, bool psb);
/// One run-length channel: compression 1, the row byte counts (2 bytes each,
/// 4 in PSB), then the rows.
std::vector<std::uint8_t> channelBytes(const std::vector<std::int64_t>& rowLengths,
                                       const std::vector<std::uint8_t>& rowData, bool psb);
/// The 16 data bytes of image resource 1005 for a resolution in pixels per inch.
std::vector<std::uint8_t> resolutionResource(double dpi);
/// At most 255 bytes of the name in Mac OS Roman (no length byte, no padding).
std::string pascalName(const std::string& name);
/// The rectangle cut to 30,000 px (PSB 300,000 px) beyond each canvas edge; zero when nothing remains.
core::PixelRect clamped(const core::PixelRect& rect, core::PixelSize canvas, bool psb);
/// The rectangle of the layer's colour channels; zero without a colour grid or stored pixels.
PSDRect colorRect(const core::DocumentState& state, const core::LayerNode& node, bool psb);

// ---------------------------------------------------------------- the file

/// The most records one file may hold.
inline constexpr std::int64_t maximumRecords = 32'000;
/// Canvases wider or taller than this are written as large documents (PSB).
inline constexpr std::int64_t largestPSDSide = 30'000;

/// Whether a canvas is written as a large document (PSB, version 2).
bool isLargeDocument(core::PixelSize canvas);

/// Rows per rendered band for an area `width` wide and `height` high: a band
/// of 32-bit RGBA floats of at most 64 MiB in whole multiples of 256 rows,
/// 256 rows above 16,384 px, never more than the height (at least 1).
std::int64_t bandHeight(std::int64_t width, std::int64_t height);

/// A premultiplied colour component and its alpha as stored at `bits`:
/// colour divided by alpha (0 where alpha is 0), both clamped to 0 … 1,
/// scaled to 255 or 65,535 and rounded half away from zero; NaN counts as 0.
std::pair<std::uint32_t, std::uint32_t> storedSamples(float premultiplied, float alpha, int bits);

/// A fraction 0 … 1 and an optional localised message.
using Progress = std::function<void(double fraction, std::optional<std::string> message)>;

/// Whether a record's rows of `width` samples at `bits` may be packed: in a
/// PSD a row's byte count has 16 bits, so rows whose worst-case packed size
/// passes 65,535 bytes are stored raw instead.
bool packsRows(std::int64_t width, int bits, bool psb);

/// Writes `state` as a layered Photoshop file at `file` (created anew): PSD,
/// or PSB when a canvas side passes 30,000 px; `depth` 8 or 16. Every layer is
/// rendered band by band and its packed channels are held in unnamed files
/// beside `file`, so memory stays bounded by one band whatever the document.
/// Throws ExportError (`tooManyLayers` before the file exists, `writeFailed`),
/// the renderer's errors and the cancellation error; on failure the file it
/// began is removed again.
core::Task<void> write(core::DocumentState state, std::filesystem::path file, int depth, core::ColorSpace colorSpace,
                       const core::OffscreenRenderer& renderer, Progress progress = {});

} // namespace tavrin::fileio::PSDLayeredWriter
