#include "StrokeTestSupport.h"

#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

float coverageAt(const BrushStrokeSession& s, std::int64_t x, std::int64_t y)
{
    const TileCoord c = TileCoord::clamped(floorDiv(x, 256), floorDiv(y, 256));
    const auto it = s.liveOverlay().coverage.find(c);
    if (it == s.liveOverlay().coverage.end()) return 0;
    return (*it->second)[std::size_t((y - std::int64_t(c.y) * 256) * 256 + (x - std::int64_t(c.x) * 256))];
}

std::unique_ptr<BrushStrokeSession> makeStroke(const BrushStrokeStyle& style, const StrokeDoc& doc,
                                               std::optional<std::uint64_t> seed = 7,
                                               std::shared_ptr<StrokeHost> host = nullptr, bool records = false)
{
    return std::make_unique<BrushStrokeSession>(style, StrokeTarget::layerPixels(doc.layer), doc.state, host,
                                                AdjustmentResolver{}, LayerEffectResolver{}, seed, records);
}

} // namespace

TEST(StrokeSampling, SpacingWalkPlacesDabsFromTheLastDab)
{
    const StrokeDoc doc = strokeDoc();
    {
        auto s = makeStroke(roundStyle(20, 1, 0.25f), doc);
        s->add(at(0, 100));
        s->add(at(20, 100));
        EXPECT_EQ(s->testingDabCount(), 5);  // 0, 5, 10, 15, 20
        EXPECT_EQ(*s->bounds(), PixelRect(-11, 89, 42, 22));
    }
    {
        auto s = makeStroke(roundStyle(20, 1, 0.25f), doc);
        s->add(at(0, 100));
        s->add(at(3, 100));  // closer than one step: nothing
        EXPECT_EQ(s->testingDabCount(), 1);
        s->add(at(11, 100));  // measured from the first dab: 5 and 10
        EXPECT_EQ(s->testingDabCount(), 3);
    }
    {
        // Spacing 0 counts as 0.01 and a tiny tip still steps a whole pixel.
        auto s = makeStroke(roundStyle(1, 1, 0), doc);
        s->add(at(0, 100));
        s->add(at(10, 100));
        EXPECT_EQ(s->testingDabCount(), 11);
    }
}

TEST(StrokeSampling, PressureSmoothingAndCount)
{
    const StrokeDoc doc = strokeDoc();
    BrushStrokeStyle style = roundStyle(40);
    style.pressureOpacity = true;
    auto skipped = makeStroke(style, doc);
    skipped->add(at(100, 100, 0));
    EXPECT_EQ(skipped->testingDabCount(), 1);  // counted, though zero flow lays nothing
    EXPECT_EQ(skipped->testingTouchedTileCount(), 0u);

    style = roundStyle(40);
    style.smoothing = 1.0f;  // held at 0.95: 5 % of the way
    auto smooth = makeStroke(style, doc);
    smooth->add(at(0, 100));
    smooth->add(at(200, 100));
    EXPECT_EQ(smooth->testingDabCount(), 2);  // the smoothed point is at 10: one step of 10

    style = roundStyle(20, 1, 1);
    style.tip.dynamics = BrushDynamics(0, 0.1f, 0, false, 0, 0.25f, 0, false, 4, 0.5f, 0);
    auto counted = makeStroke(style, doc);
    std::int64_t last = 0;
    for (int i = 0; i < 30; ++i) {
        counted->add(at(20.0 * i, 100));
        const std::int64_t laid = counted->testingDabCount() - last;
        EXPECT_GE(laid, 2);
        EXPECT_LE(laid, 4);
        last = counted->testingDabCount();
    }
}

