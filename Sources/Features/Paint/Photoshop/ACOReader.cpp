#include "Features/Paint/Photoshop/ACOReader.h"

#include <algorithm>

namespace tavrin::paint::ACOReader {
namespace {

std::vector<PSSwatchColor> readSection(PSByteReader& reader)
{
    const std::int64_t version = reader.uint16();
    if (version != 1 && version != 2) throw PSReadError::unsupportedVersion(version);
    const std::int64_t count = reader.uint16();
    std::vector<PSSwatchColor> colors;
    colors.reserve(std::size_t(std::min<std::int64_t>(count, 4096)));
    for (std::int64_t i = 0; i < count; ++i) {
        if (reader.remaining() < 10) break;
        const std::int64_t code = reader.uint16();
        const double w = reader.uint16(), x = reader.uint16(), y = reader.uint16(), z = reader.uint16();
        PSSwatchColor swatch;
        if (version == 2) {
            if (reader.remaining() < 4) break;
            swatch.name = psResourceStripped(reader.unicodeString());
        }
        switch (code) {
        case 1:
            swatch.color = PSColor::hsb(w / 65535 * 360, x / 655.35, y / 655.35);
            swatch.space = Space::hsb;
            break;
        case 2:
        case 9:
            swatch.color = PSColor::cmyk((65535 - w) / 655.35, (65535 - x) / 655.35, (65535 - y) / 655.35,
                                         (65535 - z) / 655.35);
            swatch.space = code == 2 ? Space::cmyk : Space::wideCMYK;
            break;
        case 7:
            swatch.color = PSColor::lab(w / 100, double(std::int16_t(std::uint16_t(x))) / 100,
                                        double(std::int16_t(std::uint16_t(y))) / 100);
            swatch.space = Space::lab;
            break;
        case 8: {
            const float g = float(std::clamp(w / 100 / 100, 0.0, 1.0));
            swatch.color = {g, g, g, 1};
            swatch.space = Space::grayscale;
            break;
        }
        default:
            swatch.color = PSColor::rgb(w / 257, x / 257, y / 257);
            swatch.space = Space::rgb;
            break;
        }
        colors.push_back(std::move(swatch));
    }
    return colors;
}

} // namespace

std::optional<Space> space(std::int64_t code)
{
    switch (code) {
    case 0: case 1: case 2: case 7: case 8: case 9: return Space(code);
    default: return std::nullopt;
    }
}

std::vector<PSSwatchColor> read(std::span<const std::uint8_t> data)
{
    if (data.size() < 4) throw PSReadError::notSupported("Datei zu kurz");
    PSByteReader reader(data);
    std::vector<PSSwatchColor> first = readSection(reader);
    if (reader.remaining() > 3) {
        try {
            std::vector<PSSwatchColor> second = readSection(reader);
            if (!second.empty()) return second;
        } catch (const PSReadError&) {
            // A damaged second section leaves the first one's colours.
        }
    }
    if (!first.empty()) return first;
    throw PSReadError::implausible("keine Farben");
}

} // namespace tavrin::paint::ACOReader
