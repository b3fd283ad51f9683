// The brush, gradient, swatch and pattern readers of Photoshop preset files
// and the brush mapping: synthetic files for the edge cases, real files
// written by Photoshop and other programs, and seeded damage to all of them.
#include "Core/Support/Json.h"
#include "Features/Paint/Photoshop/ABRBrushMapper.h"
#include "Features/Paint/Photoshop/ACOReader.h"
#include "Features/Paint/Photoshop/GRDReader.h"
#include "Features/Paint/Photoshop/PATReader.h"
#include "PSTestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>

namespace tavrin::paint {

std::filesystem::path pstest::externalFixtures()
{
    static std::once_flag once;
    static std::filesystem::path folder;
    std::call_once(once, [] {
        const char* env = std::getenv("TAVRIN_PRESET_FIXTURES");
        folder = env && *env ? env : "/tmp/tavrin-preset-fixtures";
        const std::string script = std::string(TAVRIN_FIXTURES) + "/../../tools/fetch-preset-fixtures";
        const std::string command = "'" + script + "' '" + folder.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) folder.clear();
    });
    return folder;
}

namespace {

using pstest::Bytes;
using pstest::Writer;
namespace fs = std::filesystem;
using core::BrushImportNote;

const fs::path presetFixtures = fs::path(TAVRIN_SHARED_FIXTURES) / "presets";

template <typename F>
PSReadError presetErrorOf(F&& f)
{
    try {
        f();
    } catch (const PSReadError& e) {
        return e;
    }
    ADD_FAILURE() << "no PSReadError";
    return PSReadError::notSupported("none");
}

// --- ABR

/// A legacy record: computed (type 1) or sampled (type 2) with raw 8-bit rows.
Bytes legacyRecord(int version, int type, int spacing, std::string_view name, int width = 2, int height = 2,
                   int depth = 8, int compression = 0)
{
    Writer body;
    body.u32(0).u16(spacing);
    if (version == 2) body.ustr(name);
    if (type == 2) {
        body.u8(1).zeros(8).u32(0).u32(0).u32(height).u32(width).u16(depth).u8(compression);
        body.zeros(std::size_t(std::max(width, 0) * std::max(height, 0) * std::max(depth, 8) / 8));
    }
    Writer w;
    w.u16(type).u32(std::uint32_t(body.size())).raw(body.b);
    return w.b;
}

Bytes legacyFile(int version, const std::vector<Bytes>& records, int count = -1)
{
    Writer w;
    w.u16(version).u16(count < 0 ? int(records.size()) : count);
    for (const auto& r : records) w.raw(r);
    return w.b;
}

TEST(ABRReader, RefusesWhatIsNoBrushFile)
{
    EXPECT_EQ(presetErrorOf([] { ABRReader::read(Bytes{0, 1, 0}); }), PSReadError::notSupported("Datei zu kurz"));
    EXPECT_EQ(presetErrorOf([] { ABRReader::read(Bytes{0, 5, 0, 0}); }), PSReadError::notSupported("Kopfversion 5"));
    const auto empty = ABRReader::read(legacyFile(2, {}));
    EXPECT_EQ(empty.version, "2");
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_FALSE(empty.wasTruncated);
    EXPECT_EQ(ABRReader::coverageBudget(1024), 67108864);
    EXPECT_EQ(ABRReader::coverageBudget(100 << 20), 4294967296);
}

TEST(ABRReader, LegacyRecordsKeepWhatCameBeforeDamage)
{
    std::vector<Bytes> records;
    for (int i = 0; i < 5; ++i) records.push_back(legacyRecord(2, 2, 25, "$$$/x=Tip"));
    Bytes file = legacyFile(2, records);
    file.resize(file.size() - 3);
    const auto contents = ABRReader::read(file);
    ASSERT_EQ(contents.samples.size(), 4u);
    EXPECT_TRUE(contents.wasTruncated);
    EXPECT_EQ(contents.samples[0].name, "Tip");

    const auto mixed = ABRReader::read(legacyFile(
        1, {legacyRecord(1, 1, 150, ""), legacyRecord(1, 2, 25, "", 0), legacyRecord(1, 2, 25, "", 2, 2, 32),
            legacyRecord(1, 2, 25, "", 2, 2, 8, 2), legacyRecord(1, 2, 40, "", 3, 1, 16)}));
    ASSERT_EQ(mixed.samples.size(), 2u);
    EXPECT_TRUE(mixed.samples[0].isComputed);
    EXPECT_EQ(mixed.samples[0].legacySpacingPercent, 150);
    EXPECT_EQ(mixed.failedSamples, 3);
    EXPECT_EQ(mixed.samples[1].coverage.size(), 3u);
    EXPECT_EQ(mixed.coverageBytes, 3);
}

TEST(ABRReader, LargeTipAnnouncedByASmallFileIsOverBudget)
{
    Bytes file = legacyFile(1, {legacyRecord(1, 2, 25, "", 0, 0)});
    // An 8192 × 8192 16-bit tip: 134,217,728 bytes against a 64 MiB budget.
    Writer tip;
    tip.u16(2).u32(1024 - 10).u32(0).u16(25).u8(0).zeros(8).u32(0).u32(0).u32(8192).u32(8192).u16(16).u8(1);
    tip.zeros(1024 - 4 - tip.size());
    const auto contents = ABRReader::read(legacyFile(1, {tip.b}));
    EXPECT_EQ(contents.overBudgetSamples, 1);
    EXPECT_EQ(contents.failedSamples, 0);
    EXPECT_TRUE(contents.samples.empty());
}

/// A block-layout file: one "samp" block of raw 8-bit samples and an optional "desc" block.
Bytes blockFile(int sub, const std::vector<std::pair<std::string, std::pair<int, int>>>& samples, const Bytes& desc)
{
    Writer samp;
    for (const auto& [guid, size] : samples) {
        Writer s;
        s.u8(std::uint32_t(guid.size())).raw(guid).zeros(sub <= 1 ? 10 : 264);
        s.u32(0).u32(0).u32(size.second).u32(size.first).u16(8).u8(0);
        for (int i = 0; i < size.first * size.second; ++i) s.u8(i);
        samp.u32(std::uint32_t(s.size())).raw(s.b);
        while (samp.size() % 4) samp.u8(0);
    }
    Writer w;
    w.u16(6).u16(sub).raw("8BIM").raw("samp").u32(std::uint32_t(samp.size())).raw(samp.b);
    if (!desc.empty()) {
        w.raw("8BIM").raw("desc").u32(std::uint32_t(desc.size())).raw(desc);
        while (w.size() % 4) w.u8(0);
    }
    return w.b;
}

TEST(ABRReader, BlockLayoutSamplesAndPresets)
{
    for (int sub : {1, 2}) {
        const auto contents = ABRReader::read(blockFile(sub, {{"a", {2, 3}}, {"b", {4, 1}}, {"a", {1, 1}}}, {}));
        EXPECT_EQ(contents.version, "6." + std::to_string(sub));
        ASSERT_EQ(contents.samples.size(), 3u);
        EXPECT_EQ(contents.samples[1].coverage, (Bytes{0, 1, 2, 3}));
        EXPECT_EQ(contents.samplesByGUID().at("a")->width, 1);
    }
    Bytes notBlocks = blockFile(2, {{"a", {1, 1}}}, {});
    notBlocks[4] = 'X';
    EXPECT_TRUE(ABRReader::read(notBlocks).samples.empty());
}

/// A preset descriptor list: each preset has "Nm  " and a "Brsh" with the given items.
Bytes presetDescriptor(const std::vector<std::function<void(Writer&)>>& presets)
{
    Writer w;
    w.u32(16);
    pstest::descriptorHead(w, "null", 1);
    w.key("Brsh").raw("VlLs").u32(std::uint32_t(presets.size()));
    for (const auto& fill : presets) {
        w.raw("Objc");
        fill(w);
    }
    return w.b;
}

const PSDescriptor* noDescriptor = nullptr;

TEST(ABRBrushMapper, PresetNumbersAndNotes)
{
    // Each preset: its brush numbers and its own switches.
    const auto preset = [](std::string name, double dmtr, double spcn, std::string sample, bool flipX) {
        return [=](Writer& w) {
            pstest::descriptorHead(w, "brushPreset", 2);
            w.key("Nm  ").raw("TEXT").ustr(name);
            w.key("Brsh").raw("Objc");
            pstest::descriptorHead(w, "sampledBrush", sample.empty() ? 3 : 5);
            w.key("Dmtr").raw("UntF").raw("#Pxl").dbl(dmtr);
            w.key("Spcn").raw("UntF").raw("#Prc").dbl(spcn);
            w.key("Rndn").raw("UntF").raw("#Prc").dbl(0);
            if (!sample.empty()) {
                w.key("sampledData").raw("TEXT").ustr(sample);
                w.key("flipX").raw("bool").u8(flipX);
            }
        };
    };
    const Bytes desc = presetDescriptor({preset("Small", 0.3, 150, "", false), preset("Big", 9000, 25, "a", true),
                                         preset("Again", 10, 25, "a", false), preset("Lost", 10, 25, "zz", false)});
    const auto contents = ABRReader::read(blockFile(2, {{"a", {2, 1}}, {"b", {3, 1}}}, desc));
    ASSERT_EQ(contents.presets.size(), 4u);
    const auto result = ABRBrushMapper::modernTips(contents);
    ASSERT_EQ(result.tips.size(), 5u);
    const auto& small = result.tips[0];
    EXPECT_EQ(small.name, "Small");
    EXPECT_EQ(small.diameter, 1);
    EXPECT_EQ(small.spacing, 1);
    EXPECT_EQ(small.roundness, 0.01f);
    EXPECT_EQ(small.notes, (std::vector{BrushImportNote::spacingClamped, BrushImportNote::computedTipApproximated}));
    EXPECT_FLOAT_EQ(small.hardness, 0.8f);
    const auto& big = result.tips[1];
    EXPECT_EQ(big.diameter, 5000);
    ASSERT_TRUE(big.mask);
    EXPECT_EQ(big.mask->coverage(), (Bytes{1, 0}));  // mirrored left to right
    EXPECT_TRUE(big.notes.empty());
    ASSERT_TRUE(result.tips[2].mask);
    EXPECT_EQ(result.tips[2].mask->coverage(), (Bytes{0, 1}));
    EXPECT_NE(result.tips[2].mask->id(), big.mask->id());
    EXPECT_EQ(result.tips[3].notes, (std::vector{BrushImportNote::computedTipApproximated}));
    // The sample no preset uses comes last with default numbers.
    const auto& extra = result.tips[4];
    EXPECT_EQ(extra.notes, (std::vector{BrushImportNote::defaultsAssumed}));
    EXPECT_EQ(extra.diameter, 3);
    EXPECT_EQ(extra.spacing, 0.25f);

    const auto legacy = ABRBrushMapper::legacyTips(ABRReader::read(blockFile(2, {{"a", {2, 5}}}, {})));
    ASSERT_EQ(legacy.tips.size(), 1u);
    EXPECT_EQ(legacy.tips[0].diameter, 5);
    EXPECT_TRUE(legacy.tips[0].notes.empty());
}

TEST(ABRBrushMapper, LegacyComputedTips)
{
    const auto result = ABRBrushMapper::legacyTips(
        ABRReader::read(legacyFile(2, {legacyRecord(2, 1, 150, "Round"), legacyRecord(2, 1, 0, "")})));
    ASSERT_EQ(result.tips.size(), 2u);
    EXPECT_EQ(result.tips[0].diameter, 30);
    EXPECT_EQ(result.tips[0].spacing, 1);
    EXPECT_EQ(result.tips[0].notes,
              (std::vector{BrushImportNote::computedTipApproximated, BrushImportNote::spacingClamped}));
    EXPECT_EQ(result.tips[1].spacing, 0.01f);
    EXPECT_FALSE(result.tips[0].mask);
}

PSDescriptor variation(double control, double jitter)
{
    PSDescriptor d;
    PSValue c, j;
    c.kind = j.kind = PSValue::Kind::double_;
    c.number = control;
    j.number = jitter;
    d.entries = {{"bVTy", c}, {"jitter", j}};
    return d;
}

void put(PSDescriptor& d, std::string key, double number, PSValue::Kind kind = PSValue::Kind::double_)
{
    PSValue v;
    v.kind = kind;
    v.number = number;
    v.integerValue = std::int64_t(number);
    d.entries.emplace_back(std::move(key), v);
}

void put(PSDescriptor& d, std::string key, const PSDescriptor& child)
{
    PSValue v;
    v.kind = PSValue::Kind::descriptor;
    v.object = std::make_shared<PSDescriptor>(child);
    d.entries.emplace_back(std::move(key), v);
}

TEST(ABRBrushMapper, Dynamics)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool scatterOn;
        double count, jitter;
        std::int64_t wantCount;
        float wantScatter;
    };
    const Case cases[] = {{false, 5, 50, 1, 0}, {true, 2.9, 50, 2, 0.5f}, {true, 40, 2500, 16, 16},
                          {true, nan, nan, 1, 0}};
    for (const auto& c : cases) {
        PSDescriptor p;
        put(p, "useScatter", c.scatterOn, PSValue::Kind::boolean);
        put(p, "Cnt ", c.count);
        put(p, "scatterDynamics", variation(0, c.jitter));
        const auto [d, penPose] = ABRBrushMapper::makeDynamics(p);
        EXPECT_EQ(d.count, c.wantCount) << c.count;
        EXPECT_FLOAT_EQ(d.scatter, c.wantScatter) << c.jitter;
        EXPECT_FALSE(penPose);
    }
    for (bool tipOn : {true, false}) {
        PSDescriptor p;
        put(p, "useTipDynamics", tipOn, PSValue::Kind::boolean);
        put(p, "angleDynamics", variation(6, 10));
        put(p, "szVr", variation(3, 0));
        put(p, "roundnessDynamics", variation(12, 0));
        const auto [d, penPose] = ABRBrushMapper::makeDynamics(p);
        EXPECT_EQ(d.angleFollowsDirection, tipOn);
        EXPECT_EQ(penPose, tipOn);
    }
    EXPECT_EQ(ABRBrushMapper::Variation(noDescriptor).control, ABRBrushMapper::Control::off);
}

