#include "Features/FileIO/Export/ExportPipeline.h"
#include "Features/FileIO/FileIOPackage.h"
#include "Features/FileIO/Import/PhotoImporter.h"
#include "Features/FileIO/Metadata/PhotoMetadata.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImportErrors.h"

#include "ExternalTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::fileio;

namespace {

const std::filesystem::path photoFixture = TAVRIN_FIXTURES "/FileIO/photo-exif-gps.jpg";

PlistDictionary storedDictionaries(const std::string& payload)
{
    return *BinaryPropertyList::read(payload).get<PlistDictionary>();
}

std::vector<std::string> namesOf(const PlistDictionary& d)
{
    std::vector<std::string> names;
    for (const auto& [k, v] : d) names.push_back(k);
    return names;
}

/// A record as an import stores it, from property dictionaries.
core::DocumentState stateWithRecord(const PlistDictionary& dictionaries, std::int64_t version = 1)
{
    core::LayerNode node(core::LayerID::make(), "layer", core::LayerKind::pixel());
    core::RGBABuffer content{core::PixelRect(0, 0, 8, 6), core::PixelBuffer<core::Float4>(48, core::Float4{0, 0.5f, 1, 1})};
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[node.id] = {core::TileGrid(core::TileFormat::rgba16Float).writing(content), std::nullopt};
    core::DocumentState state(core::CanvasInfo({8, 6}, core::ColorProfile::sRGB(), 72), {std::move(node)},
                              std::move(pixels));
    state.metadata[SourceMetadata::key] =
        core::OpaqueContent(SourceMetadata::typeID, version, BinaryPropertyList::write(dictionaries));
    return state;
}

const PlistDictionary iptcWithLocation{{"Caption/Abstract", "Harbour at dawn"},
                                       {"Byline", "K. Photographer"},
                                       {"City", "Hamburg"},
                                       {"SubLocation", "Speicherstadt"},
                                       {"Province/State", "HH"},
                                       {"Country/PrimaryLocationName", "Germany"},
                                       {"Country/PrimaryLocationCode", "DEU"},
                                       {"ContentLocationName", "Port"},
                                       {"ContentLocationCode", "P1"}};

const PlistDictionary capturedSample{
    {"{Exif}", PlistDictionary{{"DateTimeOriginal", "2024:05:06 07:08:09"},
                               {"PixelXDimension", std::int64_t(4000)},
                               {"PixelYDimension", std::int64_t(3000)},
                               {"SubjectArea", PlistArray{1, 2, 3, 4}}}},
    {"{GPS}", PlistDictionary{{"LatitudeRef", "N"}, {"Latitude", PlistArray{52.0, 31.0, 0.0}}}},
    {"{IPTC}", iptcWithLocation},
    {"{TIFF}", PlistDictionary{{"Make", "Kettle Optics"}, {"Orientation", std::int64_t(6)}}},
};

class PhotoMetadataTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path at(const std::string& name) const { return std::filesystem::path(dir.path().toStdString()) / name; }

    std::filesystem::path exported(const core::DocumentState& state, ExportFormat format, bool removeLocation,
                                   const std::string& name)
    {
        ImageExportOptions options;
        options.includeMetadata = true;
        options.removeLocation = removeLocation;
        const core::OffscreenRenderer renderer({}, {});
        core::runSync(ExportPipeline::run(state, format, options, renderer, at(name)));
        return at(name);
    }
};

} // namespace

TEST_F(PhotoMetadataTest, JpegWithExifGpsAndTiffYieldsOneRecordOfThoseThree)
{
    const auto document = PhotoImporter::readSync(photoFixture);
    // Orientation 6 turns the stored 24 × 16 upright.
    EXPECT_EQ(document.canvas.size, core::PixelSize(16, 24));
    ASSERT_EQ(document.metadata.size(), 1u);
    const auto& record = document.metadata.at("fileio.sourceMetadata");
    EXPECT_EQ(record.typeID, "fileio.sourceMetadata");
    EXPECT_EQ(record.version, 1);
    const auto stored = storedDictionaries(record.payload);
    EXPECT_EQ(namesOf(stored), (std::vector<std::string>{"{Exif}", "{GPS}", "{TIFF}"}));
    const auto& tiff = *stored.at("{TIFF}").get<PlistDictionary>();
    EXPECT_EQ(tiff.at("Make"), PlistValue("Kettle Optics"));
    EXPECT_EQ(tiff.at("Orientation"), PlistValue(std::int64_t(6)));
    const auto& gps = *stored.at("{GPS}").get<PlistDictionary>();
    EXPECT_EQ(gps.at("Latitude"), PlistValue(PlistArray{52.0, 31.0, 0.0}));
    EXPECT_EQ(gps.at("LatitudeRef"), PlistValue("N"));
    EXPECT_EQ(stored.at("{Exif}").get<PlistDictionary>()->at("ExposureTime"), PlistValue(0.004));
}

