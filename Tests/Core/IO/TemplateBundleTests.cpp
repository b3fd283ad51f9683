#include "Core/IO/TemplateBundle.h"

#include "Core/IO/PackageTestSupport.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/Json.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin::core;
using tavrin::core::testing::ScratchFolder;
using tavrin::core::testing::readBytes;
using tavrin::core::testing::writeBytes;
using Descriptor = TemplateDescriptor;

namespace {

/// Writes a bundle folder `name` holding "template.json" with `json`.
std::filesystem::path bundleFolder(const ScratchFolder& scratch, const std::string& name, const Json& json)
{
    const auto folder = scratch / name;
    std::filesystem::create_directories(folder);
    writeBytes(folder / "template.json", json.dump());
    return folder;
}

Json descriptorJSON(const Json& extra = Json::object())
{
    Json j{{"formatVersion", 1}, {"id", "flyer"}, {"canvas", {{"width", 1000}, {"height", 500}, {"dpi", 300}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return j;
}

TemplateBundle bundleOf(const Json& json)
{
    return TemplateBundle(Descriptor::fromJSON(json.dump()));
}

std::optional<FrameContent> frameOf(const LayerNode& node)
{
    const OpaqueContent* payload = node.kind.payload();
    if (!payload || payload->typeID != "core.frame") return std::nullopt;
    return payload->decode<FrameContent>();
}

DocumentState documentWithFrames()
{
    DocumentState doc(CanvasInfo(PixelSize{1000, 500}, ColorProfile::sRGB(), 254), {}, {});
    doc.insert(LayerNode(LayerID::make(), "Paint", LayerKind::pixel()), LayerPixels::emptyColor(), LayerTreePosition::top());
    FrameContent frame;
    frame.rect = PixelRect(100, 200, 300, 400);
    frame.cornerRadius = 10;
    frame.fit = FrameFitMode::fit;
    LayerNode frameNode(LayerID::make(), "Portrait", LayerKind::content(frame.content()));
    LayerNode group(LayerID::make(), "Group", LayerKind::group({frameNode}, true));
    doc.insert(group, LayerPixels{}, LayerTreePosition::top());
    OpaqueContent newer = frame.content();
    newer.version = 2;
    doc.insert(LayerNode(LayerID::make(), "Newer", LayerKind::content(newer)), LayerPixels{}, LayerTreePosition::top());
    doc.insert(LayerNode(LayerID::make(), "Broken", LayerKind::content(OpaqueContent("core.frame", 1, "[]"))),
               LayerPixels{}, LayerTreePosition::top());
    doc.guides.emplace_back(QUuid::createUuid(), GuideAxis::vertical, 100.0);
    doc.guides.emplace_back(QUuid::createUuid(), GuideAxis::horizontal, 2e6);
    doc.guidesLocked = true;
    return doc;
}

} // namespace

// ------------------------------------------------------------ reading

TEST(TemplateBundle, NewerAndUnreadableFormatsNameTheBundle)
{
    ScratchFolder scratch;
    struct Case {
        Json version;
        TemplateError::Kind kind;
    };
    const std::vector<Case> cases = {{2, TemplateError::Kind::newerVersion},
                                     {0, TemplateError::Kind::unreadable},
                                     {"1", TemplateError::Kind::unreadable},
                                     {nullptr, TemplateError::Kind::unreadable}};
    for (const Case& c : cases) {
        Json json = descriptorJSON();
        if (c.version.is_null()) json.erase("formatVersion");
        else json["formatVersion"] = c.version;
        const auto folder = bundleFolder(scratch, "Portrait.qvtemplate", json);
        try {
            (void)TemplateBundle::read(folder);
            ADD_FAILURE() << c.version;
        } catch (const TemplateError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.name(), "Portrait");
            if (c.kind == TemplateError::Kind::newerVersion) {
                EXPECT_EQ(error.version(), 2);
                EXPECT_EQ(error.message(), "The template \u201cPortrait\u201d was made with a newer version of Tavrin "
                                           "(format 2) and was skipped.");
            } else {
                EXPECT_EQ(error.message(), "The template \u201cPortrait\u201d could not be read.");
            }
        }
    }
}

TEST(TemplateBundle, FolderWithoutDescriptionOrPlainFileIsUnreadable)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "Empty.qvtemplate");
    writeBytes(scratch / "Flat.qvtemplate", descriptorJSON().dump());
    for (const char* name : {"Empty.qvtemplate", "Flat.qvtemplate", "Missing.qvtemplate"})
        EXPECT_THROW((void)TemplateBundle::read(scratch / name), TemplateError) << name;
    const auto damaged = bundleFolder(scratch, "Damaged.qvtemplate", descriptorJSON());
    std::filesystem::create_directories(damaged / "dokument.tavdoc");
    try {
        (void)TemplateBundle::read(damaged);
        ADD_FAILURE();
    } catch (const TemplateError& error) {
        EXPECT_EQ(error.kind(), TemplateError::Kind::unreadable);
        EXPECT_EQ(error.name(), "Damaged");
    }
}

