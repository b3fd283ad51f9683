// Text layers through their content handler: migration, rendering (with a
// missing face and its German log line), transforms, status and summaries.
#include "Features/Text/Handlers/TextLayerHandler.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace tavrin;
using namespace tavrin::text;

namespace {

TextLayerModel handlerModel(std::string text = "Word", double size = 24)
{
    TextLayerModel m;
    m.text = std::move(text);
    m.size = size;
    return m;
}

// Collects the text category's log lines while it lives.
class TextLogLines {
public:
    TextLogLines()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&TextLogLines::handle);
    }
    ~TextLogLines() { qInstallMessageHandler(previous_); }
    static std::vector<std::pair<QtMsgType, std::string>>& lines()
    {
        static std::vector<std::pair<QtMsgType, std::string>> all;
        return all;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static std::mutex lock;
        std::lock_guard guard(lock);
        if (context.category && std::string(context.category) == "local.tavrin.text")
            lines().emplace_back(type, message.toStdString());
    }
    QtMessageHandler previous_;
};

} // namespace

TEST(TextLayerHandler, MigrateRefusesNewerVersionsAndForeignTypes)
{
    const TextLayerHandler& handler = *TextLayerHandler::shared();
    core::OpaqueContent stored = content(handlerModel());
    EXPECT_EQ(decode<TextLayerModel>(handler.migrate(stored)), handlerModel());
    stored.version = 2;
    try {
        (void)handler.migrate(stored);
        FAIL();
    } catch (const core::ContentError& e) {
        EXPECT_STREQ(e.what(), "The layer content has an unsupported version (2).");
    }
    stored.version = 1;
    stored.typeID = "text.shape";
    EXPECT_THROW((void)handler.migrate(stored), ContentModelError);
}

TEST(TextLayerHandler, SummaryNamesTextFamilyAndEffectiveSize)
{
    const TextLayerHandler& handler = *TextLayerHandler::shared();
    TextLayerModel m = handlerModel("Word", 24);
    m.transform = ContentMatrix(2, 0, 0, 2, 0, 0);
    EXPECT_EQ(handler.accessibilitySummary(content(m)), "Text layer “Word”, Helvetica Neue, 48 px");
    struct Case {
        double size;
        std::string text;
    };
    for (const Case& c : {Case{12.34, "12.3"}, Case{12, "12"}}) {
        const std::string summary = handler.accessibilitySummary(content(handlerModel("Word", c.size)));
        EXPECT_EQ(summary, "Text layer “Word”, Helvetica Neue, " + c.text + " px");
    }
    EXPECT_EQ(handler.accessibilitySummary(core::OpaqueContent("text.layer", 1, "{}")), "Text layer (unreadable)");
}

TEST(TextLayerHandler, MissingFaceIsReportedEverywhere)
{
    const TextLayerHandler& handler = *TextLayerHandler::shared();
    EXPECT_TRUE(handler.canRender(content(handlerModel())));
    EXPECT_EQ(handler.status(content(handlerModel())), std::nullopt);

    TextLayerModel missing = handlerModel();
    missing.font = {"NotInstalled-Regular", "Not Installed", "Regular"};
    EXPECT_FALSE(handler.canRender(content(missing)));
    EXPECT_EQ(handler.status(content(missing)),
              (core::LayerContentStatus{"exclamationmark.triangle.fill", "Font “NotInstalled-Regular” is missing"}));
    EXPECT_EQ(handler.accessibilitySummary(content(missing)),
              "Text layer “Word”, Not Installed, 24 px, Font “NotInstalled-Regular” is missing");
    EXPECT_NE(TextLayerStatus::missingFontMessage(missing).find("“NotInstalled-Regular” is not installed"),
              std::string::npos);
    EXPECT_NE(TextLayerStatus::missingFontMessage(missing).find("then “Liberation Sans"), std::string::npos);

    TextLayerModel unnamed = handlerModel();
    unnamed.font.postScriptName.clear();
    EXPECT_FALSE(handler.canRender(content(unnamed)));
    // A damaged payload is left to rasterizing, which reports it.
    EXPECT_TRUE(handler.canRender(core::OpaqueContent("text.layer", 1, "not json")));
    EXPECT_EQ(handler.status(core::OpaqueContent("text.layer", 1, "not json")), std::nullopt);
}

TEST(TextLayerHandler, TransformedChangesOnlyThePlacement)
{
    const TextLayerHandler& handler = *TextLayerHandler::shared();
    const core::OpaqueContent stored = content(handlerModel());
    const auto moved = handler.transformed(stored, core::AffineTransform::translation(5, 6));
    ASSERT_TRUE(moved);
    core::Json before = core::json::parse(stored.payload), after = core::json::parse(moved->payload);
    EXPECT_EQ(after["transform"]["tx"], 5);
    after.erase("transform");
    before.erase("transform");
    EXPECT_EQ(before, after);
    EXPECT_EQ(handler.transformed(stored, core::AffineTransform::scale(0, 0)), std::nullopt);
    core::Json noSize = core::json::parse(stored.payload);
    noSize.erase("size");
    EXPECT_EQ(handler.transformed(core::OpaqueContent("text.layer", 1, noSize.dump()), {}), std::nullopt);
}

TEST(TextLayerHandler, RasterizeDrawsTheSanitizedTextAndLogsAMissingFace)
{
    using namespace tavrin::core::tests;
    const core::DocumentState state = document({400, 200});
    TextLayerModel m = handlerModel("IIII", 9000);  // drawn at 5000 after sanitizing
    // The stem of "I" lies 0.094 … 0.185 em from its origin: x −130 … 325 at
    // size 5000 (x 246 … 1065 at 9000).
    m.transform = ContentMatrix::translation({-600, 150});
    {
        RecordingContext ctx(state);
        const core::TileGrid grid = core::runSync(TextLayerHandler::shared()->rasterize(content(m), state.canvas, *ctx));
        EXPECT_GT(grid.pixel(100, 120)[3], 0.9f);
    }
    m.transform = ContentMatrix::translation({10, 150});
    TextLogLines log;
    m.size = 100;
    m.font = {"NotInstalled-Regular", "Not Installed", "Regular"};
    RecordingContext ctx(state);
    const core::TileGrid grid = core::runSync(TextLayerHandler::shared()->rasterize(content(m), state.canvas, *ctx));
    // The stem of the first "I" at x ≈ 10 + 7 … 10 + 20, above the baseline at y 150.
    float ink = 0;
    for (int x = 10; x < 40; ++x) ink = std::max(ink, grid.pixel(x, 120)[3]);
    EXPECT_GT(ink, 0.9f);
    EXPECT_EQ(grid.pixel(5, 120)[3], 0.0f);
    ASSERT_EQ(TextLogLines::lines().size(), 1u);
    EXPECT_EQ(TextLogLines::lines()[0].first, QtCriticalMsg);
    EXPECT_EQ(TextLogLines::lines()[0].second,
              "Textebene mit fehlender Schrift NotInstalled-Regular wird mit Ersatzschrift neu gesetzt");
}
