#pragma once
// Documents, folders and package surgery shared by the package tests.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/MemoryMeasurement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::core::testing {

/// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// A tile of the format whose values follow a pattern of `seed`; `noisy` makes
/// it hard to compress.
std::shared_ptr<const Tile> patternTile(TileFormat format, int seed, bool noisy = false);

/// A document with every stored part: pixel layers with tiles, a solid place
/// and a fill, a masked layer, a group with a child, a frame layer using an
/// embedded source, selection and last selection, guides (locked), a saved
/// selection sharing a tile with a mask, metadata and a holdpoint.
DocumentState richDocument();

/// A 512 × 256 document with one pixel layer named "Paint" holding two stored tiles.
DocumentState paintDocument();

/// Expects the two grids to hold the same places: equal solids, tiles of equal id and bytes.
void expectSameGrid(const TileGrid& expected, const TileGrid& actual);
/// Expects everything a package stores to be equal (holdpoints are not stored).
void expectSameDocument(const DocumentState& expected, const DocumentState& actual);

Json readJSONFile(const std::filesystem::path& path);
void writeJSONFile(const std::filesystem::path& path, const Json& value);
std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
/// Peak resident memory added by `work` (the kernel's high-water mark, reset first).
std::int64_t peakBytesOf(const std::function<void()>& work);

/// File names in the package's "segments" folder, sorted.
std::vector<std::string> segmentNames(const std::filesystem::path& package);

} // namespace tavrin::core::testing