TEST(StrokeSampling, SameSeedSameDabsAndRoundingRules)
{
    const StrokeDoc doc = strokeDoc();
    BrushStrokeStyle style = roundStyle(30, 0.5f, 0.2f);
    style.tip.dynamics = BrushDynamics(0.7f, 0.2f, 0.5f, true, 0.6f, 0.3f, 1.5f, true, 3, 0.6f, 0.5f);
    auto a = makeStroke(style, doc, 99), b = makeStroke(style, doc, 99);
    BrushStrokeStyle noSizeJitter = style;
    for (auto* s : {a.get(), b.get()})
        for (int i = 0; i < 20; ++i) s->add(at(50 + 10 * i, 200 + 3 * i, 0.2f + 0.04f * float(i)));
    EXPECT_EQ(a->testingDabCount(), b->testingDabCount());
    EXPECT_EQ(a->liveOverlay().versions, b->liveOverlay().versions);
    for (const auto& [c, tile] : a->liveOverlay().coverage) EXPECT_EQ(*tile, *b->liveOverlay().coverage.at(c));

    // The minimum size does not matter while size jitter is off.
    BrushStrokeStyle plain = roundStyle(30);
    BrushStrokeStyle minOnly = plain;
    minOnly.tip.dynamics.minSizeFactor = 0.9f;
    auto p = makeStroke(plain, doc, 3), q = makeStroke(minOnly, doc, 3);
    for (auto* s : {p.get(), q.get()})
        for (int i = 0; i < 5; ++i) s->add(at(20 * i, 50));
    for (const auto& [c, tile] : p->liveOverlay().coverage) EXPECT_EQ(*tile, *q->liveOverlay().coverage.at(c));
}

TEST(StrokeSampling, CreationChecksTheTarget)
{
    struct Case {
        const char* name;
        std::function<void(DocumentState&, const LayerID&)> change;
        StrokeTarget::Kind kind;
        std::string message;
    };
    const auto edit = [](std::function<void(LayerNode&)> f) {
        return [f](DocumentState& s, const LayerID& id) { s.update(id, f); };
    };
    const std::vector<Case> cases = {
        {"locked", edit([](LayerNode& n) { n.locks = LayerLocks::pixels; }), StrokeTarget::Kind::layerPixels,
         "The layer is locked."},
        {"locked all and hidden", edit([](LayerNode& n) { n.locks = LayerLocks::all; n.isVisible = false; }),
         StrokeTarget::Kind::layerPixels, "The layer is locked."},
        {"hidden", edit([](LayerNode& n) { n.isVisible = false; }), StrokeTarget::Kind::layerPixels,
         "The target layer is hidden. Show it to change it."},
        {"text", edit([](LayerNode& n) { n.kind = LayerKind::content(OpaqueContent("text.layer", 1, "{}")); }),
         StrokeTarget::Kind::layerPixels, "This layer must be rasterized first."},
        {"group", edit([](LayerNode& n) { n.kind = LayerKind::group({}, true); }), StrokeTarget::Kind::layerPixels,
         "This action needs a pixel layer."},
        {"missing", [](DocumentState& s, const LayerID& id) { s.remove({id}); }, StrokeTarget::Kind::layerPixels,
         "The layer no longer exists."},
        {"no mask", [](DocumentState&, const LayerID&) {}, StrokeTarget::Kind::layerMask, "The layer has no mask."},
    };
    for (const Case& c : cases) {
        StrokeDoc doc = strokeDoc();
        c.change(doc.state, doc.layer);
        const StrokeTarget target = c.kind == StrokeTarget::Kind::layerMask ? StrokeTarget::layerMask(doc.layer)
                                                                             : StrokeTarget::layerPixels(doc.layer);
        try {
            BrushStrokeSession s(roundStyle(10), target, doc.state, {}, {}, {}, 1, false);
            ADD_FAILURE() << c.name;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
    }
    StrokeDoc locked = strokeDoc();
    locked.state.update(locked.layer, [](LayerNode& n) { n.locks = LayerLocks::all; n.isVisible = false; });
    EXPECT_NO_THROW(BrushStrokeSession(roundStyle(10), StrokeTarget::selection(), locked.state, {}, {}, {}, 1, false));
}

TEST(DabRasterization, RoundDabProfiles)
{
    const StrokeDoc doc = strokeDoc();
    {
        auto s = makeStroke(roundStyle(1, 1), doc);
        BrushStrokeStyle half = roundStyle(1, 1);
        half.flow = 0.5f;
        auto h = makeStroke(half, doc);
        h->add(at(10.5, 10.5));
        EXPECT_EQ(coverageAt(*h, 10, 10), 0.5f);
        for (auto [x, y] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}}) EXPECT_EQ(coverageAt(*h, x, y), 0.0f);
    }
    {
        BrushStrokeStyle pencil = roundStyle(10);
        pencil.hardEdgePencil = true;
        pencil.flow = 0.7f;
        auto s = makeStroke(pencil, doc);
        s->add(at(50, 50));
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x) {
                const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
                EXPECT_EQ(coverageAt(*s, x, y), d <= 5 ? 0.7f : 0.0f) << x << "," << y;
            }
    }
    {
        BrushStrokeStyle half = roundStyle(40, 1, 0.01f);
        half.flow = 0.5f;
        auto s = makeStroke(half, doc);
        s->add(at(100.5, 100.5));
        s->add(at(100.5, 100.5));  // no step: nothing more
        EXPECT_EQ(coverageAt(*s, 100, 100), 0.5f);
        BrushStrokeStyle pencil = half;
        pencil.hardEdgePencil = true;
        auto p = makeStroke(pencil, doc);
        p->add(at(100.5, 100.5));
        p->add(at(101.5, 100.5));
        p->add(at(102.5, 100.5));
        EXPECT_EQ(coverageAt(*p, 101, 100), 0.875f);  // three dabs of 0.5
    }
    {
        auto s = makeStroke(roundStyle(40, 0.5f), doc);
        s->add(at(200, 200));
        EXPECT_EQ(coverageAt(*s, 205, 200), 1.0f);  // inside the hard core of 10
        const float mid = coverageAt(*s, 214, 200);
        EXPECT_GT(mid, 0.0f);
        EXPECT_LT(mid, 1.0f);
        EXPECT_EQ(coverageAt(*s, 221, 200), 0.0f);
    }
    for (const auto& [angle, wide, tall] : {std::tuple{0.0f, 9, 4}, {90.0f, 4, 9}}) {
        BrushStrokeStyle flat = roundStyle(20, 1);
        flat.tip.roundness = 0.5f;
        flat.tip.angle = angle;
        flat.hardEdgePencil = true;
        auto s = makeStroke(flat, doc);
        s->add(at(300, 300));
        EXPECT_GT(coverageAt(*s, 300 + wide, 300), 0.0f) << angle;
        EXPECT_EQ(coverageAt(*s, 300 + wide + 2, 300), 0.0f) << angle;
        EXPECT_GT(coverageAt(*s, 300, 300 + tall), 0.0f) << angle;
        EXPECT_EQ(coverageAt(*s, 300, 300 + tall + 2), 0.0f) << angle;
    }
}