TEST(ABRReader, PhotoshopBrushFilesMatchAnotherReader)
{
    for (const auto* name : {"simple", "tilt", "special", "sample-and-pattern"}) {
        const fs::path folder = presetFixtures / "abr" / name;
        SCOPED_TRACE(name);
        const Bytes file = pstest::readFile(folder / "src.abr");
        ASSERT_FALSE(file.empty());
        const auto expected = core::Json::parse(pstest::readFile(folder / "data.json"));
        const auto contents = ABRReader::read(file);
        EXPECT_FALSE(contents.wasTruncated);
        EXPECT_EQ(contents.failedSamples, 0);
        const auto byGUID = contents.samplesByGUID();
        for (const auto& s : expected["samples"]) {
            const auto it = byGUID.find(s["id"].get<std::string>());
            ASSERT_NE(it, byGUID.end());
            EXPECT_EQ(it->second->width, s["bounds"]["w"].get<int>());
            EXPECT_EQ(it->second->height, s["bounds"]["h"].get<int>());
        }
        const auto result = ABRBrushMapper::modernTips(contents);
        ASSERT_EQ(contents.presets.size(), expected["brushes"].size());
        for (std::size_t i = 0; i < contents.presets.size(); ++i) {
            const auto& brush = expected["brushes"][i];
            EXPECT_EQ(result.tips[i].name, brush["name"].get<std::string>());
            if (brush["shape"].contains("size")) {
                EXPECT_FLOAT_EQ(result.tips[i].diameter, brush["shape"]["size"].get<float>());
            }
            if (brush["shape"].contains("spacing")) {
                EXPECT_NEAR(result.tips[i].spacing, std::max(brush["shape"]["spacing"].get<double>(), 0.01), 1e-4);
            }
        }
        if (std::string(name) == "tilt") {
            EXPECT_NE(std::find(result.tips[0].notes.begin(), result.tips[0].notes.end(), BrushImportNote::tilt),
                      result.tips[0].notes.end());
        }
    }
}

