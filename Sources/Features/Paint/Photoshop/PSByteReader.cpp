#include "Features/Paint/Photoshop/PSByteReader.h"

#include "Features/Paint/PaintStrings.h"

#include <algorithm>
#include <cstring>

namespace tavrin::paint {
namespace {

std::string psErrorMessage(PSReadError::Kind kind, std::int64_t number, const std::string& detail)
{
    switch (kind) {
    case PSReadError::Kind::truncated:
        return PaintStrings::s("paint.ps.error.truncated", "The file ends unexpectedly at byte %lld.", {number});
    case PSReadError::Kind::notSupported:
        return PaintStrings::s("paint.ps.error.notSupported", "Not a readable Photoshop preset file (%@).", {detail});
    case PSReadError::Kind::unsupportedVersion:
        return PaintStrings::s("paint.ps.error.version", "Version %lld is not supported.", {number});
    case PSReadError::Kind::implausible:
        return PaintStrings::s("paint.ps.error.implausible", "The file is damaged (%@).", {detail});
    }
    return {};
}

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

constexpr std::uint32_t replacementCharacter = 0xFFFD;

/// Decodes UTF-8, one U+FFFD per maximal bad subpart; calls `emit` per scalar.
template <typename Emit>
void decodeUtf8(std::span<const std::uint8_t> in, Emit&& emit)
{
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            emit(std::uint32_t(b));
            ++i;
            continue;
        }
        int need = 0;
        std::uint32_t c = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) { need = 1; c = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2; c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3; c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            emit(replacementCharacter);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= in.size() || in[j] < lo || in[j] > hi) { ok = false; break; }
            c = (c << 6) | (in[j] & 0x3F);
            lo = 0x80; hi = 0xBF;
        }
        emit(ok ? c : replacementCharacter);
        i = j;
    }
}

} // namespace

PSReadError::PSReadError(Kind kind, std::int64_t number, std::string detail)
    : core::Error(psErrorMessage(kind, number, detail)), kind_(kind), number_(number), detail_(std::move(detail))
{
}

std::string psRepairedUtf8(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    decodeUtf8(bytes, [&](std::uint32_t c) { appendUtf8(out, c); });
    return out;
}

std::string psResourceStripped(std::string text)
{
    if (text.starts_with("$$$/")) {
        const auto eq = text.find('=');
        if (eq != std::string::npos) return text.substr(eq + 1);
    }
    return text;
}

std::uint8_t PSByteReader::byte()
{
    if (offset_ >= count()) throw PSReadError::truncated(offset_);
    return data_[std::size_t(offset_++)];
}

std::uint16_t PSByteReader::uint16()
{
    const std::uint16_t hi = byte();
    return std::uint16_t(hi << 8 | byte());
}

std::uint32_t PSByteReader::uint32()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
}

std::uint64_t PSByteReader::uint64()
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return v;
}

std::span<const std::uint8_t> PSByteReader::bytes(std::int64_t n)
{
    if (n < 0) throw PSReadError::truncated(offset_);
    if (n > remaining()) throw PSReadError::truncated(offset_ + n);
    const auto out = data_.subspan(std::size_t(offset_), std::size_t(n));
    offset_ += n;
    return out;
}

std::string PSByteReader::ascii(std::int64_t n)
{
    return psRepairedUtf8(bytes(n));
}

std::string PSByteReader::fourCC()
{
    const auto raw = bytes(4);
    int characters = 0;
    std::string text;
    decodeUtf8(raw, [&](std::uint32_t c) {
        ++characters;
        appendUtf8(text, c);
    });
    if (characters == 4) return text;
    std::string latin;
    for (const std::uint8_t b : raw) appendUtf8(latin, b);
    return latin;
}