TEST(TemplateBundle, ExampleAssetsOutsideTheFolderAreNeverOpened)
{
    EXPECT_TRUE(TemplateBundle::isPlainFileNameForAsset("beispiel.jpg"));
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../secret.jpg", ".hidden.jpg", "a/b.jpg", "a\\b.jpg",
                                   std::string(256, 'a')})
        EXPECT_FALSE(TemplateBundle::isPlainFileNameForAsset(name)) << name;

    ScratchFolder scratch;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((scratch / "secret.png").string()));
    const auto folder = bundleFolder(scratch, "Card.qvtemplate", descriptorJSON({{"exampleAsset", "../secret.png"}}));
    const TemplateBundle outside = TemplateBundle::read(folder);
    EXPECT_FALSE(outside.exampleImage);

    std::filesystem::copy_file(scratch / "secret.png", folder / "beispiel.png");
    writeBytes(folder / "template.json", descriptorJSON({{"exampleAsset", "beispiel.png"}}).dump());
    const TemplateBundle inside = TemplateBundle::read(folder);
    ASSERT_TRUE(inside.exampleImage);
    EXPECT_EQ(inside.exampleImage->pixelSize, (PixelSize{8, 6}));

    writeBytes(folder / "template.json", descriptorJSON({{"exampleAsset", "gone.png"}}).dump());
    EXPECT_FALSE(TemplateBundle::read(folder).exampleImage);
}

// ------------------------------------------------------------ making documents

TEST(TemplateBundle, PhysicalTemplateGivesCanvasGuidesAndFrames)
{
    const TemplateBundle bundle = bundleOf(descriptorJSON(
        {{"physical", {{"width", 210}, {"height", 297}}},
         {"title", {{"en", "Flyer"}, {"de", "Flyer"}}},
         {"guides", {{{"mm", 10}}, {{"axis", "vertical"}, {"mm", 1e9}}}},
         {"guidesLocked", true},
         {"checks", {{"frames", 2}}},
         {"layers",
          {{{"kind", "frame"}, {"name", {{"en", "First"}}}, {"rect_mm", {10, 10, 50, 50}}, {"cornerRadiusMM", -3}},
           {{"kind", "overlay"}},
           {{"kind", "cropmarks"}},
           {{"kind", "frame"}, {"name", {{"en", "Second"}}}, {"locked", true}, {"visible", false},
            {"cornerRadiusMM", 2.54}}}}}));
    const DocumentState doc = bundle.makeDocumentState(300.0);
    EXPECT_EQ(doc.canvas.size, (PixelSize{2480, 3508}));
    EXPECT_EQ(doc.canvas.dpi, 300);
    ASSERT_EQ(doc.guides.size(), 1u);
    EXPECT_NEAR(doc.guides[0].position, 10 / 25.4 * 300, 1e-9);
    EXPECT_EQ(doc.guides[0].axis, GuideAxis::horizontal);
    EXPECT_TRUE(doc.guidesLocked);

    ASSERT_EQ(doc.layers.size(), 3u);
    EXPECT_EQ(doc.layers[0].name, "Background");
    const TileGrid& background = *doc.pixels.at(doc.layers[0].id).color;
    EXPECT_TRUE(background.tiles().empty());
    EXPECT_EQ(background.fill(), (Float4{1, 1, 1, 1}));
    EXPECT_EQ(doc.layers[1].name, "First");
    EXPECT_EQ(doc.layers[2].name, "Second");
    const auto first = frameOf(doc.layers[1]);
    const auto second = frameOf(doc.layers[2]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->rect, PixelRect(118, 118, 591, 591));
    EXPECT_EQ(first->cornerRadius, 0);
    EXPECT_NEAR(second->cornerRadius, 30, 1e-9);
    EXPECT_EQ(second->rect, PixelRect(0, 0, 2480, 3508));
    EXPECT_TRUE(doc.layers[2].isVisible);
    EXPECT_EQ(doc.layers[2].locks, LayerLocks());

    EXPECT_EQ(doc.activeLayerID, doc.layers[2].id);
    EXPECT_EQ(doc.selectedLayerIDs, std::vector<LayerID>{doc.layers[2].id});
    ASSERT_TRUE(doc.metadata.contains("template.checks"));
    EXPECT_EQ(doc.metadata.at("template.checks").payload, R"({"frames":2})");
    const TemplateOrigin origin = doc.metadata.at("template.origin").decode<TemplateOrigin>();
    EXPECT_EQ(origin, (TemplateOrigin{"flyer", "Flyer"}));
    EXPECT_EQ(doc.metadata.at("template.origin").payload, R"({"id":"flyer","title":"Flyer"})");
}