// --- GRD

/// A gradient file whose "GrdL" holds the given gradient objects.
Bytes grdFile(const std::vector<std::function<void(Writer&)>>& gradients)
{
    Writer w;
    w.raw("8BGR").u16(5).u32(16);
    pstest::descriptorHead(w, "null", 1);
    w.key("GrdL").raw("VlLs").u32(std::uint32_t(gradients.size()));
    for (const auto& g : gradients) {
        w.raw("Objc");
        pstest::descriptorHead(w, "Grdn", 1);
        w.key("Grad").raw("Objc");
        g(w);
    }
    return w.b;
}

void colourStop(Writer& w, double location, std::string_view type, std::string_view colourClass, double value)
{
    w.raw("Objc");
    pstest::descriptorHead(w, "Clrt", colourClass.empty() ? 2 : 3);
    w.key("Lctn").raw("long").u32(std::uint32_t(location));
    w.key("Type").raw("enum").key("Clry").key(type);
    if (colourClass == "Grsc") {
        w.key("Clr ").raw("Objc");
        pstest::descriptorHead(w, "Grsc", 1);
        w.key("Gry ").raw("doub").dbl(value);
    } else if (colourClass == "RGBC") {
        w.key("Clr ").raw("Objc");
        pstest::descriptorHead(w, "RGBC", 1);
        w.key("Rd  ").raw("doub").dbl(value);
    }
}

