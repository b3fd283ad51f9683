#pragma once
// A 3D colour look-up table (a cube of grid points, each holding an output
// colour) and the Color Lookup adjustment, which stores one in encoded form
// and applies it through the colour-table path of the pointwise engine.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::effects {

class ColorLookupTable {
public:
    static constexpr std::int64_t smallestSize = 2;
    static constexpr std::int64_t largestSize = 65;

    /// None unless size is 2 … 65, there are exactly size³ × 3 samples (red
    /// fastest) and all are finite.
    static std::optional<ColorLookupTable> make(std::int64_t size, std::vector<float> samples);
    /// The same from size³ × 12 bytes of little-endian floats.
    static std::optional<ColorLookupTable> make(std::int64_t size, const std::string& encoded);

    std::int64_t size() const { return size_; }
    const std::vector<float>& samples() const { return samples_; }
    /// The samples as little-endian 32-bit floats, nothing else.
    std::string encoded() const;

    std::array<float, 3> sample(std::int64_t r, std::int64_t g, std::int64_t b) const;
    /// Trilinear interpolation; inputs clamped to 0 … 1 (non-finite as 0),
    /// outputs unclamped.
    std::array<float, 3> lookup(const std::array<float, 3>& rgb) const;
    /// The lattice that reproduces this table best: with a sample outside
    /// 0 … 1 the largest L ≤ 65 whose steps hold every grid point, else the
    /// table's own size.
    std::int64_t appLattice() const;
    bool fitsAppLattice() const;
    /// Largest deviation, in 1/255 steps, of sampling the table on `lattice`
    /// (its app lattice when none).
    double latticeDeviation(std::optional<std::int64_t> lattice = std::nullopt) const;

    /// Set by the 3DL reader: no usable depth line, the bit depth was guessed.
    bool depthWasInferred = false;
    /// Set by the 3DL reader: an uneven grid line was treated as even.
    bool gridWasAssumedUniform = false;

private:
    ColorLookupTable(std::int64_t size, std::vector<float> samples) : size_(size), samples_(std::move(samples)) {}
    bool allInUnitRange() const;

    std::int64_t size_ = 0;
    std::vector<float> samples_;
};

struct ColorLookupParameters {
    std::string tableName;
    std::int64_t size = 0;
    /// The encoded table; size below 2 means no table is loaded.
    std::string samples;

    bool operator==(const ColorLookupParameters&) const = default;
};
/// Keys "tableName", "size", "samples" (Base64), all required.
void to_json(core::Json& j, const ColorLookupParameters& v);
void from_json(const core::Json& j, ColorLookupParameters& v);

class ColorLookupAdjustment final : public PointwiseEffect<ColorLookupParameters> {
public:
    const core::AdjustmentDescriptor& descriptor() const override;
    bool isChannelSeparable() const override { return false; }
    /// The table's app lattice; 65 without a usable table.
    std::int64_t latticeSize(const Parameters& parameters) const override;
    /// The table's lookup; the identity without a usable table.
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
};

} // namespace tavrin::effects