TEST_F(PhotoMetadataTest, PlainFilesGetNoRecordAndBrokenFilesAClearError)
{
    EXPECT_TRUE(PhotoImporter::readSync(TAVRIN_FIXTURES "/FileIO/photo-plain.png").metadata.empty());
    std::ofstream(at("broken.jpg"), std::ios::binary) << "\xFF\xD8\xFF not really";
    try {
        (void)PhotoImporter::readSync(at("broken.jpg"));
        FAIL() << "a broken file was read";
    } catch (const core::ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos) << e.what();
    }
}

TEST(PhotoImporterRegistration, IsPreferredForPhotoTypesOverTheCoreImporter)
{
    core::FeatureRegistry registry;
    FileIOPackage::registerIn(registry);
    for (const char* type : {"public.jpeg", "public.png", "public.tiff", "org.webmproject.webp", "public.heic"})
        EXPECT_EQ(registry.preferredImporter(type)->descriptor().id, "fileio.photo") << type;
    EXPECT_EQ(PhotoImporter::formatDescriptor().priority, 1);
    EXPECT_FALSE(PhotoImporter::formatDescriptor().preservesLayers);
}

TEST(SourceMetadataCapture, KeepsOnlyNonEmptyCapturedDictionaries)
{
    const PlistDictionary properties{{"{Exif}", PlistDictionary{{"FNumber", 2.8}}},
                                     {"{IPTC}", PlistDictionary{}},
                                     {"{PNG}", PlistDictionary{{"Gamma", 0.45}}},
                                     {"{GPS}", PlistDictionary{{"Altitude", std::nan("")}}},
                                     {"{TIFF}", "not a dictionary"}};
    const auto payload = SourceMetadata::capture(properties);
    ASSERT_TRUE(payload);
    EXPECT_EQ(namesOf(storedDictionaries(*payload)), (std::vector<std::string>{"{Exif}"}));
    EXPECT_FALSE(SourceMetadata::capture({{"{IPTC}", PlistDictionary{}}}));
}

TEST(SourceMetadataExport, DropsPixelFactsAlwaysAndLocationOnRequest)
{
    const std::string payload = BinaryPropertyList::write(capturedSample);
    for (const bool remove : {false, true}) {
        const auto properties = SourceMetadata::exportProperties(payload, remove);
        const auto& exif = *properties.at("{Exif}").get<PlistDictionary>();
        EXPECT_EQ(namesOf(exif), (std::vector<std::string>{"DateTimeOriginal"})) << remove;
        EXPECT_EQ(namesOf(*properties.at("{TIFF}").get<PlistDictionary>()), (std::vector<std::string>{"Make"})) << remove;
        EXPECT_EQ(properties.count("{GPS}"), remove ? 0u : 1u);
        const auto& iptc = *properties.at("{IPTC}").get<PlistDictionary>();
        if (remove) {
            EXPECT_EQ(namesOf(iptc), (std::vector<std::string>{"Byline", "Caption/Abstract"}));
        } else {
            EXPECT_EQ(iptc, iptcWithLocation);
        }
    }
    PlistDictionary onlyLocation = iptcWithLocation;
    onlyLocation.erase("Caption/Abstract");
    onlyLocation.erase("Byline");
    const auto properties = SourceMetadata::exportProperties(BinaryPropertyList::write(PlistDictionary{{"{IPTC}", onlyLocation}}), true);
    EXPECT_TRUE(properties.empty());
}

TEST(SourceMetadataExport, UnreadableOrForeignRecordsGiveNothing)
{
    EXPECT_TRUE(SourceMetadata::exportProperties(std::nullopt, false).empty());
    EXPECT_TRUE(SourceMetadata::exportProperties(std::string("not a plist"), false).empty());
    EXPECT_TRUE(SourceMetadata::exportProperties(BinaryPropertyList::write(PlistArray{1}), false).empty());
    EXPECT_FALSE(SourceMetadata::find(stateWithRecord(capturedSample, 2)));
    EXPECT_TRUE(SourceMetadata::find(stateWithRecord(capturedSample, 1)));
    auto foreign = stateWithRecord(capturedSample);
    foreign.metadata[SourceMetadata::key].typeID = "other.record";
    EXPECT_FALSE(SourceMetadata::find(foreign));
}