TEST(GRDReader, HeaderChecks)
{
    EXPECT_EQ(presetErrorOf([] { GRDReader::readAll(Bytes{'8', 'B', 'G', 'R', 0, 5}); }),
              PSReadError::notSupported("keine .grd-Datei"));
    Bytes wrong = grdFile({});
    wrong[4] = 5;
    wrong[5] = 0;
    EXPECT_EQ(presetErrorOf([&] { GRDReader::readAll(wrong); }), PSReadError::unsupportedVersion(1280));
    EXPECT_EQ(presetErrorOf([] { GRDReader::readAll(grdFile({})); }),
              PSReadError::implausible("keine lesbaren Verläufe"));
}

TEST(GRDReader, GradientsNoiseAndGreyStops)
{
    const auto noise = [](Writer& w) {
        pstest::descriptorHead(w, "Grdn", 1);
        w.key("GrdF").raw("enum").key("GrdF").key("ClNs");
    };
    const auto noisy = GRDReader::readAll(grdFile({noise, noise}));
    EXPECT_TRUE(noisy.gradients.empty());
    EXPECT_EQ(noisy.skippedNoiseGradients, 2);

    const auto stops = [](Writer& w) {
        pstest::descriptorHead(w, "Grdn", 2);
        w.key("Nm  ").raw("TEXT").ustr("$$$/x=Grey");
        w.key("Clrs").raw("VlLs").u32(3);
        colourStop(w, 4096, "UsrS", "Grsc", 100);
        colourStop(w, 2048, "FrgC", "", 0);
        colourStop(w, 0, "UsrS", "", 0);  // no colour: dropped
    };
    const auto read = GRDReader::readAll(grdFile({stops}));
    ASSERT_EQ(read.gradients.size(), 1u);
    const auto& g = read.gradients[0];
    EXPECT_EQ(g.name, "Grey");
    ASSERT_EQ(g.colorStops.size(), 2u);
    EXPECT_EQ(g.colorStops[0].location, 0.5);
    EXPECT_EQ(g.colorStops[0].color, core::RGBAColor::black);
    EXPECT_EQ(g.colorStops[1].color, core::RGBAColor(1, 1, 1, 1));  // a grey stop as files write it
    EXPECT_TRUE(g.usesForegroundColor);
    EXPECT_TRUE(g.alphaStops.empty());
}

