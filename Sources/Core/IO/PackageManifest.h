#pragma once
// The JSON records of a document package: the manifest ("manifest.json") with
// its grid, selection and source records, and the tile index ("index.json")
// that maps each stored tile to a byte range of a segment file.
//
// Coding follows the package's rules: keys sorted (nlohmann keeps objects in a
// sorted map), UUIDs in upper case, byte data in Base64, absent optionals left
// out together with their key, non-finite numbers refused with EncodingError.
// Decoding is strict about types and ignores unknown keys; it checks shapes
// only, the reader checks counts and ranges.
//
// Thread safety: plain values and free functions; any thread.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/Guides.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/JsonFwd.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core::json {
class Shape;
}

namespace tavrin::core::TavdocFormat {

/// Where one stored tile's blob lies.
struct IndexEntry {
    /// File name inside "segments".
    std::string segment;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    /// "lz4" or "raw".
    std::string codec;
    TileFormat format = TileFormat::rgba16Float;

    bool operator==(const IndexEntry&) const = default;
};

/// The tile index: a tile's upper-case UUID text → its entry.
using Index = std::map<std::string, IndexEntry>;

/// One place of a grid: a stored tile (by UUID) or a solid value.
struct GridEntry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::optional<QUuid> tile;
    /// Any count when decoded; the reader insists on four.
    std::optional<std::vector<float>> solid;
};

struct GridManifest {
    TileFormat format = TileFormat::rgba16Float;
    /// Any count when decoded; the reader insists on four.
    std::vector<float> fill;
    /// Sorted by row, then column, when written.
    std::vector<GridEntry> tiles;
};

struct PixelsManifest {
    std::optional<GridManifest> color;
    std::optional<GridManifest> mask;
};

struct SelectionManifest {
    GridManifest mask;
    PixelRect bounds;
};

struct SavedSelectionManifest {
    QUuid id;
    std::string name;
    GridManifest mask;
    PixelRect bounds;
};

struct SourceManifest {
    QUuid id;
    /// Name of its file inside "sources".
    std::string file;
    /// The display name the image had when it was added.
    std::string fileName;
    std::string utType;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t byteCount = 0;
};

struct Manifest {
    std::int64_t formatVersion = 0;
    std::string appVersion;
    CanvasInfo canvas;
    std::vector<LayerNode> layers;
    /// Keyed by the layer's UUID text as written.
    std::map<std::string, PixelsManifest> pixels;
    std::optional<SelectionManifest> selection;
    std::optional<SelectionManifest> lastSelection;
    std::optional<LayerID> activeLayerID;
    bool activeEditTargetIsMask = false;
    std::vector<LayerID> selectedLayerIDs;
    std::optional<std::map<std::string, OpaqueContent>> metadata;
    std::optional<std::vector<Guide>> guides;
    std::optional<bool> guidesLocked;
    std::optional<std::vector<SavedSelectionManifest>> savedSelections;
    std::optional<std::vector<SourceManifest>> sources;
};

void to_json(Json& j, const IndexEntry& v);
void from_json(const Json& j, IndexEntry& v);
void to_json(Json& j, const GridEntry& v);
void from_json(const Json& j, GridEntry& v);
void to_json(Json& j, const GridManifest& v);
void from_json(const Json& j, GridManifest& v);
void to_json(Json& j, const PixelsManifest& v);
void from_json(const Json& j, PixelsManifest& v);
void to_json(Json& j, const SelectionManifest& v);
void from_json(const Json& j, SelectionManifest& v);
void to_json(Json& j, const SavedSelectionManifest& v);
void from_json(const Json& j, SavedSelectionManifest& v);
void to_json(Json& j, const SourceManifest& v);
void from_json(const Json& j, SourceManifest& v);
void to_json(Json& j, const Manifest& v);
void from_json(const Json& j, Manifest& v);

/// Deepest nesting of objects and arrays that a manifest can need: a layer at
/// the deepest group level the layer decoder takes (each level is a node, its
/// kind, the group and its children) with a payload in its kind. Decoding the
/// texts refuses anything deeper as soon as the parse reaches it.
inline constexpr std::size_t maxManifestNesting = 4 * std::size_t(maxDecodedGroupDepth) + 6;

/// The members the manifest's and the index's records read, wherever they
/// are; decoding skips every other member unbuilt.
const json::Shape& manifestShape();
const json::Shape& indexShape();

/// The index as a JSON object; decoding refuses anything but an object of entries.
Json encodeIndex(const Index& index);
Index decodeIndex(const Json& j);
/// The index decoded from its text entry by entry, never holding the whole
/// text as a tree, members no entry reads skipped unbuilt; the same result
/// and errors as decoding the parsed text, except that nesting deeper than
/// maxManifestNesting is refused.
Index decodeIndex(std::string_view text);

/// The manifest decoded from its text with the grids' tile lists, the guides
/// and the selected layers decoded entry by entry, never held as a tree, and
/// members no record reads skipped unbuilt; otherwise the same result and
/// errors as decoding the parsed text, except that nesting deeper than
/// maxManifestNesting is refused and that only the guides a document keeps
/// are returned (finite and within DocumentLimits::maxCoordinate, the first
/// of each identifier, at most GuideLimits::maxGuides). `checkVersion` sees
/// the "formatVersion" value (null when absent) before any other part can
/// fail to decode, since a newer writer may have changed the rest; it throws
/// to refuse.
Manifest decodeManifest(std::string_view text, const std::function<void(const Json& formatVersion)>& checkVersion);

} // namespace tavrin::core::TavdocFormat
