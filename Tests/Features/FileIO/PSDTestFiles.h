#pragma once
// Small Photoshop files made byte by byte for the reader tests: a header,
// resources, layer records with their channels, masks, names and tagged
// blocks, and a merged image. Only what the tests need; every length is
// computed, so a test changes one field and sees what the reader makes of it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::fileio::tests {

/// Big-endian bytes.
struct PSDBytes {
    std::vector<std::uint8_t> b;
    PSDBytes& u8(int v) { return b.push_back(std::uint8_t(v)), *this; }
    PSDBytes& u16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    PSDBytes& u32(std::uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    PSDBytes& u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)).u32(std::uint32_t(v)); }
    PSDBytes& len(bool wide, std::uint64_t v) { return wide ? u64(v) : u32(std::uint32_t(v)); }
    PSDBytes& raw(std::string_view s) { return b.insert(b.end(), s.begin(), s.end()), *this; }
    PSDBytes& bytes(const std::vector<std::uint8_t>& v) { return b.insert(b.end(), v.begin(), v.end()), *this; }
    std::size_t size() const { return b.size(); }
};

/// Channel data with the raw compression code: code 0 followed by the samples.
inline std::vector<std::uint8_t> rawChannel(const std::vector<std::uint8_t>& samples)
{
    std::vector<std::uint8_t> data{0, 0};
    data.insert(data.end(), samples.begin(), samples.end());
    return data;
}

/// A plane of `count` samples all equal to `value`, stored raw.
inline std::vector<std::uint8_t> flatChannel(std::size_t count, std::uint8_t value)
{
    return rawChannel(std::vector<std::uint8_t>(count, value));
}

/// RLE channel data of a plane of `rows` rows of `width` equal bytes each (PSD row counts).
inline std::vector<std::uint8_t> rleFlatChannel(int width, int rows, std::uint8_t value)
{
    PSDBytes body;
    std::vector<std::uint8_t> row;
    for (int left = width; left > 0; left -= 128) {
        const int n = std::min(left, 128);
        row.push_back(std::uint8_t(n == 1 ? 0 : 257 - n));
        if (n == 1) row.push_back(value);
        else row.push_back(value);
    }
    PSDBytes out;
    out.u16(1);
    for (int y = 0; y < rows; ++y) out.u16(int(row.size()));
    for (int y = 0; y < rows; ++y) out.bytes(row);
    return out.b;
}

struct PSDTestChannel {
    int id = 0;
    std::vector<std::uint8_t> data;  ///< compression code and compressed rows
};

struct PSDTestBlock {
    std::string key;
    std::vector<std::uint8_t> body;
};

struct PSDTestMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    int defaultColor = 0, flags = 0;
    std::optional<int> density;
    std::optional<double> feather;
};

struct PSDTestLayer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<PSDTestChannel> channels;
    std::string blendKey = "norm";
    int opacity = 255, clipping = 0, flags = 0;
    std::optional<PSDTestMask> mask;
    std::string name = "Layer";
    std::vector<PSDTestBlock> blocks;
};

inline PSDTestBlock sectionBlock(int type, std::optional<std::string> blendKey = std::nullopt)
{
    PSDBytes b;
    b.u32(std::uint32_t(type));
    if (blendKey) b.raw("8BIM").raw(*blendKey);
    return {"lsct", b.b};
}

inline PSDTestBlock unicodeNameBlock(const std::u16string& name)
{
    PSDBytes b;
    b.u32(std::uint32_t(name.size() + 1));
    for (char16_t c : name) b.u16(c);
    b.u16(0);
    return {"luni", b.b};
}

/// A whole file. Layers are written bottom first, as stored.
struct PSDTestFile {
    int version = 1;
    int channels = 3;
    std::uint32_t width = 4, height = 4;
    int depth = 8, colorMode = 3;
    std::vector<std::uint8_t> colorData;
    std::optional<std::pair<std::uint32_t, int>> resolution;  ///< 16.16 value and unit
    std::vector<std::uint8_t> icc;
    std::vector<PSDTestLayer> layers;
    bool negativeLayerCount = false;
    bool withLayerSection = true;
    /// Merged image: compression code and data; raw grey 128 planes when empty.
    std::vector<std::uint8_t> merged;