TEST(GRDReader, RealGradientFile)
{
    const auto read = GRDReader::readAll(pstest::readFile(presetFixtures / "grd" / "kiwi.grd"));
    ASSERT_EQ(read.gradients.size(), 1u);
    EXPECT_EQ(read.gradients[0].name, "Kiwi");
    EXPECT_GE(read.gradients[0].colorStops.size(), 2u);
}

// --- ACO

Bytes acoSection(int version, const std::vector<std::array<int, 5>>& entries, const std::string& name = "")
{
    Writer w;
    w.u16(version).u16(std::uint32_t(entries.size()));
    for (const auto& e : entries) {
        for (int v : e) w.u16(v);
        if (version == 2) w.ustr(name);
    }
    return w.b;
}

TEST(ACOReader, SectionsAndSpaces)
{
    Writer damaged;
    damaged.raw(acoSection(1, {{0, 65535, 32896, 0, 0}})).u16(2).u16(1).zeros(10).u32(1000);
    const auto colours = ACOReader::read(damaged.b);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].name, "");
    EXPECT_NEAR(colours[0].color.g, 0.50196f, 1e-4);

    const auto green = ACOReader::read(acoSection(2, {{1, 21845, 65535, 65535, 0}}, "Green"));
    ASSERT_EQ(green.size(), 1u);
    EXPECT_EQ(green[0].space, ACOReader::Space::hsb);
    EXPECT_NEAR(green[0].color.r, 0, 1e-5);
    EXPECT_NEAR(green[0].color.g, 1, 1e-5);
    EXPECT_NEAR(green[0].color.b, 0, 1e-5);

    const auto spaces = ACOReader::read(acoSection(1, {{2, 0, 65535, 65535, 65535}, {8, 5000, 0, 0, 0},
                                                       {7, 10000, 0xFF9C, 0, 0}, {4, 0, 0, 0, 0}, {9, 0, 0, 0, 0}}));
    ASSERT_EQ(spaces.size(), 5u);
    EXPECT_EQ(spaces[0].color, core::RGBAColor(0, 1, 1, 1));
    EXPECT_EQ(spaces[1].color, core::RGBAColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(spaces[2].space, ACOReader::Space::lab);
    EXPECT_EQ(spaces[3].space, ACOReader::Space::rgb);
    EXPECT_EQ(spaces[4].space, ACOReader::Space::wideCMYK);

    EXPECT_EQ(presetErrorOf([] { ACOReader::read(Bytes{0, 1, 0}); }), PSReadError::notSupported("Datei zu kurz"));
    EXPECT_EQ(presetErrorOf([] { ACOReader::read(acoSection(3, {})); }), PSReadError::unsupportedVersion(3));
    EXPECT_EQ(presetErrorOf([] { ACOReader::read(acoSection(1, {})); }), PSReadError::implausible("keine Farben"));
}