TEST(SourceMetadataStrip, RemovesTheRecordAtEveryDepthAndKeepsTheRest)
{
    const core::OpaqueContent record(SourceMetadata::typeID, 1, "x");
    const core::OpaqueContent other("other.record", 1, "{}");
    const auto tagged = [&](const std::string& name) {
        core::LayerNode n(core::LayerID::make(), name, core::LayerKind::pixel());
        n.extensions.mutate()[SourceMetadata::key] = record;
        n.extensions.mutate()["other.record"] = other;
        return n;
    };
    core::LayerNode inner(core::LayerID::make(), "inner", core::LayerKind::group({tagged("c"), tagged("d")}, false));
    core::LayerNode outer(core::LayerID::make(), "outer", core::LayerKind::group({tagged("b"), inner}, true));
    core::ImportedDocument document(core::CanvasInfo({4, 4}, core::ColorProfile::sRGB(), 72),
                                    {core::ImportedLayer{tagged("a"), {}}, core::ImportedLayer{outer, {}}}, {}, {},
                                    {{SourceMetadata::key, record}, {"other.record", other}}, {}, false);
    SourceMetadata::strip(document);
    EXPECT_EQ(document.metadata.size(), 1u);
    EXPECT_EQ(document.metadata.count("other.record"), 1u);
    std::vector<std::string> seen;
    const std::function<void(const core::LayerNode&)> visit = [&](const core::LayerNode& n) {
        seen.push_back(n.name);
        EXPECT_EQ(n.extensions->count(SourceMetadata::key), 0u) << n.name;
        if (!n.kind.isGroup()) {
            EXPECT_EQ(n.extensions->count("other.record"), 1u) << n.name;
        }
        for (const auto& c : n.children()) visit(c);
    };
    for (const auto& l : document.layers) visit(l.node);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "outer", "b", "inner", "c", "d"}));
    EXPECT_TRUE(document.layers[1].node.kind.isExpanded());
    EXPECT_FALSE(document.layers[1].node.children()[1].kind.isExpanded());
}

TEST_F(PhotoMetadataTest, ExportedPhotoCarriesItsRecordWithoutLocationOnRequest)
{
    const auto state = core::documentState(PhotoImporter::readSync(photoFixture));
    for (const bool remove : {true, false}) {
        const auto file = exported(state, ExportFormat::jpeg, remove, remove ? "without.jpg" : "with.jpg");
        const auto written = PhotoMetadata::read(file);
        EXPECT_EQ(written.count("{GPS}"), remove ? 0u : 1u);
        const auto& tiff = *written.at("{TIFF}").get<PlistDictionary>();
        EXPECT_EQ(tiff.at("Make"), PlistValue("Kettle Optics"));
        // The pixels are already upright: the file must not turn them again.
        EXPECT_EQ(tiff.at("Orientation"), PlistValue(std::int64_t(1)));
        const auto& exif = *written.at("{Exif}").get<PlistDictionary>();
        EXPECT_EQ(exif.at("DateTimeOriginal"), PlistValue("2024:05:06 07:08:09"));
        EXPECT_EQ(exif.count("PixelXDimension"), 0u);
        EXPECT_EQ(exif.count("SubjectArea"), 0u);
        if (!remove) {
            EXPECT_EQ(written.at("{GPS}").get<PlistDictionary>()->at("Latitude"), PlistValue(PlistArray{52.0, 31.0, 0.0}));
        }
    }
}

TEST_F(PhotoMetadataTest, OtherProgramsReadTheWrittenMetadata)
{
    if (!tools::hasTool("exiv2")) GTEST_SKIP() << "the exiv2 tool is not installed";
    const auto state = stateWithRecord(capturedSample);
    const struct {
        ExportFormat format;
        const char* name;
        bool iptc;
    } cases[] = {{ExportFormat::jpeg, "m.jpg", true},
                 {ExportFormat::png, "m.png", true},
                 {ExportFormat::tiff, "m.tif", true},
                 {ExportFormat::webp, "m.webp", false}};
    for (const auto& c : cases) {
        if (!ExportFormat::encoderTypes().count(std::string(c.format.utType()))) continue;
        const auto file = exported(state, c.format, true, c.name);
        const auto run = tools::runTool("exiv2 -pa " + tools::quoted(file.string()));
        EXPECT_NE(run.output.find("Exif.Image.Make"), std::string::npos) << c.name << run.output;
        EXPECT_NE(run.output.find("Kettle Optics"), std::string::npos) << c.name;
        EXPECT_NE(run.output.find("2024:05:06 07:08:09"), std::string::npos) << c.name;
        EXPECT_EQ(run.output.find("GPSLatitude"), std::string::npos) << c.name;
        EXPECT_EQ(run.output.find("Hamburg"), std::string::npos) << c.name;
        if (c.iptc) {
            EXPECT_NE(run.output.find("Harbour at dawn"), std::string::npos) << c.name << run.output;
        }
    }
}

TEST_F(PhotoMetadataTest, RecordSurvivesSavingAndReopeningTheDocument)
{
    const auto state = core::documentState(PhotoImporter::readSync(photoFixture));
    core::TavdocFormat::write(state, at("photo.tavdoc"));
    const auto reopened = core::TavdocFormat::read(at("photo.tavdoc"));
    ASSERT_TRUE(SourceMetadata::find(reopened));
    EXPECT_EQ(*SourceMetadata::find(reopened), *SourceMetadata::find(state));
}
