#include "Features/Effects/Adjustments/ColorLookupAdjustment.h"

#include "Core/Extensibility/AdjustmentLattice.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tavrin::effects {

namespace {

std::int64_t lookupSampleCount(std::int64_t size) { return size * size * size * 3; }

float lookupUnit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

} // namespace

std::optional<ColorLookupTable> ColorLookupTable::make(std::int64_t size, std::vector<float> samples)
{
    if (size < smallestSize || size > largestSize) return std::nullopt;
    if (std::int64_t(samples.size()) != lookupSampleCount(size)) return std::nullopt;
    for (float v : samples)
        if (!std::isfinite(v)) return std::nullopt;
    return ColorLookupTable(size, std::move(samples));
}

std::optional<ColorLookupTable> ColorLookupTable::make(std::int64_t size, const std::string& encoded)
{
    if (size < smallestSize || size > largestSize) return std::nullopt;
    if (std::int64_t(encoded.size()) != lookupSampleCount(size) * 4) return std::nullopt;
    std::vector<float> samples(encoded.size() / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(encoded.data()) + i * 4;
        const std::uint32_t bits =
            std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        samples[i] = std::bit_cast<float>(bits);
    }
    return make(size, std::move(samples));
}

std::string ColorLookupTable::encoded() const
{
    std::string bytes(samples_.size() * 4, '\0');
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(samples_[i]);
        for (int k = 0; k < 4; ++k) bytes[i * 4 + std::size_t(k)] = char((bits >> (8 * k)) & 0xFF);
    }
    return bytes;
}

std::array<float, 3> ColorLookupTable::sample(std::int64_t r, std::int64_t g, std::int64_t b) const
{
    const std::size_t at = std::size_t(3 * (r + size_ * (g + size_ * b)));
    return {samples_[at], samples_[at + 1], samples_[at + 2]};
}

std::array<float, 3> ColorLookupTable::lookup(const std::array<float, 3>& rgb) const
{
    const std::int64_t s = size_ - 1;
    std::array<std::int64_t, 3> lo{}, hi{};
    std::array<float, 3> f{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float p = lookupUnit(rgb[c]) * float(s);
        lo[c] = std::min(s, std::int64_t(p));
        hi[c] = std::min(s, lo[c] + 1);
        f[c] = p - float(lo[c]);
    }
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto at = [&](std::int64_t r, std::int64_t g, std::int64_t b) { return sample(r, g, b)[c]; };
        const auto alongRed = [&](std::int64_t g, std::int64_t b) {
            const float x0 = at(lo[0], g, b), x1 = at(hi[0], g, b);
            return x0 + (x1 - x0) * f[0];
        };
        const auto alongGreen = [&](std::int64_t b) {
            const float y0 = alongRed(lo[1], b), y1 = alongRed(hi[1], b);
            return y0 + (y1 - y0) * f[1];
        };
        const float z0 = alongGreen(lo[2]), z1 = alongGreen(hi[2]);
        out[c] = z0 + (z1 - z0) * f[2];
    }
    return out;
}

bool ColorLookupTable::allInUnitRange() const
{
    return std::all_of(samples_.begin(), samples_.end(), [](float v) { return v >= 0 && v <= 1; });
}

std::int64_t ColorLookupTable::appLattice() const
{
    if (allInUnitRange()) return core::AdjustmentLattice::bestFit(size_);
    // Values outside 0 … 1 cannot be interpolated back from a coarser cube, so
    // every grid point must land on a lattice point.
    for (std::int64_t l = largestSize; l >= size_; --l)
        if ((l - 1) % (size_ - 1) == 0) return l;
    return largestSize;
}

bool ColorLookupTable::fitsAppLattice() const
{
    const std::int64_t l = appLattice();
    return size_ >= 2 && l >= 2 && (l - 1) % (size_ - 1) == 0 && allInUnitRange();
}

double ColorLookupTable::latticeDeviation(std::optional<std::int64_t> lattice) const
{
    const std::int64_t l = lattice.value_or(appLattice());
    if (size_ > 1 && l > 1 && (l - 1) % (size_ - 1) == 0 && allInUnitRange()) return 0;
    if (l < smallestSize || l > largestSize) return 0;
    std::vector<float> held;
    held.reserve(std::size_t(lookupSampleCount(l)));
    const float step = float(l - 1);
    for (std::int64_t i = 0; i < l; ++i)
        for (std::int64_t j = 0; j < l; ++j)
            for (std::int64_t k = 0; k < l; ++k) {
                const auto v = lookup({float(k) / step, float(j) / step, float(i) / step});
                for (float x : v) held.push_back(std::clamp(x, 0.0f, 1.0f));
            }
    const auto onLattice = make(l, std::move(held));
    if (!onLattice) return 0;
    float largest = 0;
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::array<float, 3> probe{(float(x) + 0.5f) / 64, (float(y) + 0.5f) / 64,
                                                 (float(z) + 0.5f) / 64};
                const auto a = lookup(probe);
                const auto b = onLattice->lookup(probe);
                for (std::size_t c = 0; c < 3; ++c)
                    largest = std::max(largest, std::fabs(std::clamp(a[c], 0.0f, 1.0f) - b[c]));
            }
    return double(largest) * 255;
}

void to_json(core::Json& j, const ColorLookupParameters& v)
{
    j = core::Json{{"tableName", v.tableName}, {"size", v.size}, {"samples", core::base64Encoded(v.samples)}};
}

void from_json(const core::Json& j, ColorLookupParameters& v)
{
    using core::json::require;
    ColorLookupParameters read;
    read.tableName = core::json::string(j, "tableName");
    read.size = core::json::int64(j, "size");
    read.samples = core::base64Decoded(core::json::string(j, "samples"), "samples");
    v = read;
}

namespace {

std::optional<ColorLookupTable> storedLookupTable(const ColorLookupParameters& p)
{
    if (p.size < 2) return std::nullopt;
    return ColorLookupTable::make(p.size, p.samples);
}

} // namespace

const core::AdjustmentDescriptor& ColorLookupAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.colorLookup",
                                              EffectsStrings::r("effects.colorLookup", "Color Lookup"),
                                              "square.stack.3d.down.right", 18, "other"};
    return d;
}

std::int64_t ColorLookupAdjustment::latticeSize(const Parameters& parameters) const
{
    const auto table = storedLookupTable(parameters);
    return table ? table->appLattice() : core::AdjustmentLattice::standard;
}

ColorCube::Transfer ColorLookupAdjustment::transfer(const Parameters& parameters) const
{
    auto table = storedLookupTable(parameters);
    if (!table) return [](const ColorCube::RGB& in) { return in; };
    return [t = std::move(*table)](const ColorCube::RGB& in) { return t.lookup(in); };
}

} // namespace tavrin::effects