    std::vector<std::uint8_t> bytes() const
    {
        const bool psb = version == 2;
        PSDBytes f;
        f.raw("8BPS").u16(version).u32(0).u16(0).u16(channels).u32(height).u32(width).u16(depth).u16(colorMode);
        f.u32(std::uint32_t(colorData.size())).bytes(colorData);
        PSDBytes res;
        if (resolution) {
            res.raw("8BIM").u16(1005).u16(0).u32(16).u32(resolution->first).u16(resolution->second).u16(1);
            res.u32(resolution->first).u16(resolution->second).u16(1);
        }
        if (!icc.empty()) {
            res.raw("8BIM").u16(1039).u16(0).u32(std::uint32_t(icc.size())).bytes(icc);
            if (icc.size() % 2) res.u8(0);
        }
        f.u32(std::uint32_t(res.size())).bytes(res.b);
        if (withLayerSection) {
            PSDBytes info;
            info.u16(negativeLayerCount ? -int(layers.size()) : int(layers.size()));
            for (const PSDTestLayer& l : layers) {
                info.u32(std::uint32_t(l.top)).u32(std::uint32_t(l.left)).u32(std::uint32_t(l.bottom)).u32(std::uint32_t(l.right));
                info.u16(int(l.channels.size()));
                for (const PSDTestChannel& c : l.channels) info.u16(c.id).len(psb, c.data.size());
                info.raw("8BIM").raw(l.blendKey).u8(l.opacity).u8(l.clipping).u8(l.flags).u8(0);
                PSDBytes extra;
                if (l.mask) {
                    PSDBytes m;
                    m.u32(std::uint32_t(l.mask->top)).u32(std::uint32_t(l.mask->left)).u32(std::uint32_t(l.mask->bottom)).u32(std::uint32_t(l.mask->right));
                    m.u8(l.mask->defaultColor).u8(l.mask->flags);
                    if (l.mask->density || l.mask->feather) {
                        m.u8((l.mask->density ? 1 : 0) | (l.mask->feather ? 2 : 0));
                        if (l.mask->density) m.u8(*l.mask->density);
                        if (l.mask->feather) {
                            std::uint64_t bits;
                            std::memcpy(&bits, &*l.mask->feather, 8);
                            m.u64(bits);
                        }
                    }
                    while (m.size() < 20) m.u8(0);
                    extra.u32(std::uint32_t(m.size())).bytes(m.b);
                } else {
                    extra.u32(0);
                }
                extra.u32(0);
                extra.u8(int(l.name.size())).raw(l.name);
                for (std::size_t i = 0; i < 3 - l.name.size() % 4; ++i) extra.u8(0);
                for (const PSDTestBlock& block : l.blocks) extra.raw("8BIM").raw(block.key).u32(std::uint32_t(block.body.size())).bytes(block.body);
                info.u32(std::uint32_t(extra.size())).bytes(extra.b);
            }
            for (const PSDTestLayer& l : layers)
                for (const PSDTestChannel& c : l.channels) info.bytes(c.data);
            if (info.size() % 2) info.u8(0);
            PSDBytes section;
            section.len(psb, info.size()).bytes(info.b).u32(0);
            f.len(psb, section.size()).bytes(section.b);
        } else {
            f.len(psb, 0);
        }
        if (!merged.empty()) {
            f.bytes(merged);
        } else {
            const std::size_t sampleBytes = depth == 1 ? (width + 7) / 8 * height : std::size_t(width) * height * std::size_t(depth / 8);
            f.u16(0);
            for (int c = 0; c < channels; ++c) f.bytes(std::vector<std::uint8_t>(sampleBytes, 128));
        }
        return f.b;
    }
};

} // namespace tavrin::fileio::tests