TEST(TemplateBundle, WithoutPhysicalSizeTheResolutionChangesOnlyTheDocumentResolution)
{
    const TemplateBundle bundle = bundleOf(descriptorJSON(
        {{"background", "x"}, {"guides", {{{"mm", 25.4}}}}, {"layers", {{{"rect_mm", {25.4, 0, 25.4, 25.4}}}}}}));
    const DocumentState doc = bundle.makeDocumentState(150.0);
    EXPECT_EQ(doc.canvas.size, (PixelSize{1000, 500}));
    EXPECT_EQ(doc.canvas.dpi, 150);
    ASSERT_EQ(doc.guides.size(), 1u);
    EXPECT_NEAR(doc.guides[0].position, 300, 1e-9);
    EXPECT_EQ(frameOf(doc.layers.back())->rect, PixelRect(300, 0, 300, 300));

    EXPECT_EQ(bundle.makeDocumentState(0.5).canvas.dpi, 1);
    EXPECT_EQ(bundle.makeDocumentState(NAN).canvas.dpi, 72);
    EXPECT_EQ(bundle.makeDocumentState().canvas.dpi, 300);
}

TEST(TemplateBundle, TransparentTemplateHasNoBackgroundLayer)
{
    Json json = descriptorJSON({{"layers", {{{"kind", "frame"}}, {{"kind", "frame"}}}}});
    json["canvas"]["background"] = "transparent";
    const DocumentState doc = bundleOf(json).makeDocumentState();
    ASSERT_EQ(doc.layers.size(), 2u);
    EXPECT_TRUE(frameOf(doc.layers[0]));
    EXPECT_FALSE(doc.metadata.contains("template.checks"));

    json.erase("layers");
    const DocumentState empty = bundleOf(json).makeDocumentState();
    EXPECT_TRUE(empty.layers.empty());
    EXPECT_FALSE(empty.activeLayerID);
    EXPECT_TRUE(empty.selectedLayerIDs.empty());
}

TEST(TemplateBundle, StoredDocumentIsReturnedUnchanged)
{
    TemplateBundle bundle = bundleOf(descriptorJSON());
    bundle.document = documentWithFrames();
    const DocumentState doc = bundle.makeDocumentState(72.0);
    EXPECT_EQ(doc.canvas, bundle.document->canvas);
    EXPECT_EQ(doc.layers, bundle.document->layers);
    EXPECT_FALSE(doc.metadata.contains("template.origin"));
}

// ------------------------------------------------------------ writing

TEST(TemplateBundle, WritingWithEverythingOffLeavesOnlyTheDescription)
{
    ScratchFolder scratch;
    const auto to = scratch / "Mine.qvtemplate";
    std::filesystem::create_directories(to);
    writeBytes(to / "beispiel.jpg", "old");
    Descriptor descriptor = Descriptor::fromJSON(descriptorJSON({{"checks", {{"a", 1}}}, {"exampleAsset", "x.jpg"}}).dump());
    TemplateBundle::SaveOptions off;
    off.canvasAndResolution = off.guides = off.frames = off.checks = false;
    TemplateBundle::write(documentWithFrames(), to, descriptor, off);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(to)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"template.json"});
    const Json out = Json::parse(readBytes(to / "template.json"));
    for (const char* key : {"guides", "guidesLocked", "layers", "checks", "exampleAsset"})
        EXPECT_FALSE(out.contains(key)) << key;
    EXPECT_EQ(out["canvas"]["width"], 1000);
    // Nothing of the staging folder is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), std::filesystem::directory_iterator()), 1);
}

