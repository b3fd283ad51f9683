#include "Features/FileIO/Metadata/PropertyList.h"

#include "Features/FileIO/Support/Utf.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tavrin::fileio {

namespace {

constexpr char plistMagic[] = "bplist00";
constexpr std::size_t plistTrailerSize = 32;
// A file whose objects are shared many times over could expand to far more
// values than its bytes suggest; reading stops at these bounds.
constexpr std::uint64_t plistMaxVisits = 1u << 20;
constexpr std::uint64_t plistMaxPayloadBytes = 256u << 20;

// ------------------------------------------------------------ UTF helpers

/// UTF-16 code units of UTF-8 text; throws for text that is not UTF-8.
std::vector<std::uint16_t> plistUtf16(const std::string& text)
{
    std::vector<std::uint16_t> units;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    const auto bad = [] { return PropertyListError("text is not UTF-8"); };
    while (i < n) {
        std::uint32_t cp = s[i];
        int extra = 0;
        if (cp < 0x80) extra = 0;
        else if ((cp & 0xE0) == 0xC0) { cp &= 0x1F; extra = 1; }
        else if ((cp & 0xF0) == 0xE0) { cp &= 0x0F; extra = 2; }
        else if ((cp & 0xF8) == 0xF0) { cp &= 0x07; extra = 3; }
        else throw bad();
        if (extra > 0 && i + std::size_t(extra) >= n) throw bad();
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + std::size_t(k)] & 0xC0) != 0x80) throw bad();
            cp = (cp << 6) | (s[i + std::size_t(k)] & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throw bad();
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(std::uint16_t(0xD800 + (cp >> 10)));
            units.push_back(std::uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(std::uint16_t(cp));
        }
        i += std::size_t(extra) + 1;
    }
    return units;
}

// ------------------------------------------------------------ reading

class PlistReader {
public:
    PlistReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    PlistValue run()
    {
        if (size_ < 8 + plistTrailerSize || std::memcmp(data_, plistMagic, 8) != 0)
            throw PropertyListError("not a binary property list");
        const std::uint8_t* trailer = data_ + size_ - plistTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            throw PropertyListError("bad integer sizes in the trailer");
        const std::uint64_t tableRoom = size_ - plistTrailerSize;
        if (tableOffset_ < 8 || tableOffset_ > tableRoom) throw PropertyListError("offset table outside the data");
        if (count_ == 0 || count_ > (tableRoom - tableOffset_) / offsetSize_)
            throw PropertyListError("object count beyond the offset table");
        if (top >= count_) throw PropertyListError("top object beyond the object count");
        onPath_.assign(std::size_t(count_), false);
        return object(top, 0);
    }

private:
    static std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    /// Checks that `n` bytes from `at` lie in the object area.
    void need(std::uint64_t at, std::uint64_t n) const
    {
        if (at > tableOffset_ || n > tableOffset_ - at) throw PropertyListError("object runs past its data");
    }

    std::uint64_t offsetOf(std::uint64_t index) const
    {
        const std::uint64_t offset = bigEndian(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= tableOffset_) throw PropertyListError("object offset outside the data");
        return offset;
    }