TEST(DabRasterization, RoundDabsFollowThePixelRuleToTheBit)
{
    // One dab each, on no coverage, so every pixel must hold exactly its
    // strength times the flow: across tile borders, at negative coordinates,
    // turned and squashed, tiny and long.
    const struct {
        float diameter, hardness, roundness, angle, flow;
        bool pencil;
        double x, y;
    } dabs[] = {
        {50, 0, 1, 0, 1, false, 1000, 2048.3},      {36, 0.4f, 0.45f, 33, 0.6f, false, 255.7, 130.2},
        {7, 1, 1, 0, 0.8f, false, -3.2, 5.9},       {12, 1, 0.3f, 120, 0.5f, true, 511.5, 511.5},
        {301, 0.2f, 0.05f, 17, 0.9f, false, 300.1, 260.4}, {1.3f, 0, 1, 0, 1, false, 10.25, 10.75},
        {20, 0, 0.5f, 0, 1, false, 128.5, 128},    {64, 0.7f, 1, 270, 0.35f, false, -200.6, 767.5},
        // Needle tips, nearly along a row, across it and askew.
        {1200, 0, 0.01f, 0.6f, 1, false, 900.3, 700.7}, {1200, 0.5f, 0.01f, 89.7f, 0.8f, false, 1000.5, 600.2},
        {900, 0.2f, 0.02f, 45, 1, false, 500.9, 500.1},
    };
    const StrokeDoc doc = strokeDoc({2048, 2048});
    for (const auto& d : dabs) {
        BrushStrokeStyle style = roundStyle(d.diameter, d.hardness);
        style.tip.roundness = d.roundness;
        style.tip.angle = d.angle;
        style.flow = d.flow;
        style.hardEdgePencil = d.pencil;
        auto s = makeStroke(style, doc);
        s->add(at(d.x, d.y));

        const float cx = float(d.x), cy = float(d.y), R = d.diameter / 2, H = d.hardness;
        const float theta = d.angle * 3.1415925f / 180, cosA = std::cos(theta), sinA = std::sin(theta);
        const float rr = 1 / std::max(d.roundness, 0.01f);
        const bool rim = !d.pencil && (R * (1 - H) < 1 || H >= 0.999f);
        std::int64_t wrong = 0;
        for (auto y = std::int64_t(std::floor(d.y - R)) - 4; y <= std::int64_t(d.y + R) + 4; ++y)
            for (auto x = std::int64_t(std::floor(d.x - R)) - 4; x <= std::int64_t(d.x + R) + 4; ++x) {
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                const float u = cosA * dx + sinA * dy, v = (cosA * dy - sinA * dx) * rr;
                const float rho = std::sqrt(u * u + v * v);
                float a;
                if (d.pencil) {
                    a = rho <= (R <= 0.5f ? 0.5f : R) ? 1.0f : 0.0f;
                } else if (rim) {
                    a = std::min(std::max(R - rho + 0.5f, 0.0f), 1.0f);
                } else {
                    const float t = std::min(std::max((rho - R * H) * (1 / (R - R * H)), 0.0f), 1.0f);
                    a = 1 - t * t * (3 - (t + t));
                }
                const float expected = a * d.flow;
                if (coverageAt(*s, x, y) != expected && wrong++ == 0)
                    ADD_FAILURE() << "dab " << d.diameter << " at " << d.x << "," << d.y << ": pixel " << x << ","
                                  << y << " has " << coverageAt(*s, x, y) << ", not " << expected;
            }
        EXPECT_EQ(wrong, 0) << "dab " << d.diameter << " at " << d.x << "," << d.y;
    }
}

