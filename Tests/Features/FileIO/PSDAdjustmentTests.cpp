// Adjustment layers of Photoshop documents: the blocks decoded into
// descriptors (and every way a block is refused), the blocks kept byte for
// byte with the fingerprint of their translation, and what becomes of a
// layer's adjustment and which warnings the user gets.
#include "Features/FileIO/PSD/PSDAdjustmentDecoder.h"
#include "Features/FileIO/PSD/PSDAdjustmentOutcome.h"
#include "Features/FileIO/PSD/PSDAdjustmentSource.h"

#include "Core/Extensibility/ForeignMappings.h"
#include "Core/Model/Layers.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <bit>

namespace tavrin::fileio {
namespace {

using core::ForeignObject;
using core::ForeignValue;
namespace Decoder = PSDAdjustmentDecoder;

/// Big-endian bytes of adjustment blocks.
struct BlockBytes {
    std::vector<std::uint8_t> b;
    BlockBytes& u8(int v) { return b.push_back(std::uint8_t(v)), *this; }
    BlockBytes& u16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    BlockBytes& u32(std::uint32_t v) { return u16(int(v >> 16)).u16(int(v & 0xFFFF)); }
    BlockBytes& raw(std::string_view s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

/// One file holding the given blocks back to back; the ranges index it.
struct BlockFile {
    std::vector<std::uint8_t> data{0xEE, 0xEE};  // the blocks never start at 0
    std::map<std::string, PSDByteRange> ranges;
    BlockFile& add(const std::string& key, const BlockBytes& block)
    {
        const auto start = std::int64_t(data.size());
        data.insert(data.end(), block.b.begin(), block.b.end());
        ranges[key] = {start, std::int64_t(data.size())};
        return *this;
    }
};

BlockBytes levelsBlock(int changedRecord = -1, std::array<int, 5> values = {0, 255, 0, 255, 100})
{
    BlockBytes b;
    b.u16(2);
    for (int j = 0; j <= 28; ++j) {
        const std::array<int, 5> v = j == changedRecord ? values : std::array<int, 5>{0, 255, 0, 255, 100};
        for (const int x : v) b.u16(x);
    }
    return b;
}

BlockBytes curvesBlock(std::uint32_t channels, int points, int firstInput = 0)
{
    BlockBytes b;
    b.u8(0).u16(1).u32(channels);
    for (int c = 0; c < std::popcount(channels); ++c) {
        b.u16(points);
        for (int p = 0; p < points; ++p) b.u16(p * 10).u16(firstInput + p * 10);
    }
    return b;
}

BlockBytes hueBlock(int rangeValue = 0, int rangeHue = 0, int master = 10)
{
    BlockBytes b;
    b.u16(2).u8(0).u8(0).u16(0).u16(0).u16(0).u16(master).u16(0).u16(0);
    for (int r = 1; r <= 6; ++r) {
        b.u16(r == 2 ? rangeValue : 0).u16(0).u16(0).u16(0);
        b.u16(r == 2 ? rangeHue : 0).u16(0).u16(0);
    }
    return b;
}

BlockBytes photoBlock(int lightness, std::uint32_t density)
{
    BlockBytes b;
    b.u16(2).u16(7).u16(lightness).u16(std::uint16_t(-500)).u16(300).u16(0).u32(density).u8(1);
    return b;
}

BlockBytes gradientBlock(std::u16string name, int nameLength, int colorStops, int opacityStops, int expansion = 2)
{
    BlockBytes b;
    b.u16(1).u8(1).u8(0).u32(std::uint32_t(nameLength));
    for (const char16_t c : name) b.u16(c);
    b.u16(colorStops);
    for (int i = 0; i < colorStops; ++i) b.u32(std::uint32_t(i * 4096 / std::max(1, colorStops - 1))).u32(50).u16(0).u16(65535).u16(0).u16(257).u16(0).u16(0);
    b.u16(opacityStops);
    for (int i = 0; i < opacityStops; ++i) b.u32(0).u32(50).u16(255);
    b.u16(expansion).u16(4096).u16(32).u16(0);
    return b;
}

/// A descriptor block (version 16, then an action descriptor) of one integer entry.
BlockBytes descriptorBlock(const std::string& key, std::uint32_t value)
{
    BlockBytes b;
    b.u32(16).u32(1).u16(0).u32(0).raw("null").u32(1).u32(0).raw(key).raw("long").u32(value);
    return b;
}

std::string decodeFailure(const BlockFile& file)
{
    try {
        Decoder::decode(file.ranges, file.data);
    } catch (const Decoder::Unreadable& error) {
        return error.reason();
    }
    return "decoded";
}

ForeignObject decoded(const BlockFile& file) { return Decoder::decode(file.ranges, file.data).descriptor; }

TEST(PSDAdjustmentDecoder, BlocksDecodeIntoTheirDescriptors)
{
    const ForeignObject neutral = decoded(BlockFile().add("levl", levelsBlock()));
    EXPECT_EQ(neutral.classID, "Lvls");
    ASSERT_EQ(neutral.list("Adjs")->size(), 4u);
    EXPECT_EQ(*(*neutral.list("Adjs"))[1].objectValue()->reference("Chnl"),
              core::ForeignReference("Chnl", core::ForeignReference::Form::enumerated("Rd  ")));
    const ForeignObject seventh = decoded(BlockFile().add("levl", levelsBlock(7, {10, 200, 0, 255, 150})));
    ASSERT_EQ(seventh.list("Adjs")->size(), 5u);
    const ForeignObject* fifth = (*seventh.list("Adjs"))[4].objectValue();
    EXPECT_EQ(*fifth->reference("Chnl"), core::ForeignReference("Chnl", core::ForeignReference::Form::index(7)));
    EXPECT_EQ(fifth->number("Gmm "), 1.5);

    const ForeignObject curve = decoded(BlockFile().add("curv", curvesBlock(0x80000000u, 19)));
    ASSERT_EQ(curve.list("Adjs")->size(), 1u);
    const ForeignObject* only = (*curve.list("Adjs"))[0].objectValue();
    EXPECT_EQ(*only->reference("Chnl"), core::ForeignReference("Chnl", core::ForeignReference::Form::index(31)));
    EXPECT_EQ(only->list("Crv ")->size(), 19u);

    // Brightness: the "CgEd" descriptor when there is one, else the legacy values.
    BlockBytes legacy;
    legacy.u16(std::uint16_t(-150)).u16(100);
    BlockFile both = BlockFile().add("brit", legacy).add("CgEd", descriptorBlock("Brgh", 20));
    const auto withDescriptor = Decoder::decode(both.ranges, both.data);
    EXPECT_EQ(withDescriptor.key, "brit");
    EXPECT_EQ(withDescriptor.descriptor, ForeignObject("BrgC", {{"Brgh", ForeignValue::integer(20)}}));
    EXPECT_EQ(decoded(BlockFile().add("brit", legacy)),
              ForeignObject("BrgC", {{"Brgh", ForeignValue::integer(-150)}, {"Cntr", ForeignValue::integer(100)},
                                     {"useLegacy", ForeignValue::boolean(true)}}));
    EXPECT_EQ(decoded(BlockFile().add("levl", levelsBlock()).add("CgEd", descriptorBlock("Brgh", 1))).classID, "Lvls");

    const ForeignObject hue = decoded(BlockFile().add("hue2", hueBlock(720, 5)));
    ASSERT_EQ(hue.list("Adjs")->size(), 2u) << "ranges without hue, saturation and lightness are left out";
    EXPECT_EQ((*hue.list("Adjs"))[1].objectValue()->integer("LclR"), 2);
    EXPECT_EQ((*hue.list("Adjs"))[0].objectValue()->integer("H   "), 10);

    const ForeignObject photo = decoded(BlockFile().add("phfl", photoBlock(10000, 100)));
    EXPECT_EQ(photo.object("Clr ")->number("Lmnc"), 100.0);
    EXPECT_EQ(photo.object("Clr ")->number("A   "), -5.0);
    EXPECT_EQ(photo.integer("Dnst"), 100);

    const ForeignObject map = decoded(BlockFile().add("grdm", gradientBlock(std::u16string(u"Abc") + u'\0' + u'\0', 5, 2, 0)));
    EXPECT_EQ(map.object("Grad")->text("Nm  "), "Abc");
    EXPECT_TRUE(map.object("Grad")->list("Trns")->empty());
    EXPECT_EQ((*map.object("Grad")->list("Clrs"))[0].objectValue()->object("Clr ")->number("Rd  "), 255.0);
    EXPECT_EQ(decoded(BlockFile().add("grdm", gradientBlock(u"$$$/G=Blau", 10, 2, 1))).object("Grad")->text("Nm  "), "Blau");

    EXPECT_EQ(decoded(BlockFile().add("nvrt", BlockBytes())), ForeignObject("Invr", {}));
    EXPECT_EQ(decoded(BlockFile().add("thrs", BlockBytes().u16(255))), ForeignObject("Thrs", {{"Lvl ", ForeignValue::integer(255)}}));
    EXPECT_EQ(decoded(BlockFile().add("blwh", descriptorBlock("Rd  ", 40))).classID, "BanW");
}

TEST(PSDAdjustmentDecoder, RefusedBlocksNameWhy)
{
    BlockBytes cut = levelsBlock();
    cut.b.resize(cut.b.size() - 1);
    BlockBytes shortName = gradientBlock(u"", 5, 0, 0);
    shortName.b.resize(8 + 9);
    struct Case {
        const char* name;
        BlockFile file;
        std::string reason;
    };
    const Case cases[] = {
        {"curv and levl", BlockFile().add("levl", levelsBlock()).add("curv", curvesBlock(1, 2)),
         "mehrere Einstellungsbl\u00F6cke [\"curv\", \"levl\"]"},
        {"CgEd alone", BlockFile().add("CgEd", descriptorBlock("Brgh", 1)), "CgEd ohne brit"},
        {"blnc", BlockFile().add("blnc", BlockBytes()), "blnc wird nicht zugeordnet"},
        {"clrL", BlockFile().add("clrL", BlockBytes()), "clrL wird nicht zugeordnet"},
        {"hue ", BlockFile().add("hue ", BlockBytes()), "hue : Aufbau nicht belegt"},
        {"levels cut in the gamma", BlockFile().add("levl", cut), "levl: truncated: levl Gamma"},
        {"levels equal inputs", BlockFile().add("levl", levelsBlock(0, {100, 100, 0, 255, 100})), "levl: Satz 0 100/100/0/255"},
        {"levels gamma 9", BlockFile().add("levl", levelsBlock(2, {0, 255, 0, 255, 9})), "levl: Gamma 9"},
        {"levels gamma 1000", BlockFile().add("levl", levelsBlock(2, {0, 255, 0, 255, 1000})), "levl: Gamma 1000"},
        {"levels record 28", BlockFile().add("levl", levelsBlock(28, {0, 256, 0, 255, 100})), "levl: Satz 28 0/256/0/255"},
        {"20 points", BlockFile().add("curv", curvesBlock(1, 20)), "curv: 20 Punkte"},
        {"curves version 4", BlockFile().add("curv", BlockBytes().u8(0).u16(4).u32(0)), "curv: Fassung 4"},
        {"brightness 151", BlockFile().add("brit", BlockBytes().u16(151).u16(0)), "brit: 151/0"},
        {"range 721", BlockFile().add("hue2", hueBlock(721, 5)), "hue2: Grenze 721"},
        {"hue 400", BlockFile().add("hue2", hueBlock(0, 0, 400)), "hue2: Wert 400"},
        {"L 10001", BlockFile().add("phfl", photoBlock(10001, 0)), "phfl: L 10001"},
        {"density 101", BlockFile().add("phfl", photoBlock(0, 101)), "phfl: Dichte 101"},
        {"name too long", BlockFile().add("grdm", shortName), "grdm: Namensl\u00E4nge 5"},
        {"one colour stop", BlockFile().add("grdm", gradientBlock(u"", 0, 1, 0)), "grdm: 1 Farbstopps"},
        {"expansion 3", BlockFile().add("grdm", gradientBlock(u"", 0, 2, 0, 3)), "grdm: Erweiterung 3 / Modus 0"},
        {"threshold 0", BlockFile().add("thrs", BlockBytes().u16(0)), "Thrs: Wert 0"},
        {"posterize 1", BlockFile().add("post", BlockBytes().u16(1)), "Pstr: Wert 1"},
        {"descriptor version", BlockFile().add("vibA", BlockBytes().u32(15)), "vibA: Fassung 15"},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeFailure(c.file), c.reason) << c.name;

    BlockFile outside = BlockFile().add("thrs", BlockBytes().u16(5));
    outside.ranges["thrs"].second += 1;
    EXPECT_EQ(decodeFailure(outside), "thrs: Bereich fehlt");
    BlockFile exact = BlockFile().add("thrs", BlockBytes().u16(5));
    exact.ranges["thrs"].second -= 1;
    EXPECT_EQ(decodeFailure(exact), "thrs: truncated: Thrs Wert");
    EXPECT_EQ(std::string(Decoder::Unreadable("x").what()), "PSD-Einstellungsblock unlesbar: x");
}

TEST(PSDAdjustmentDecoder, ClassIDsWithoutReadingABlock)
{
    EXPECT_EQ(Decoder::classID({"CgEd"}), "BrgC");
    EXPECT_EQ(Decoder::classID({"curv", "levl"}), "Crvs");
    EXPECT_EQ(Decoder::classID({"blnc"}), std::nullopt);
    EXPECT_EQ(Decoder::classID({"luni", "lsct"}), std::nullopt);
    EXPECT_EQ(Decoder::primaryKeys({"hue2", "hue ", "CgEd", "luni"}), (std::vector<std::string>{"hue ", "hue2"}));
}

PSDLayerRecord recordWith(const BlockFile& file, std::set<std::string> otherKeys = {})
{
    PSDLayerRecord record;
    record.pascalName = "Pascal";
    record.flags = 0x18;
    record.adjustmentBlocks = file.ranges;
    for (const auto& [key, range] : file.ranges) record.blockKeys.insert(key);
    record.blockKeys.insert(otherKeys.begin(), otherKeys.end());
    return record;
}

TEST(PSDAdjustmentSource, KeepsTheBlocksInFileOrderWithTheirFingerprint)
{
    const core::OpaqueContent content("effects.levels", 1, "{}");
    BlockFile file = BlockFile().add("CgEd", descriptorBlock("Brgh", 1)).add("brit", BlockBytes().u16(1).u16(2)).add("clrL", BlockBytes().u8(1));
    const auto source = PSDAdjustmentSource::make(recordWith(file), file.data, content);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->order, (std::vector<std::string>{"CgEd", "brit"})) << "by position, clrL never kept";
    EXPECT_EQ(source->blocks.at("brit"), (std::vector<std::uint8_t>{0, 1, 0, 2}));
    EXPECT_EQ(source->recordFlags, 0x18);
    EXPECT_EQ(source->contentFingerprint, PSDAdjustmentSource::fingerprint(content));

    EXPECT_FALSE(PSDAdjustmentSource::make(recordWith(BlockFile().add("clrL", BlockBytes().u8(1))), file.data, content));
    BlockFile atEnd = BlockFile().add("levl", levelsBlock());
    EXPECT_TRUE(PSDAdjustmentSource::make(recordWith(atEnd), atEnd.data, content));
    atEnd.ranges["levl"].second += 1;
    EXPECT_FALSE(PSDAdjustmentSource::make(recordWith(atEnd), atEnd.data, content));

    const QByteArray five("ab\0" "1\0", 5);
    EXPECT_EQ(PSDAdjustmentSource::fingerprint(core::OpaqueContent("ab", 1, "")),
              QCryptographicHash::hash(five, QCryptographicHash::Sha256).toHex().toStdString());
    EXPECT_EQ(PSDAdjustmentSource::fingerprint(core::OpaqueContent("ab", 10, "")),
              QCryptographicHash::hash(QByteArray("ab\0" "10\0", 6), QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(PSDAdjustmentSource, StoredRecordsAndTheBlocksToWriteBack)
{
    PSDAdjustmentSource source;
    source.blocks = {{"levl", {1, 2}}, {"CgEd", {3}}};
    source.order = {"levl", "CgEd"};
    source.contentFingerprint = std::string(64, 'a');
    source.recordFlags = 16;
    core::LayerNode node;
    node.extensions.mutate()[PSDAdjustmentSource::typeID] =
        core::OpaqueContent::encoding(PSDAdjustmentSource::typeID, 1, source);
    EXPECT_EQ(PSDAdjustmentSource::find(node), source);
    ASSERT_TRUE(source.orderedBlocks());
    EXPECT_EQ(source.orderedBlocks()->front().first, "levl");

    node.extensions.mutate()[PSDAdjustmentSource::typeID].version = 2;
    EXPECT_FALSE(PSDAdjustmentSource::find(node));
    node.extensions.mutate()[PSDAdjustmentSource::typeID] =
        core::OpaqueContent(PSDAdjustmentSource::typeID, 1, R"({"blocks":{},"contentFingerprint":"x","order":[]})");
    EXPECT_FALSE(PSDAdjustmentSource::find(node)) << "without recordFlags";

    for (const std::vector<std::string>& order : {std::vector<std::string>{"levl", "curv"}, std::vector<std::string>{"lev"},
                                                  std::vector<std::string>{"LEVL"}, std::vector<std::string>{}}) {
        PSDAdjustmentSource bad = source;
        bad.order = order;
        bad.blocks["lev"] = {1};
        bad.blocks["LEVL"] = {1};
        EXPECT_FALSE(bad.orderedBlocks()) << (order.empty() ? "empty" : order.back());
    }
}

/// A catalogue whose translators answer as told.
struct OutcomeCatalog {
    core::ForeignAdjustmentCatalog catalog;
    std::vector<std::string> codes;
    std::string asked;
    OutcomeCatalog& with(const std::string& classID, std::function<void()> failure = {})
    {
        catalog.registerTranslator(classID, [this, classID, failure](const ForeignObject*) {
            asked = classID;
            if (failure) failure();
            return core::ForeignAdjustmentTranslation{core::OpaqueContent("effects.x", 1, "{}"), codes};
        });
        return *this;
    }
};

TEST(PSDAdjustmentOutcome, TranslatedApproximatedUnreadableOrNot)
{
    using Kind = PSDLayerBuilder::AdjustmentOutcome::Kind;
    const BlockFile levels = BlockFile().add("levl", levelsBlock());
    OutcomeCatalog none;
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(recordWith(levels), levels.data, none.catalog).kind, Kind::notTranslated);

    OutcomeCatalog exact;
    exact.with("Lvls");
    const auto translated = PSDLayerBuilder::adjustmentOutcome(recordWith(levels), levels.data, exact.catalog);
    EXPECT_EQ(translated.kind, Kind::translated);
    EXPECT_FALSE(translated.warning);

    OutcomeCatalog approximate;
    approximate.codes = {"labColor", "other", "somethingNew"};
    approximate.with("Lvls");
    PSDLayerRecord named = recordWith(levels);
    named.unicodeName = "Tonwert";
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(named, levels.data, approximate.catalog).warning,
              "Layer \u201CTonwert\u201D: adjustment layer imported approximately (The filter color is stored in Lab "
              "and was converted; A value couldn\u2019t be reproduced exactly).");

    const BlockFile two = BlockFile().add("levl", levelsBlock()).add("curv", curvesBlock(1, 2));
    OutcomeCatalog curves;
    curves.with("Crvs");
    const auto unreadable = PSDLayerBuilder::adjustmentOutcome(recordWith(two), two.data, curves.catalog);
    EXPECT_EQ(unreadable.kind, Kind::unreadable);
    EXPECT_EQ(unreadable.warning, "Layer \u201CPascal\u201D: the adjustment layer\u2019s settings couldn\u2019t be read; "
                                  "it was imported without its effect.");
    EXPECT_EQ(curves.asked, "") << "never translated";

    const BlockFile cgEd = BlockFile().add("CgEd", descriptorBlock("Brgh", 1));
    OutcomeCatalog brightness;
    brightness.with("BrgC");
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(recordWith(cgEd), cgEd.data, brightness.catalog).kind, Kind::unreadable);

    OutcomeCatalog refusing;
    refusing.with("Lvls", [] { throw core::ForeignAdjustmentError::refused("nein"); });
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(recordWith(levels), levels.data, refusing.catalog).kind, Kind::notTranslated);
    OutcomeCatalog failing;
    failing.with("Lvls", [] { throw core::ForeignAdjustmentError::unreadable("kaputt"); });
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(recordWith(levels), levels.data, failing.catalog).kind, Kind::unreadable);

