// The shape tools' shared options: restoring repairs what was stored, storing
// writes only changes, a reset notifies only what changed.
#include "Features/Text/Tools/ShapeToolOptions.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <QByteArray>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::text;
using Source = ShapeToolOptions::ColorSource;

namespace {

struct ShapeOptionsStore {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
};

} // namespace

TEST(ShapeToolOptions, WithoutARecordRestoreKeepsTheDefaults)
{
    ShapeOptionsStore s;
    ShapeToolOptions o;
    o.restore(s.settings);
    EXPECT_EQ(o.record(), (ShapeToolOptions::Stored{Source::foreground, Source::none, 3, 0, 4, true, Source::foreground}));
}

TEST(ShapeToolOptions, RestoreRepairsStoredValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        ShapeToolOptions::Stored stored;
        double strokeWidth, cornerRadius, lineWidth;
        Source lineColor;
    };
    const Case cases[] = {
        {"stroke 0, corner -4", {Source::background, Source::foreground, 0, -4, 2, false, Source::background}, 0.1, 0, 2,
         Source::background},
        {"upper limits", {Source::none, Source::background, 5000, 20000, 5000, true, Source::foreground}, 1000, 10000,
         1000, Source::foreground},
        {"not finite", {Source::foreground, Source::none, inf, nan, nan, true, std::nullopt}, 3, 0, 4, Source::foreground},
        {"line colour none", {Source::foreground, Source::none, 3, 0, 4, true, Source::none}, 3, 0, 4, Source::foreground},
    };
    for (const Case& c : cases) {
        ShapeOptionsStore s;
        // A value that cannot be encoded is still read back in this run.
        s.settings.set(ShapeToolOptions::storageKey(), ShapeToolOptions::StoredSlot{c.stored});
        ShapeToolOptions o;
        o.restore(s.settings);
        EXPECT_EQ(o.fill.peek(), c.stored.fill) << c.what;
        EXPECT_EQ(o.stroke.peek(), c.stored.stroke) << c.what;
        EXPECT_EQ(o.strokeWidth.peek(), c.strokeWidth) << c.what;
        EXPECT_EQ(o.cornerRadius.peek(), c.cornerRadius) << c.what;
        EXPECT_EQ(o.lineWidth.peek(), c.lineWidth) << c.what;
        EXPECT_EQ(o.antiAlias.peek(), c.stored.antiAlias) << c.what;
        EXPECT_EQ(o.lineColor.peek(), c.lineColor) << c.what;
    }
}

TEST(ShapeToolOptions, StoredFormRoundTripsAndBadDataReadsAsNone)
{
    ShapeOptionsStore s;
    // Written by hand, without "lineColor": the line colour restores as foreground.
    s.defaults->set("qv.text.shapeOptions",
                   QByteArray(R"({"antiAlias":false,"cornerRadius":6,"fill":"background","lineWidth":7,)"
                          R"("stroke":"foreground","strokeWidth":2})"));
    ShapeToolOptions o;
    o.lineColor.set(Source::background);
    o.restore(s.settings);
    EXPECT_EQ(o.record(),
              (ShapeToolOptions::Stored{Source::background, Source::foreground, 2, 6, 7, false, Source::foreground}));

    for (const char* bad : {R"({"fill":"purple","stroke":"none","strokeWidth":1,"cornerRadius":0,"lineWidth":1,"antiAlias":true})",
                            R"({"fill":"none","stroke":"none","strokeWidth":"wide","cornerRadius":0,"lineWidth":1,"antiAlias":true})",
                            R"({"fill":"none"})", "[1,2]"}) {
        ShapeOptionsStore t;
        t.defaults->set("qv.text.shapeOptions", QByteArray(bad));
        ShapeToolOptions fresh;
        fresh.restore(t.settings);
        EXPECT_EQ(fresh.record(), ShapeToolOptions().record()) << bad;
    }
}

TEST(ShapeToolOptions, StoringTwiceWritesOnceAndAlwaysWithALineColor)
{
    ShapeOptionsStore s;
    ShapeToolOptions o;
    o.strokeWidth.set(9);
    o.store(s.settings);
    const std::int64_t afterFirst = s.settings.revision();
    o.store(s.settings);
    EXPECT_EQ(s.settings.revision(), afterFirst);
    const QByteArray text = s.defaults->object("qv.text.shapeOptions").toByteArray();
    EXPECT_EQ(text.toStdString(), R"({"antiAlias":true,"cornerRadius":0,"fill":"foreground","lineColor":"foreground",)"
                     R"("lineWidth":4,"stroke":"none","strokeWidth":9})");
    o.lineWidth.set(5);
    o.store(s.settings);
    EXPECT_EQ(s.settings.revision(), afterFirst + 1);
}

TEST(ShapeToolOptions, ResetNotifiesOnlyWhatChangedAndLeavesTheStore)
{
    ShapeOptionsStore s;
    ShapeToolOptions o;
    o.strokeWidth.set(12);
    o.store(s.settings);
    int strokeWidthCalls = 0, otherCalls = 0;
    auto a = o.strokeWidth.observe([&] { ++strokeWidthCalls; });
    auto b = o.fill.observe([&] { ++otherCalls; });
    auto c = o.lineWidth.observe([&] { ++otherCalls; });
    auto d = o.antiAlias.observe([&] { ++otherCalls; });
    const std::int64_t revision = s.settings.revision();
    o.resetToDefaults();
    EXPECT_EQ(strokeWidthCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(o.strokeWidth.peek(), 3);
    EXPECT_EQ(s.settings.revision(), revision);
    EXPECT_EQ(s.settings.get(ShapeToolOptions::storageKey()).record->strokeWidth, 12);
}
