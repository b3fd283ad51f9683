#include "Core/IO/ImportErrors.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/SystemInfo.h"

#include <limits>

namespace tavrin::core {

ImportError::ImportError(Kind kind, std::string message, std::string fileName, std::int64_t width,
                         std::int64_t height)
    : Error(message), kind_(kind), fileName_(std::move(fileName)), width_(width), height_(height)
{
}

ImportError ImportError::unreadable(std::string fileName, std::string detail)
{
    std::string message = CoreStrings::s("error.import.unreadable", "\u201C%@\u201D could not be read.", {fileName});
    ImportError error(Kind::unreadable, std::move(message), std::move(fileName), 0, 0);
    error.detail_ = std::move(detail);
    return error;
}

ImportError ImportError::unsupportedFormat(std::string fileName, std::string detail)
{
    std::string message =
        CoreStrings::s("error.import.unsupported", "The format of \u201C%@\u201D is not supported.", {fileName});
    ImportError error(Kind::unsupportedFormat, std::move(message), std::move(fileName), 0, 0);
    error.detail_ = std::move(detail);
    return error;
}

ImportError ImportError::tooLarge(std::string fileName, std::int64_t width, std::int64_t height)
{
    const std::int64_t megapixels = ImportLimits::maxPixels() / 1'000'000;
    std::string message = CoreStrings::s(
        "error.import.tooLarge",
        "\u201C%1$@\u201D is too large to open (%2$lld \u00D7 %3$lld pixels). At most 300,000 pixels per side and "
        "%4$lld megapixels are possible on this computer.",
        {fileName, width, height, megapixels});
    return ImportError(Kind::tooLarge, std::move(message), std::move(fileName), width, height);
}

namespace ImportLimits {

const TaskLocal<std::optional<std::int64_t>>& pixelLimitOverride()
{
    static const TaskLocal<std::optional<std::int64_t>> value;
    return value;
}

std::int64_t maxPixels()
{
    if (const std::optional<std::int64_t> bound = pixelLimitOverride().get())
        return *bound;
    const std::uint64_t pixels = SystemInfo::physicalMemory() / 48;
    return pixels > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                            : std::int64_t(pixels);
}

void check(std::int64_t width, std::int64_t height, const std::string& name, std::optional<std::int64_t> maxPixels)
{
    const std::int64_t limit = maxPixels ? *maxPixels : ImportLimits::maxPixels();
    if (width < 1 || height < 1)
        throw ImportError::unreadable(name);
    std::int64_t count = 0;
    if (width > maxEdge || height > maxEdge || __builtin_mul_overflow(width, height, &count) || count > limit)
        throw ImportError::tooLarge(name, width, height);
}

} // namespace ImportLimits
} // namespace tavrin::core