TEST(DabRasterization, RecycledCoverageTilesStartEmpty)
{
    // Coverage tiles are reused by later strokes: whatever an earlier stroke
    // wrote, before or after a snapshot shared its tiles, and whether it ended
    // by merging or by being dropped, a new stroke's tiles hold only its own dabs.
    const StrokeDoc doc = strokeDoc({1024, 1024});
    for (const bool snapshot : {false, true}) {
        {
            auto first = makeStroke(roundStyle(90, 0.3f, 0.1f), doc);
            first->add(at(20, 30));
            first->add(at(500, 240));
            std::shared_ptr<const StrokeOverlay> shown;
            if (snapshot) shown = first->overlay();
            first->add(at(40, 470));
            BrushStrokeStyle bitmap = roundStyle(60);
            bitmap.tip.mask = BrushTipMask::make("", 2, 2, std::vector<std::uint8_t>(4, 255));
            auto second = makeStroke(bitmap, doc);
            second->add(at(100, 500));
            second->add(at(300, 20));
            const auto merged = first->mergeJob(doc.state, nullptr).run();
        }
        std::vector<std::unique_ptr<BrushStrokeSession>> later;
        for (int i = 0; i < 6; ++i) {
            later.push_back(makeStroke(roundStyle(4, 1), doc));
            later.back()->add(at(128 + 256 * (i % 2), 128 + 256 * (i / 2)));
            ASSERT_EQ(later.back()->liveOverlay().coverage.size(), 1u);
            const auto& [c, tile] = *later.back()->liveOverlay().coverage.begin();
            std::int64_t stray = 0;
            for (std::int64_t y = 0; y < 256; ++y)
                for (std::int64_t x = 0; x < 256; ++x)
                    if (std::abs(x - 128) > 3 || std::abs(y - 128) > 3) stray += (*tile)[std::size_t(y * 256 + x)] != 0;
            EXPECT_EQ(stray, 0) << "tile " << c.x << "," << c.y << (snapshot ? " after a snapshot" : "");
        }
    }
}