TEST(ACOReader, SwatchesOfTheAdobeAcoPackage)
{
    const fs::path file = pstest::externalFixtures() / "aco" / "swatches.aco";
    if (!fs::exists(file)) GTEST_SKIP() << "not available: " << file << " (npm package adobe-aco)";
    const auto colours = ACOReader::read(pstest::readFile(file));
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].name, "Hearty Red");
    EXPECT_EQ(colours[0].color, PSColor::rgb(212, 30, 42));
    EXPECT_EQ(colours[1].name, "Luscious Pink");
    EXPECT_EQ(colours[2].name, "Deep Navy");
}

// --- PAT

struct PatChannel {
    int depth = 8, compression = 0, width = 0, height = 0;
    Bytes data;
};

Bytes patRecord(int mode, int width, int height, const std::vector<PatChannel>& channels, bool table = false,
                bool extraTableWord = false, int blockVersion = 3)
{
    Writer body;
    body.zeros(16).u32(std::uint32_t(channels.size()));
    for (const auto& c : channels) {
        body.u32(1).u32(std::uint32_t(23 + c.data.size())).u32(c.depth);
        body.u32(0).u32(0).u32(c.height).u32(c.width).u16(0).u8(c.compression).raw(c.data);
    }
    Writer w;
    w.u32(1).u32(mode).u16(height).u16(width).ustr("$$$/p=Dots").u8(4).raw("id-1");
    if (table) {
        w.u32(3).zeros(764);  // a palette whose first bytes read as 3
        if (extraTableWord) w.u32(0);
    }
    w.u32(blockVersion).u32(std::uint32_t(body.size())).raw(body.b);
    return w.b;
}

Bytes patFile(const std::vector<Bytes>& records, int count = -1)
{
    Writer w;
    w.raw("8BPT").u16(1).u32(count < 0 ? std::uint32_t(records.size()) : std::uint32_t(count));
    for (const auto& r : records) w.raw(r);
    return w.b;
}

PatChannel plane(int w, int h, std::uint8_t value)
{
    return {8, 0, w, h, Bytes(std::size_t(w * h), value)};
}

TEST(PATReader, HeaderChecks)
{
    EXPECT_EQ(presetErrorOf([] { PATReader::read(Bytes(9, 0)); }), PSReadError::notSupported("Datei zu kurz"));
    EXPECT_EQ(presetErrorOf([] { PATReader::read(Bytes{'G', 'P', 'A', 'T', 0, 1, 0, 0, 0, 0}); }),
              PSReadError::notSupported("Kennung GPAT"));
    EXPECT_EQ(presetErrorOf([] { PATReader::read(patFile({}, 10001)); }),
              PSReadError::implausible("10001 Muster im Kopf"));
    EXPECT_TRUE(PATReader::read(patFile({}, 10000)).wasTruncated);
    EXPECT_EQ(PATReader::read(patFile({})).version, "1");
}

