#pragma once
// The native document package ("<name>.tavdoc"): a folder holding
// "manifest.json" (the document without its pixels), "index.json" (where each
// stored tile's bytes lie), "segments/" (files of tile blobs back to back,
// LZ4-compressed when that makes them smaller), "sources/" (embedded source
// images), "profile.icc" and "preview/composite.png".
//
// Writing never destroys the previous save before the new one is complete:
// the package is built in a hidden folder beside the destination and then
// exchanged with it in one step, so a crash or a kill leaves either the old or
// the new package whole. Segment files of the previous package whose bytes are
// still mostly in use are carried over by cloning, so a save after a small edit
// compresses only the changed tiles.
//
// Reading trusts nothing in the package: every count, name, coordinate and
// byte range is checked before use, and the memory the package asks for is
// bounded before anything is allocated. It returns a whole document or throws.
//
// Thread safety: `write` and `read` are synchronous, may run on any thread and
// for several documents at once; they spread tile compression and decoding
// over all cores, and a preview given as a render is made on a pool thread
// meanwhile. Everything else here is a pure function.
#include "Core/IO/PackageManifest.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QImage;

namespace tavrin::core::TavdocFormat {

inline constexpr std::int64_t formatVersion = 4;
inline constexpr std::string_view typeIdentifier = "local.tavrin.document";
/// First four bytes of every segment file.
inline constexpr char magic[4] = {'Q', 'V', 'E', 'G'};
/// The 32-bit version written after the magic (readers ignore it).
inline constexpr std::uint32_t segmentVersion = 1;
inline constexpr std::int64_t maxCanvasEdge = 300000;
inline constexpr double minDPI = 1;
inline constexpr double maxDPI = 1000000;
/// Largest embedded source file.
inline constexpr std::int64_t maxSourceBytes = 1073741824;
/// Largest stored payload of one layer effect; larger ones are dropped on reading.
inline constexpr std::int64_t maxEffectPayloadBytes = 1048576;
/// Deepest layer list (the top level is depth 0).
inline constexpr int maxLayerDepth = 255;
/// Tile coordinates stored in a grid lie within ± this.
inline constexpr std::int64_t maxTileCoordinate = 4688;

/// Why a package could not be opened. Its message is localized (table "Core").
class FormatError : public Error {
public:
    enum class Kind : std::uint8_t { newerVersion, corrupt, tooLarge };

    /// "This document was saved with a newer version of Tavrin (format %lld)."
    [[nodiscard]] static FormatError newerVersion(std::int64_t version);
    /// "The document is damaged (%@)." naming the damaged part.
    [[nodiscard]] static FormatError corrupt(std::string detail);
    /// "This document needs %lld MB of memory for its pixels, more than this
    /// computer has." for a package whose distinct stored tiles, decoded, would
    /// take `bytes`.
    [[nodiscard]] static FormatError tooLarge(std::int64_t bytes);

    Kind kind() const { return kind_; }
    /// The version of a `newerVersion` error; 0 otherwise.
    std::int64_t version() const { return version_; }
    /// The damaged part of a `corrupt` error; empty otherwise.
    const std::string& detail() const { return detail_; }

private:
    FormatError(Kind kind, std::string message, std::int64_t version, std::string detail);
    Kind kind_;
    std::int64_t version_ = 0;
    std::string detail_;
};

/// Not empty, no "/", not beginning with "." (so neither "." nor ".."): a name
/// that cannot point outside its folder.
bool isPlainFileName(std::string_view name);

/// Throws FormatError::corrupt for a canvas a package may not hold: "canvas"
/// for an edge outside 1 … 300000, "dpi" for a non-finite resolution,
/// "profile" for ICC data that is not an RGB space.
void validate(const CanvasInfo& canvas);

/// A grid's fill or a solid value made safe for its format: colour channels
/// lose NaN and are clamped to the half-float range, mask values and alpha
/// are clamped into 0 … 1 (NaN becomes 0).
Float4 sanitizedFill(const Float4& value, TileFormat format);

/// Saves `document` as a package at `to`, replacing whatever is there only
/// once the new package is complete. `preview` (optional) becomes
/// "preview/composite.png". `previous` (optional) is an earlier package of the
/// same document, only read: segment files of it that are at least half in
/// use are cloned instead of compressing their tiles again. It may be `to`
/// itself. Throws FileOps::FileError for a failed file-system step and
/// EncodingError for a value without a coded form (a non-finite number); the
/// destination is then left as it was.
void write(const DocumentState& document, const std::filesystem::path& to, const QImage* preview = nullptr,
           const std::optional<std::filesystem::path>& previous = std::nullopt);

/// Makes the preview of a package being written: a null image means none.
using PreviewRender = std::function<QImage()>;

/// `write` with the preview made while the tiles are compressed and written:
/// `renderPreview` is called once, normally on a pool thread (on the calling
/// thread when no pool thread has taken it by the time the preview is due),
/// and its image encoded there too. It must only read what it shares with the
/// caller; it may run until `write` returns, never longer. An error it throws
/// leaves the package without a preview. When the save fails first, the
/// render is cancelled (its parallel work stops with CancellationError).
void write(const DocumentState& document, const std::filesystem::path& to, PreviewRender renderPreview,
           const std::optional<std::filesystem::path>& previous = std::nullopt);

/// Opens the package at `from`. Throws FormatError: for a package that is
/// damaged or of a newer format, and `tooLarge` for one whose distinct stored
/// tiles would need more memory than the machine has (48 bytes per pixel that
/// ImportLimits allows). Index entries that name the same bytes are decoded
/// once and share one tile. Every file is opened relative to one handle on the
/// package folder, never through a symbolic link, and only when it is a
/// regular file; a package replaced by a save while it is read is read again,
/// so the result is always one version whole.
/// Registers the document's source identifiers as available once every check
/// has passed. The returned value has no holdpoints: packages do not store them.
DocumentState read(const std::filesystem::path& from);

} // namespace tavrin::core::TavdocFormat