std::string PSByteReader::unicodeString()
{
    const std::int64_t n = uint32();
    const std::int64_t r = std::max<std::int64_t>(remaining(), 0);
    if (r / 2 + 1 < n) throw PSReadError::implausible("Unicode-Länge " + std::to_string(n));
    if (n == 0) return {};
    std::vector<std::uint16_t> units(static_cast<std::size_t>(n));
    for (auto& u : units) u = uint16();
    if (units.back() == 0) units.pop_back();
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

void PSByteReader::skip(std::int64_t n)
{
    if (n < 0) throw PSReadError::truncated(offset_);
    if (n > remaining()) throw PSReadError::truncated(offset_ + n);
    offset_ += n;
}

void PSByteReader::seek(std::int64_t position)
{
    if (position < 0 || position > count()) throw PSReadError::truncated(position);
    offset_ = position;
}

void PSByteReader::align(std::int64_t step)
{
    if (step < 2 || offset_ % step == 0) return;
    offset_ = std::min(offset_ + step - offset_ % step, count());
}

namespace PSPackBits {
namespace {

void checkPlaneSize(std::int64_t rowBytes, std::int64_t height)
{
    if (rowBytes < 1 || rowBytes > 16384 || height < 1 || height > 8192)
        throw PSReadError::implausible("Maße " + std::to_string(rowBytes) + " B × " + std::to_string(height));
}

/// Unpacks one PackBits row; bytes past the row or the packed data are dropped.
void unpackRow(const std::uint8_t* in, std::int64_t J, std::uint8_t* out, std::int64_t rowBytes)
{
    std::int64_t i = 0, o = 0;
    while (i < J && o < rowBytes) {
        const std::int64_t h = std::int8_t(in[i++]);
        if (h == -128) continue;
        if (h < 0) {
            if (i >= J) return;
            const std::int64_t n = std::min<std::int64_t>(1 - h, rowBytes - o);
            std::memset(out + o, in[i++], std::size_t(n));
            o += 1 - h;
        } else {
            const std::int64_t wanted = h + 1;
            const std::int64_t present = std::min(wanted, J - i);
            const std::int64_t n = std::min(present, rowBytes - o);
            std::memcpy(out + o, in + i, std::size_t(n));
            i += present;
            o += present;
            if (present < wanted) return;
        }
    }
}

} // namespace

std::vector<std::uint8_t> readRaw(PSByteReader& reader, std::int64_t rowBytes, std::int64_t height, std::int64_t end)
{
    checkPlaneSize(rowBytes, height);
    const std::int64_t total = rowBytes * height;
    if (reader.remaining() < total || end < reader.offset() + total)
        throw PSReadError::truncated(reader.offset() + total);
    const auto span = reader.bytes(total);
    return std::vector<std::uint8_t>(span.begin(), span.end());
}

Decoded decodeImage(PSByteReader& reader, std::int64_t rowBytes, std::int64_t height, std::int64_t end)
{
    checkPlaneSize(rowBytes, height);
    const std::int64_t limit = std::min(end, reader.count());
    // The row-length table is checked before the output is made, so a
    // table the file cannot hold allocates nothing.
    if (reader.remaining() < height * 2) {
        // Read unit by unit, the table would stop at the end of the data.
        reader.seek(reader.count());
        throw PSReadError::truncated(reader.count());
    }
    const auto table = reader.bytes(height * 2);
    Decoded result;
    result.pixels.assign(std::size_t(rowBytes * height), 0);
    const std::uint8_t* data = reader.data().data();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t J = std::int64_t(table[std::size_t(2 * y)]) << 8 | table[std::size_t(2 * y + 1)];
        if (J == 0) continue;
        if (limit - reader.offset() < J) {
            result.wasClipped = true;
            break;
        }
        unpackRow(data + reader.offset(), J, result.pixels.data() + y * rowBytes, rowBytes);
        reader.skip(J);
    }
    return result;
}

std::vector<std::uint8_t> narrow16(std::span<const std::uint8_t> plane, std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1) return {};
    std::vector<std::uint8_t> out(std::size_t(width * height), 0);
    const std::size_t size = plane.size();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::size_t in0 = std::size_t(y * width * 2);
        std::uint8_t* row = out.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::size_t index = in0 + std::size_t(2 * x);
            row[x] = index < size ? plane[index] : 0;
        }
    }
    return out;
}

} // namespace PSPackBits
} // namespace tavrin::paint
