#pragma once
// The parsed form of a Photoshop document (PSD, version 1) or large document
// (PSB, version 2), the bounds-checked big-endian cursor every Photoshop
// reader of this library reads through, and the one error those readers throw.
//
// A reader borrows its bytes: it never owns or copies them, and every byte
// range recorded while reading (channel data, tagged-block bodies) is an
// absolute offset into the whole input, so the input must outlive the reader
// and the records that refer to it.
//
// Thread safety: a reader is used by one task at a time; readers over the same
// bytes may run on several tasks at once (none writes). Records are values.
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::fileio {

/// The one error of the Photoshop readers; its text is `description()`.
class PSDError : public std::runtime_error {
public:
    enum class Kind { truncated, invalidSignature, unsupportedVersion, invalid, unsupportedCompression };

    static PSDError truncated(std::string what) { return {Kind::truncated, std::move(what), 0}; }
    static PSDError invalidSignature(std::string what) { return {Kind::invalidSignature, std::move(what), 0}; }
    static PSDError unsupportedVersion(std::int64_t version) { return {Kind::unsupportedVersion, {}, version}; }
    static PSDError invalid(std::string what) { return {Kind::invalid, std::move(what), 0}; }
    static PSDError unsupportedCompression(std::int64_t code) { return {Kind::unsupportedCompression, {}, code}; }

    Kind kind() const { return kind_; }
    /// The label of `truncated`, `invalidSignature` and `invalid`.
    const std::string& text() const { return text_; }
    /// The number of `unsupportedVersion` and `unsupportedCompression`.
    std::int64_t number() const { return number_; }
    std::string description() const { return what(); }

    bool operator==(const PSDError& other) const
    {
        return kind_ == other.kind_ && text_ == other.text_ && number_ == other.number_;
    }

private:
    PSDError(Kind kind, std::string text, std::int64_t number);
    static std::string describe(Kind kind, const std::string& text, std::int64_t number);

    Kind kind_;
    std::string text_;
    std::int64_t number_;
};

/// A rectangle in canvas pixels as the file stores it (y grows downwards).
struct PSDRect {
    std::int64_t top = 0, left = 0, bottom = 0, right = 0;

    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
    auto operator<=>(const PSDRect&) const = default;
};

/// One channel of a layer record.
struct PSDChannel {
    /// 0, 1, 2 … colour channels; −1 transparency, −2 user mask, −3 real user mask.
    std::int64_t id = 0;
    /// Bytes of the channel's data, its 2-byte compression code included.
    std::int64_t length = 0;
    /// Absolute half-open range of the data in the input; empty until the channel image data was walked.
    std::pair<std::int64_t, std::int64_t> dataRange{0, 0};

    auto operator<=>(const PSDChannel&) const = default;
};

/// The layer mask data of one layer record.
struct PSDMask {
    PSDRect rect;
    std::uint8_t defaultColor = 0;
    /// Bit 0 position relative to the layer, 1 disabled, 2 invert when blending,
    /// 3 rendered from other data, 4 parameters follow.
    std::uint8_t flags = 0;
    std::optional<std::uint8_t> density;
    std::optional<double> feather;
    std::optional<PSDRect> realRect;
    std::optional<std::uint8_t> realDefaultColor;
    std::optional<std::uint8_t> realFlags;

    bool operator==(const PSDMask&) const = default;
};

/// The kind of a section divider.
enum class PSDSectionType : int { other = 0, openFolder = 1, closedFolder = 2, boundingDivider = 3 };
/// The section type of a raw value; none outside 0…3.
std::optional<PSDSectionType> psdSectionType(std::int64_t raw);

/// The colour mode of the header.
enum class PSDColorMode : int {
    bitmap = 0, grayscale = 1, indexed = 2, rgb = 3, cmyk = 4, multichannel = 7, duotone = 8, lab = 9
};
/// The colour mode of a raw value; none for 5, 6, negative values and values above 9.
std::optional<PSDColorMode> psdColorMode(std::int64_t raw);

using PSDByteRange = std::pair<std::int64_t, std::int64_t>;

/// One layer record of the layer info, in file order (the first is the bottom-most layer).
struct PSDLayerRecord {
    PSDRect rect;
    std::vector<PSDChannel> channels;  ///< at most 56
    std::string blendKey;  ///< as stored, e.g. "norm", "mul "
    std::uint8_t opacity = 255;
    std::uint8_t clipping = 0;  ///< non-zero: clipped to the layer below
    std::uint8_t flags = 0;  ///< bit 1: hidden
    std::optional<PSDMask> mask;
    std::string pascalName;
    std::optional<std::string> unicodeName;  ///< from "luni"
    PSDSectionType sectionType = PSDSectionType::other;
    std::optional<std::string> sectionBlendKey;
    std::optional<std::uint8_t> fillOpacity;  ///< from "iOpa"
    std::optional<std::uint32_t> protection;  ///< from "lspf"
    std::set<std::string> blockKeys;  ///< every tagged block of the extra data
    /// The body of each adjustment block by key; a later block of the same key wins.
    std::map<std::string, PSDByteRange> adjustmentBlocks;

    bool operator==(const PSDLayerRecord&) const = default;
};

/// A parsed Photoshop document.
struct PSDFile {
    int version = 1;  ///< 1 PSD, 2 PSB
    int channelCount = 0;
    std::int64_t width = 0, height = 0;
    int depth = 8;
    int colorMode = 3;  ///< raw; see `psdColorMode`
    std::optional<std::vector<std::uint8_t>> iccProfile;
    std::optional<double> resolution;  ///< pixels per inch, only when positive
    std::vector<PSDLayerRecord> layers;
    /// "layerInfo", "Lr16" or "Lr32"; none when no layer records were read.
    std::optional<std::string> layerSource;

    bool operator==(const PSDFile&) const = default;
};

/// The big-endian read cursor. Every read checks the bytes that remain before
/// it touches the buffer; a failed read leaves the cursor where it was, except
/// `u64`/`f64`, whose high half is consumed when only 4 to 7 bytes remain.
///
/// Each read takes a label naming what is read; it becomes the error's text.
/// A label is a text or a callable answering one, called only when the read fails.
class PSDReader {
public:
    PSDReader() = default;
    explicit PSDReader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.data() ? bytes : std::span<const std::uint8_t>{}), end_(std::int64_t(bytes_.size()))
    {
    }
    /// A reader over [lower, upper) of `bytes`, the upper end cut at the buffer's end.
    PSDReader(std::span<const std::uint8_t> bytes, std::int64_t lower, std::int64_t upper);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::int64_t offset() const { return offset_; }
    std::int64_t end() const { return end_; }
    std::int64_t remaining() const { return end_ - offset_; }

    template <class Label> std::uint8_t u8(Label&& what) { return std::uint8_t(number(1, what)); }
    template <class Label> std::uint16_t u16(Label&& what) { return std::uint16_t(number(2, what)); }
    template <class Label> std::int16_t i16(Label&& what) { return std::int16_t(std::uint16_t(number(2, what))); }
    template <class Label> std::uint32_t u32(Label&& what) { return std::uint32_t(number(4, what)); }
    template <class Label> std::int32_t i32(Label&& what) { return std::int32_t(std::uint32_t(number(4, what))); }
    /// Two 32-bit halves, each checked and consumed on its own.
    template <class Label> std::uint64_t u64(Label&& what)
    {
        const std::uint64_t high = number(4, what);
        return (high << 32) | number(4, what);
    }
    template <class Label> double f64(Label&& what) { return std::bit_cast<double>(u64(what)); }
    /// Four bytes as UTF-8, each invalid sequence replaced by U+FFFD.
    template <class Label> std::string fourCC(Label&& what)
    {
        need(4, what);
        std::string code = decodeFourCC(offset_);
        offset_ += 4;
        return code;
    }
    /// A 64-bit length when `wide` (PSB), else 32-bit; a wide value of 2^62 or more is `invalid`.
    template <class Label> std::int64_t length(bool wide, Label&& what)
    {
        if (!wide) return std::int64_t(u32(what));
        const std::uint64_t value = u64(what);
        if (value >= (std::uint64_t(1) << 62)) throw PSDError::invalid(labelText(what));
        return std::int64_t(value);
    }
    template <class Label> void skip(std::int64_t n, Label&& what)
    {
        need(n, what);
        offset_ += n;
    }
    /// A copy of the next n bytes.
    template <class Label> std::vector<std::uint8_t> take(std::int64_t n, Label&& what)
    {
        need(n, what);
        std::vector<std::uint8_t> copy(bytes_.begin() + offset_, bytes_.begin() + offset_ + n);
        offset_ += n;
        return copy;
    }
    /// A reader over the next n bytes; this one moves past them.
    template <class Label> PSDReader slice(std::int64_t n, Label&& what)
    {
        need(n, what);
        PSDReader sub(*this);
        sub.end_ = offset_ + n;
        offset_ += n;
        return sub;
    }
    /// Moves to an absolute position within [0, end].
    template <class Label> void seek(std::int64_t to, Label&& what)
    {
        if (to < 0 || to > end_) throw PSDError::truncated(labelText(what));
        offset_ = to;
    }
    /// The code at `at` (or here) without moving; none when fewer than 4 bytes lie before the end.
    std::optional<std::string> peekFourCC(std::optional<std::int64_t> at = std::nullopt) const;

    /// The label's text: itself, or what the callable answers.
    template <class Label> static std::string labelText(Label&& what)
    {
        if constexpr (std::is_invocable_v<Label&>)
            return std::string(what());
        else
            return std::string(what);
    }

private:
    template <class Label> void need(std::int64_t n, Label& what) const
    {
        if (n < 0 || n > remaining()) throw PSDError::truncated(labelText(what));
    }
    /// The next `width` bytes (1, 2 or 4) as one big-endian number.
    template <class Label> std::uint64_t number(int width, Label& what)
    {
        need(width, what);
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) value = (value << 8) | bytes_[std::size_t(offset_ + i)];
        offset_ += width;
        return value;
    }
    std::string decodeFourCC(std::int64_t at) const;

    std::span<const std::uint8_t> bytes_;
    std::int64_t offset_ = 0;
    std::int64_t end_ = 0;
};

} // namespace tavrin::fileio