    const BlockFile balance = BlockFile().add("blnc", BlockBytes());
    OutcomeCatalog everything;
    everything.with("Lvls");
    EXPECT_EQ(PSDLayerBuilder::adjustmentOutcome(recordWith(balance), balance.data, everything.catalog).kind, Kind::notTranslated);
}

TEST(PSDAdjustmentOutcome, TypeWarningsInTheirOrder)
{
    PSDLayerRecord record;
    record.pascalName = "Ebene";
    record.blockKeys = {"vsms", "lfx2", "TySh"};
    EXPECT_EQ(PSDLayerBuilder::typeWarnings(record, false),
              (std::vector<std::string>{"Layer \u201CEbene\u201D: text layer was imported as pixels and can\u2019t be edited as text.",
                                        "Layer \u201CEbene\u201D: layer styles aren\u2019t imported.",
                                        "Layer \u201CEbene\u201D: vector mask isn\u2019t imported."}));
    record.blockKeys = {"levl"};
    EXPECT_TRUE(PSDLayerBuilder::typeWarnings(record, false).empty());
    record.unicodeName = "Kurven";
    EXPECT_EQ(PSDLayerBuilder::typeWarnings(record, true),
              std::vector<std::string>{"Layer \u201CKurven\u201D: adjustment layer was imported as its stored pixels; its effect is missing."});
}

} // namespace
} // namespace tavrin::fileio