TEST(TemplateBundle, WritingDescribesTheDocumentAndReadsBack)
{
    ScratchFolder scratch;
    const auto to = scratch / "Nested" / "Mine.qvtemplate";
    Descriptor descriptor("mine", "print", Descriptor::LocalizedText("Meins", "Mine"), Descriptor::Canvas(1, 1));
    descriptor.formatVersion = 7;
    TemplateBundle::SaveOptions options;
    options.allLayersAsDocument = true;
    options.currentImageAsExample = true; // no filled frame: no example, no failure
    QImage preview(2048, 1024, QImage::Format_ARGB32);
    preview.fill(Qt::blue);
    const DocumentState doc = documentWithFrames();
    TemplateBundle::write(doc, to, descriptor, options, &preview);

    const TemplateBundle bundle = TemplateBundle::read(to);
    EXPECT_EQ(bundle.descriptor.formatVersion, 1);
    EXPECT_EQ(bundle.descriptor.canvas.width, 1000);
    EXPECT_EQ(bundle.descriptor.canvas.dpi, 254);
    EXPECT_EQ(bundle.descriptor.canvas.profile, "sRGB");
    EXPECT_FALSE(bundle.descriptor.exampleAsset);
    EXPECT_FALSE(std::filesystem::exists(to / "beispiel.jpg"));
    ASSERT_EQ(bundle.descriptor.guides.size(), 1u); // the guide beyond the limits is left out
    EXPECT_EQ(bundle.descriptor.guides[0].axis, "vertical");
    EXPECT_NEAR(bundle.descriptor.guides[0].mm, 10, 1e-9);
    EXPECT_TRUE(bundle.descriptor.guidesLocked);
    ASSERT_EQ(bundle.descriptor.layers.size(), 1u); // the frame inside the group; not the newer or broken ones
    const auto& spec = bundle.descriptor.layers[0];
    EXPECT_EQ(spec.name, Descriptor::LocalizedText("Portrait", "Portrait"));
    ASSERT_TRUE(spec.rect_mm);
    EXPECT_NEAR((*spec.rect_mm)[0], 10, 1e-9);
    EXPECT_NEAR((*spec.rect_mm)[3], 40, 1e-9);
    EXPECT_NEAR(spec.cornerRadiusMM, 1, 1e-9);
    EXPECT_EQ(spec.fit, FrameFitMode::fit);
    ASSERT_TRUE(bundle.preview);
    EXPECT_EQ(bundle.preview->size(), QSize(512, 256));
    ASSERT_TRUE(bundle.document);
    EXPECT_EQ(bundle.document->layers.size(), doc.layers.size());
}

TEST(TemplateBundle, FailedWriteKeepsTheExistingTemplate)
{
    ScratchFolder scratch;
    const auto to = scratch / "Mine.qvtemplate";
    Descriptor good("mine", "print", {}, Descriptor::Canvas(10, 10));
    TemplateBundle::write(documentWithFrames(), to, good);
    const std::string before = readBytes(to / "template.json");

    Descriptor bad = good;
    bad.id = "\xff\xfe"; // not UTF-8: the description cannot be encoded
    EXPECT_ANY_THROW(TemplateBundle::write(documentWithFrames(), to, bad));
    EXPECT_EQ(readBytes(to / "template.json"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), std::filesystem::directory_iterator()), 1);
}

TEST(TemplateBundle, ImagesAreReducedToTheirLongestEdge)
{
    struct Case {
        QSize size, expected;
    };
    for (const Case& c : std::vector<Case>{{{400, 300}, {400, 300}}, {{2048, 1024}, {512, 256}}, {{1000, 1}, {512, 1}}}) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::green);
        EXPECT_EQ(TemplateBundle::scaled(image, 512).size(), c.expected);
    }
}

TEST(TemplateBundle, PictureOfTheFirstFilledFrameBecomesTheExample)
{
    QImage picture(3200, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const auto png = TemplateBundle::encoded(picture, "PNG");
    ASSERT_TRUE(png);
    const DocumentSource source = DocumentSource::make(*png, "photo.png");

    DocumentState doc(CanvasInfo(PixelSize{1000, 500}, ColorProfile::sRGB(), 300), {}, {});
    doc.addSource(source);
    FrameContent empty;
    empty.rect = PixelRect(0, 0, 10, 10);
    FrameContent filled = empty;
    filled.sourceID = source.id;
    doc.insert(LayerNode(LayerID::make(), "Empty", LayerKind::content(empty.content())), LayerPixels{},
               LayerTreePosition::top());
    doc.insert(LayerNode(LayerID::make(), "Filled", LayerKind::content(filled.content())), LayerPixels{},
               LayerTreePosition::top());

    ScratchFolder scratch;
    const auto to = scratch / "Example.qvtemplate";
    TemplateBundle::SaveOptions options;
    options.currentImageAsExample = true;
    TemplateBundle::write(doc, to, Descriptor("ex", "print", {}, Descriptor::Canvas(1, 1)), options);

    const TemplateBundle bundle = TemplateBundle::read(to);
    EXPECT_EQ(bundle.descriptor.exampleAsset, std::optional<std::string>("beispiel.jpg"));
    ASSERT_TRUE(bundle.exampleImage);
    EXPECT_EQ(bundle.exampleImage->pixelSize, (PixelSize{1600, 400}));
    EXPECT_EQ(bundle.exampleImage->utType, "public.jpeg");
    // Frames made from the template name the example.
    const DocumentState made = TemplateBundle(bundle.descriptor).makeDocumentState();
    EXPECT_EQ(frameOf(made.layers.back())->exampleAsset, std::optional<std::string>("beispiel.jpg"));
}