TEST(DabRasterization, TilesVersionsAndBitmapEdges)
{
    const StrokeDoc doc = strokeDoc();
    auto s = makeStroke(roundStyle(20), doc);
    s->add(at(256, 100));
    EXPECT_EQ(s->testingTouchedTileCount(), 2u);
    EXPECT_EQ(s->liveOverlay().version(TileCoord(0, 0)), 1u);
    EXPECT_EQ(s->liveOverlay().version(TileCoord(1, 0)), 1u);

    auto origin = makeStroke(roundStyle(20), doc);
    origin->add(at(0, 0));
    EXPECT_TRUE(origin->liveOverlay().coverage.contains(TileCoord(-1, -1)));

    // A tip inked only on its right half: a dab whose left half lies in the
    // tile to the left leaves no coverage tile there.
    std::vector<std::uint8_t> right(20 * 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 12; x < 20; ++x) right[std::size_t(y * 20 + x)] = 255;
    BrushStrokeStyle bitmap = roundStyle(20);
    bitmap.tip.mask = BrushTipMask::make("", 20, 20, right);
    auto b = makeStroke(bitmap, doc);
    b->add(at(256, 100));
    EXPECT_FALSE(b->liveOverlay().coverage.contains(TileCoord(0, 0)));
    EXPECT_TRUE(b->liveOverlay().coverage.contains(TileCoord(1, 0)));
    EXPECT_EQ(b->testingTouchedTileCount(), 1u);
    EXPECT_EQ(coverageAt(*b, 260, 100), 1.0f);
}

TEST(StrokeSampling, DisplayEventNamesChangedTilesOfTheActiveStroke)
{
    const StrokeDoc doc = strokeDoc();
    auto host = std::make_shared<RecordingHost>(doc.state);
    auto s = makeStroke(roundStyle(20), doc, std::nullopt, host);
    s->add(at(100, 100));
    EXPECT_TRUE(host->displays.empty());  // not the document's active stroke
    host->active = s.get();
    host->margin = 1;
    s->add(at(300, 100));
    ASSERT_EQ(host->displays.size(), 1u);
    EXPECT_TRUE(host->displays[0].contains(TileCoord(1, 0)));
    EXPECT_TRUE(host->displays[0].contains(TileCoord(2, 1)));  // grown by the effect margin
    EXPECT_FALSE(host->regions[0]) << "effects reach beyond the dabs: whole tiles";
    EXPECT_GE(s->dynamicsSeed(), 1u);
}

// The display redraws only the region a change names, so every coverage value
// the samples since the last change altered must lie inside it.
TEST(StrokeSampling, DisplayRegionHoldsEveryPixelTheSamplesChanged)
{
    struct Case {
        const char* name;
        BrushStrokeStyle style;
    };
    BrushStrokeStyle soft = roundStyle(31, 0.2f, 0.1f);
    BrushStrokeStyle oval = roundStyle(40, 1, 0.3f);
    oval.tip.roundness = 0.3f;
    oval.tip.angle = 35;
    BrushStrokeStyle bitmap = roundStyle(24, 1, 0.2f);
    bitmap.tip.mask = BrushTipMask::make("", 4, 4, std::vector<std::uint8_t>(16, 255));
    const std::vector<Case> cases{{"hard", roundStyle(20)}, {"soft", soft}, {"oval", oval}, {"bitmap", bitmap}};
    const StrokeDoc doc = strokeDoc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<RecordingHost>(doc.state);
        auto s = makeStroke(c.style, doc, std::nullopt, host);
        host->active = s.get();
        // Across the corner where four tiles meet, then back over painted pixels.
        const PointF path[] = {{230, 240}, {262, 250}, {275, 280}, {240, 270}, {300, 200}};
        for (const PointF& p : path) {
            std::vector<float> before(512 * 512);
            for (std::int64_t y = 0; y < 512; ++y)
                for (std::int64_t x = 0; x < 512; ++x) before[std::size_t(y * 512 + x)] = coverageAt(*s, x, y);
            const std::size_t told = host->displays.size();
            s->add(at(p.x, p.y));
            ASSERT_EQ(host->displays.size(), told + 1);
            ASSERT_TRUE(host->regions.back());
            const PixelRect region = *host->regions.back();
            int changed = 0;
            for (std::int64_t y = 0; y < 512; ++y)
                for (std::int64_t x = 0; x < 512; ++x) {
                    if (coverageAt(*s, x, y) == before[std::size_t(y * 512 + x)]) continue;
                    ++changed;
                    ASSERT_TRUE(region.contains(x, y))
                        << x << "," << y << " outside " << region.x << "," << region.y << " " << region.width << "x"
                        << region.height;
                    ASSERT_TRUE(host->displays.back().contains(TileCoord::clamped(x / 256, y / 256)));
                }
            EXPECT_GT(changed, 0);
            // Only near the dabs: no wider than the way walked plus the tip.
            EXPECT_LE(region.width, 2 * 64 + 40);
        }
    }
}