TEST(PATReader, PatternsAndSkipReasons)
{
    const auto grey = patRecord(1, 2, 1, {plane(2, 1, 200), plane(2, 1, 128)});
    const auto rgb = patRecord(3, 1, 3, {plane(1, 3, 1), plane(1, 3, 2), plane(1, 3, 3)});
    const auto twoChannels = patRecord(3, 1, 1, {plane(1, 1, 1), plane(1, 1, 2)});
    auto badCompression = plane(1, 1, 3);
    badCompression.compression = 2;
    const auto compressed = patRecord(3, 1, 1, {plane(1, 1, 1), plane(1, 1, 2), badCompression});
    const auto wide = patRecord(3, 1, 1, {plane(2, 1, 1)});
    const auto contents = PATReader::read(patFile({grey, rgb, twoChannels, compressed, wide,
                                                   patRecord(4, 1, 1, {}), patRecord(3, 8193, 1, {})}));
    ASSERT_EQ(contents.patterns.size(), 2u);
    EXPECT_EQ(contents.patterns[0].name, "Dots");
    EXPECT_EQ(contents.patterns[0].photoshopID, "id-1");
    EXPECT_EQ(contents.patterns[0].image.rgba, (Bytes{100, 100, 100, 128, 100, 100, 100, 128}));
    EXPECT_EQ(contents.patterns[1].image.rgba, (Bytes{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255}));
    EXPECT_EQ(contents.skippedCount(PATSkipReason::missingChannels), 1);
    EXPECT_EQ(contents.skippedCount(PATSkipReason::unsupportedCompression), 1);
    EXPECT_EQ(contents.skippedCount(PATSkipReason::implausibleSize), 2);
    EXPECT_EQ(contents.skippedCount(PATSkipReason::unknownMode), 1);
    EXPECT_EQ(contents.modeCounts, (std::map<std::int64_t, std::int64_t>{{1, 1}, {3, 1}}));
    EXPECT_EQ(contents.largestEdge, 3);
}

TEST(PATReader, DamageAndBudget)
{
    const auto one = patRecord(1, 1, 1, {plane(1, 1, 9)});
    const auto truncated = PATReader::read(patFile({one}, 3));
    EXPECT_EQ(truncated.patterns.size(), 1u);
    EXPECT_TRUE(truncated.wasTruncated);
    EXPECT_EQ(truncated.skippedCount(PATSkipReason::truncated), 2);

    // A 100-byte file announcing 5000 × 5000 RGB: 100,000,000 bytes against 64 MiB.
    Bytes big = patFile({patRecord(3, 5000, 5000, {})});
    ASSERT_LE(big.size(), 100u);
    big.resize(100, 0);
    const auto overBudget = PATReader::read(big);
    EXPECT_EQ(overBudget.skippedCount(PATSkipReason::overBudget), 1);

    const auto oldBlock = PATReader::read(patFile({patRecord(1, 1, 1, {plane(1, 1, 9)}, false, false, 2), one}));
    EXPECT_EQ(oldBlock.skippedCount(PATSkipReason::unreadableEntry), 2);
}

TEST(PATReader, IndexedPatternsWithOrWithoutTheWordAfterTheTable)
{
    const auto after = patRecord(1, 1, 1, {plane(1, 1, 9)});
    for (bool extraWord : {false, true}) {
        const auto indexed = patRecord(2, 1, 1, {plane(1, 1, 0)}, true, extraWord);
        const auto contents = PATReader::read(patFile({indexed, after}));
        EXPECT_EQ(contents.skippedCount(PATSkipReason::indexedColor), 1) << extraWord;
        EXPECT_EQ(contents.patterns.size(), 1u) << extraWord;
        EXPECT_EQ(contents.skippedCount(PATSkipReason::unreadableEntry), 0) << extraWord;
    }
}

/// The "Patt" records of a Photoshop document, without their length words
/// and padding, as a pattern file.
Bytes patternsFromPSD()
{
    const Bytes psd = pstest::readFile(fs::path(TAVRIN_SHARED_FIXTURES) / "psd" / "patterns.psd");
    const std::string_view text(reinterpret_cast<const char*>(psd.data()), psd.size());
    const auto at = text.find("8BIMPatt");
    if (at == std::string_view::npos) return {};
    PSByteReader r(psd);
    r.seek(std::int64_t(at) + 8);
    const std::int64_t end = r.uint32() + r.offset();
    std::vector<Bytes> records;
    while (r.offset() + 4 <= end) {
        const std::int64_t length = r.uint32();
        const auto record = r.bytes(length);
        records.emplace_back(record.begin(), record.end());
        r.align(4);
    }
    return patFile(records);
}