    /// The length of a marker whose low nibble is `nibble`, reading an
    /// integer object after the marker at `at` when it is 15; advances `at`.
    std::uint64_t length(std::uint8_t nibble, std::uint64_t& at) const
    {
        if (nibble != 0x0F) return nibble;
        need(at, 1);
        const std::uint8_t marker = data_[at];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) throw PropertyListError("bad length");
        const std::size_t n = std::size_t(1) << (marker & 0x0F);
        need(at + 1, n);
        const std::uint64_t v = bigEndian(data_ + at + 1, n);
        at += 1 + n;
        return v;
    }

    std::uint64_t reference(std::uint64_t at) const
    {
        const std::uint64_t r = bigEndian(data_ + at, refSize_);
        if (r >= count_) throw PropertyListError("object reference beyond the object count");
        return r;
    }

    std::string text(std::uint8_t kind, std::uint64_t at, std::uint64_t count)
    {
        std::string out;
        if (kind == 0x50) {
            need(at, count);
            spend(count);
            for (std::uint64_t i = 0; i < count; ++i) Utf::appendUtf8(out, char32_t(data_[at + i]));
            return out;
        }
        if (count > tableOffset_ / 2) throw PropertyListError("object runs past its data");
        need(at, count * 2);
        spend(count * 2);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t u = std::uint32_t(bigEndian(data_ + at + 2 * i, 2));
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= count) throw PropertyListError("text is not valid UTF-16");
                const std::uint32_t low = std::uint32_t(bigEndian(data_ + at + 2 * (i + 1), 2));
                if (low < 0xDC00 || low > 0xDFFF) throw PropertyListError("text is not valid UTF-16");
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                throw PropertyListError("text is not valid UTF-16");
            }
            Utf::appendUtf8(out, char32_t(u));
        }
        return out;
    }

    void spend(std::uint64_t bytes)
    {
        payloadBytes_ += bytes;
        if (payloadBytes_ > plistMaxPayloadBytes) throw PropertyListError("property list expands too far");
    }

    PlistValue object(std::uint64_t index, int depth)
    {
        if (depth > BinaryPropertyList::maxDepth) throw PropertyListError("property list nested too deeply");
        if (++visits_ > plistMaxVisits) throw PropertyListError("property list expands too far");
        if (onPath_[std::size_t(index)]) throw PropertyListError("property list contains itself");
        std::uint64_t at = offsetOf(index);
        const std::uint8_t marker = data_[at++];
        const std::uint8_t kind = marker & 0xF0, nibble = marker & 0x0F;
        switch (kind) {
        case 0x00:
            if (marker == 0x08) return false;
            if (marker == 0x09) return true;
            throw PropertyListError("unsupported object");
        case 0x10: {
            if (nibble > 3) throw PropertyListError("integer wider than 64 bits");
            const std::size_t n = std::size_t(1) << nibble;
            need(at, n);
            const std::uint64_t v = bigEndian(data_ + at, n);
            return std::int64_t(v);
        }
        case 0x20:
        case 0x30: {
            if ((kind == 0x30 && nibble != 3) || (nibble != 2 && nibble != 3)) throw PropertyListError("bad real");
            const std::size_t n = std::size_t(1) << nibble;
            need(at, n);
            const std::uint64_t bits = bigEndian(data_ + at, n);
            double v;
            if (n == 4) {
                float f;
                const std::uint32_t b32 = std::uint32_t(bits);
                std::memcpy(&f, &b32, 4);
                v = f;
            } else {
                std::memcpy(&v, &bits, 8);
            }
            if (kind == 0x30) return PlistDate{v};
            return v;
        }
        case 0x40: {
            const std::uint64_t n = length(nibble, at);
            need(at, n);
            spend(n);
            return PlistData(data_ + at, data_ + at + n);
        }
        case 0x50:
        case 0x60: {
            const std::uint64_t n = length(nibble, at);
            return text(kind, at, n);
        }
        case 0xA0:
        case 0xD0: {
            const std::uint64_t n = length(nibble, at);
            const std::uint64_t refs = kind == 0xD0 ? 2 : 1;
            if (n > tableOffset_ / (refSize_ * refs)) throw PropertyListError("object runs past its data");
            need(at, n * refSize_ * refs);
            onPath_[std::size_t(index)] = true;
            PlistValue result;
            if (kind == 0xA0) {
                PlistArray array;
                array.reserve(std::size_t(n));
                for (std::uint64_t i = 0; i < n; ++i) array.push_back(object(reference(at + i * refSize_), depth + 1));
                result = std::move(array);
            } else {
                PlistDictionary dictionary;
                for (std::uint64_t i = 0; i < n; ++i) {
                    PlistValue key = object(reference(at + i * refSize_), depth + 1);
                    auto* name = key.get<std::string>();
                    if (!name) throw PropertyListError("dictionary key is not text");
                    dictionary[std::move(*name)] = object(reference(at + (n + i) * refSize_), depth + 1);
                }
                result = std::move(dictionary);
            }
            onPath_[std::size_t(index)] = false;
            return result;
        }
        default: throw PropertyListError("unsupported object");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t count_ = 0, tableOffset_ = 0;
    std::vector<bool> onPath_;
    std::uint64_t visits_ = 0, payloadBytes_ = 0;
};

// ------------------------------------------------------------ writing

class PlistWriter {
public:
    std::string run(const PlistValue& top)
    {
        // Objects are numbered depth first; a container's references are
        // known once its children have numbers.
        collect(top);
        const std::size_t n = nodes_.size();
        refSize_ = n < 0x100 ? 1 : n < 0x10000 ? 2 : 4;
        std::string out(plistMagic, 8);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(n);
        for (const Node& node : nodes_) {
            offsets.push_back(out.size());
            encode(out, node);
        }
        const std::uint64_t tableOffset = out.size();
        const std::size_t offsetSize = tableOffset < 0x100 ? 1 : tableOffset < 0x10000 ? 2 : tableOffset < 0x100000000ull ? 4 : 8;
        for (std::uint64_t o : offsets) putBigEndian(out, o, offsetSize);
        out.append(6, '\0');
        out += char(offsetSize);
        out += char(refSize_);
        putBigEndian(out, n, 8);
        putBigEndian(out, 0, 8);
        putBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    struct Node {
        const PlistValue* value = nullptr;
        const std::string* key = nullptr;
        std::vector<std::size_t> refs;
    };

    std::size_t collect(const PlistValue& value)
    {
        const std::size_t index = nodes_.size();
        nodes_.push_back({&value, nullptr, {}});
        std::vector<std::size_t> refs;
        if (auto* array = value.get<PlistArray>()) {
            for (const auto& item : *array) refs.push_back(collect(item));
        } else if (auto* dictionary = value.get<PlistDictionary>()) {
            std::vector<std::size_t> values;
            for (const auto& [key, item] : *dictionary) {
                refs.push_back(nodes_.size());
                nodes_.push_back({nullptr, &key, {}});
                values.push_back(collect(item));
            }
            refs.insert(refs.end(), values.begin(), values.end());
        }
        nodes_[index].refs = std::move(refs);
        return index;
    }

    static void putBigEndian(std::string& out, std::uint64_t v, std::size_t n)
    {
        for (std::size_t i = n; i-- > 0;) out += char((v >> (8 * i)) & 0xFF);
    }

    static void putInteger(std::string& out, std::int64_t v)
    {
        if (v < 0) {
            out += char(0x13);
            putBigEndian(out, std::uint64_t(v), 8);
        } else if (v < 0x100) {
            out += char(0x10);
            putBigEndian(out, std::uint64_t(v), 1);
        } else if (v < 0x10000) {
            out += char(0x11);
            putBigEndian(out, std::uint64_t(v), 2);
        } else if (v < 0x100000000ll) {
            out += char(0x12);
            putBigEndian(out, std::uint64_t(v), 4);
        } else {
            out += char(0x13);
            putBigEndian(out, std::uint64_t(v), 8);
        }
    }

    static void putMarker(std::string& out, std::uint8_t kind, std::uint64_t count)
    {
        if (count < 15) {
            out += char(kind | count);
        } else {
            out += char(kind | 0x0F);
            putInteger(out, std::int64_t(count));
        }
    }

    static void putReal(std::string& out, std::uint8_t marker, double v)
    {
        if (!std::isfinite(v)) throw PropertyListError("a real number is not finite");
        out += char(marker);
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putBigEndian(out, bits, 8);
    }

    static void putText(std::string& out, const std::string& text)
    {
        const auto units = plistUtf16(text);
        bool ascii = true;
        for (std::uint16_t u : units) ascii = ascii && u < 0x80;
        if (ascii) {
            putMarker(out, 0x50, text.size());
            out += text;
        } else {
            putMarker(out, 0x60, units.size());
            for (std::uint16_t u : units) putBigEndian(out, u, 2);
        }
    }

    void encode(std::string& out, const Node& node) const
    {
        if (node.key) return putText(out, *node.key);
        const auto& v = node.value->storage();
        if (auto* b = std::get_if<bool>(&v)) {
            out += char(*b ? 0x09 : 0x08);
        } else if (auto* i = std::get_if<std::int64_t>(&v)) {
            putInteger(out, *i);
        } else if (auto* r = std::get_if<double>(&v)) {
            putReal(out, 0x23, *r);
        } else if (auto* d = std::get_if<PlistDate>(&v)) {
            putReal(out, 0x33, d->seconds);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            putText(out, *s);
        } else if (auto* data = std::get_if<PlistData>(&v)) {
            putMarker(out, 0x40, data->size());
            out.append(reinterpret_cast<const char*>(data->data()), data->size());
        } else {
            const bool dictionary = std::holds_alternative<PlistDictionary>(v);
            putMarker(out, dictionary ? 0xD0 : 0xA0, dictionary ? node.refs.size() / 2 : node.refs.size());
            for (std::size_t r : node.refs) putBigEndian(out, r, refSize_);
        }
    }

    std::vector<Node> nodes_;
    std::size_t refSize_ = 1;
};

} // namespace

PlistValue BinaryPropertyList::read(const std::uint8_t* bytes, std::size_t size)
{
    return PlistReader(bytes, size).run();
}

PlistValue BinaryPropertyList::read(const std::string& bytes)
{
    return read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string BinaryPropertyList::write(const PlistValue& value)
{
    return PlistWriter().run(value);
}

} // namespace tavrin::fileio
