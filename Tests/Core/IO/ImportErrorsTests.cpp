#include "Core/IO/ImportErrors.h"

#include "Core/Support/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace tavrin::core;

TEST(ImportError, MessagesNameTheFileAndSize)
{
    EXPECT_EQ(ImportError::unreadable("a.png").message(), "\u201Ca.png\u201D could not be read.");
    EXPECT_EQ(ImportError::unsupportedFormat("b.xyz").message(), "The format of \u201Cb.xyz\u201D is not supported.");

    auto limit = ImportLimits::pixelLimitOverride().bind(5'999'999);
    const ImportError error = ImportError::tooLarge("big%@.png", 300001, 2);
    EXPECT_EQ(error.kind(), ImportError::Kind::tooLarge);
    EXPECT_EQ(error.width(), 300001);
    EXPECT_EQ(error.height(), 2);
    // The megapixel count is truncated, and a placeholder in the name is not read.
    EXPECT_EQ(error.message(), "\u201Cbig%@.png\u201D is too large to open (300001 \u00D7 2 pixels). At most 300,000 "
                               "pixels per side and 5 megapixels are possible on this computer.");
}

TEST(ImportLimits, MaxPixelsIsMemoryOver48UnlessOverridden)
{
    EXPECT_EQ(ImportLimits::maxPixels(), std::int64_t(SystemInfo::physicalMemory() / 48));
    {
        auto limit = ImportLimits::pixelLimitOverride().bind(1000);
        EXPECT_EQ(ImportLimits::maxPixels(), 1000);
    }
    EXPECT_EQ(ImportLimits::maxPixels(), std::int64_t(SystemInfo::physicalMemory() / 48));
}

TEST(ImportLimits, CheckRefusesEmptyAndOversizedImages)
{
    struct Case {
        std::int64_t width, height;
        std::optional<std::int64_t> maxPixels;
        std::optional<ImportError::Kind> expected;
    };
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    const Case cases[] = {
        {300000, 1, huge, std::nullopt},
        {300001, 1, huge, ImportError::Kind::tooLarge},
        {1, 300001, huge, ImportError::Kind::tooLarge},
        {0, 100, huge, ImportError::Kind::unreadable},
        {100, -1, huge, ImportError::Kind::unreadable},
        {40, 25, 1000, std::nullopt},
        {40, 26, 1000, ImportError::Kind::tooLarge},
        {300000, 300000, huge, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        try {
            ImportLimits::check(c.width, c.height, "x.png", c.maxPixels);
            EXPECT_FALSE(c.expected);
        } catch (const ImportError& e) {
            ASSERT_TRUE(c.expected);
            EXPECT_EQ(e.kind(), *c.expected);
            EXPECT_EQ(e.fileName(), "x.png");
        }
    }
}

TEST(ImportLimits, CheckUsesBoundOverrideByDefault)
{
    auto limit = ImportLimits::pixelLimitOverride().bind(1000);
    EXPECT_NO_THROW(ImportLimits::check(40, 25, "x"));
    EXPECT_THROW(ImportLimits::check(40, 26, "x"), ImportError);
}