TEST(PATReader, PhotoshopWrittenPatterns)
{
    const auto contents = PATReader::read(patternsFromPSD());
    EXPECT_EQ(contents.patterns.size(), 6u);
    EXPECT_FALSE(contents.wasTruncated);
    EXPECT_TRUE(contents.skipped.empty());
    EXPECT_EQ(contents.modeCounts.at(3), 6);
}

TEST(PATReader, GimpPatternsAreRefused)
{
    const fs::path folder = pstest::externalFixtures() / "gimp" / "patterns";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "not available: " << folder << " (Debian gimp-data)";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto error = presetErrorOf([&] { PATReader::read(pstest::readFile(entry.path())); });
        EXPECT_EQ(error.kind(), PSReadError::Kind::notSupported) << entry.path();
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

// --- seeded damage to every file

TEST(PhotoshopPresetReaders, DamagedFilesEndInAResultOrAReadError)
{
    struct Fixture {
        std::string name;
        Bytes bytes;
        std::function<void(const Bytes&)> read;
    };
    const auto abr = [](const Bytes& b) {
        auto contents = ABRReader::read(b);
        EXPECT_LE(contents.coverageBytes, ABRReader::coverageBudget(std::int64_t(b.size())));
        if (contents.presets.empty()) ABRBrushMapper::legacyTips(std::move(contents));
        else ABRBrushMapper::modernTips(std::move(contents));
    };
    const auto pat = [](const Bytes& b) {
        const auto contents = PATReader::read(b);
        EXPECT_LE(contents.rgbaBytes, PATReader::pixelBudget(std::int64_t(b.size())));
    };
    const auto grd = [](const Bytes& b) { GRDReader::readAll(b); };
    const auto aco = [](const Bytes& b) { ACOReader::read(b); };
    std::vector<Fixture> fixtures;
    for (const auto* name : {"simple", "tilt", "special", "sample-and-pattern"})
        fixtures.push_back({name, pstest::readFile(presetFixtures / "abr" / name / "src.abr"), abr});
    fixtures.push_back({"legacy", legacyFile(2, {legacyRecord(2, 2, 25, "a", 3, 3), legacyRecord(2, 1, 25, "b")}), abr});
    fixtures.push_back({"kiwi", pstest::readFile(presetFixtures / "grd" / "kiwi.grd"), grd});
    fixtures.push_back({"aco", acoSection(2, {{0, 1, 2, 3, 4}, {7, 1, 2, 3, 4}}, "x"), aco});
    if (const auto file = pstest::externalFixtures() / "aco" / "swatches.aco"; fs::exists(file))
        fixtures.push_back({"swatches", pstest::readFile(file), aco});
    fixtures.push_back({"patterns", patternsFromPSD(), pat});
    fixtures.push_back({"indexed", patFile({patRecord(2, 1, 1, {plane(1, 1, 0)}, true, true)}), pat});

    std::mt19937_64 random(0x5EEDF00D);
    for (const auto& f : fixtures) {
        ASSERT_FALSE(f.bytes.empty()) << f.name;
        const int rounds = f.bytes.size() > 100000 ? 40 : 300;
        for (int round = 0; round < rounds; ++round) {
            Bytes b = f.bytes;
            const std::size_t at = std::size_t(random() % b.size());
            switch (round % 3) {
            case 0: b.resize(at); break;
            case 1:
                for (int k = 0; k < 4; ++k) b[std::size_t(random() % b.size())] ^= std::uint8_t(1u << (random() % 8));
                break;
            default: {
                // A length or count raised: a big-endian word made larger.
                const std::uint32_t raised = std::uint32_t(random() % 4 == 0 ? 0xFFFFFFFFu : random() % 0x01000000u);
                for (int k = 0; k < 4 && at + std::size_t(k) < b.size(); ++k)
                    b[at + std::size_t(k)] = std::uint8_t(raised >> (24 - 8 * k));
            }
            }
            try {
                f.read(b);
            } catch (const PSReadError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << f.name << " round " << round << ": " << e.what();
            }
        }
    }
}

} // namespace
} // namespace tavrin::paint
