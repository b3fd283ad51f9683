// The Export As model: the start format, the remembered options, sizes and
// names, percent clamping, one job per export, progress that never goes back,
// cancelling and the document closing underneath.
#include "Features/FileIO/Export/ExportController.h"
#include "Features/FileIO/Export/FileIOSettings.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Support/UserDefaults.h"
#include "Core/Support/CoreErrors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::fileio;
using namespace tavrin::core::tests;

namespace {

struct ControllerFixture {
    std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore settings{*defaults};
    std::shared_ptr<core::JobCenter> jobs = std::make_shared<core::JobCenter>();
    std::shared_ptr<core::DocumentSession> session;
    QTemporaryDir dir;

    explicit ControllerFixture(core::PixelSize size = {40, 20}, std::string name = "Poster", bool painted = true)
    {
        core::DocumentState state = painted ? document(size, {pixelLayer("base")}, {colorGrid(core::PixelRect(size), {1, 0, 0, 1})})
                                            : document(size);
        session = core::DocumentSession::make(std::move(state), nullptr, jobs, nullptr, std::move(name), &roomyPool());
    }
    std::shared_ptr<ExportController> controller() { return ExportController::make(*session, settings, *jobs); }
    std::filesystem::path at(const std::string& name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
};

bool waitForEnd(const std::shared_ptr<core::TaskHandle>& task) { return spinUntil([&] { return task->isFinished(); }); }

} // namespace

TEST(ExportStartFormat, ResolvesToAWritableFormat)
{
    const std::set<std::string> noWebP{"public.png", "public.jpeg"};
    EXPECT_EQ(ExportStartFormat::fixedFormat(ExportFormat::webp).resolve(ExportFormat::jpeg, noWebP), ExportFormat::png);
    EXPECT_EQ(ExportStartFormat::fixedFormat(ExportFormat::pdf).resolve(ExportFormat::jpeg, {}), ExportFormat::pdf);
    EXPECT_EQ(ExportStartFormat::lastUsed().resolve(ExportFormat::jpeg, noWebP), ExportFormat::jpeg);
    EXPECT_EQ(ExportStartFormat::lastUsed().resolve(ExportFormat::heic, noWebP), ExportFormat::png);
}

TEST(ExportStartFormat, StoredFormAndDamagedValues)
{
    EXPECT_EQ(core::Json(ExportStartFormat::fixedFormat(ExportFormat::png)).dump(), R"({"fixed":{"_0":"png"}})");
    EXPECT_EQ(core::Json(ExportStartFormat::lastUsed()).dump(), R"({"lastUsed":{}})");
    EXPECT_EQ(core::Json::parse(R"({"fixed":{"_0":"tiff"},"other":1})").get<ExportStartFormat>(),
              ExportStartFormat::fixedFormat(ExportFormat::tiff));
    for (const char* bad : {R"({})", R"({"fixed":{"_0":"png"},"lastUsed":{}})", R"({"fixed":{}})",
                            R"({"fixed":{"_0":"xcf"}})", R"("png")"})
        EXPECT_THROW((void)core::Json::parse(bad).get<ExportStartFormat>(), std::exception) << bad;
}

TEST(ExportController, StartsWithTheResolvedFormatAndFullSizeOptions)
{
    ControllerFixture f;
    EXPECT_EQ(f.controller()->format(), ExportFormat::png);
    ImageExportOptions remembered;
    remembered.bitDepth = 16;
    remembered.percent = 50;
    remembered.quality = 0.4;
    f.settings.set(FileIOSettings::exportOptions, remembered);
    f.settings.set(FileIOSettings::exportStartFormat, ExportStartFormat::fixedFormat(ExportFormat::jpeg));
    auto c = f.controller();
    EXPECT_EQ(c->format(), ExportFormat::jpeg);
    // The depth stays until a format is chosen.
    EXPECT_EQ(c->options().bitDepth, 16);
    EXPECT_EQ(c->options().percent, 100);
    EXPECT_EQ(c->options().quality, 0.4);
    c->setFormat(ExportFormat::jpeg);
    EXPECT_EQ(c->options().bitDepth, 8);
}

TEST(ExportController, PercentAndPixelSides)
{
    ControllerFixture f({2000, 1000});
    auto c = f.controller();
    const struct {
        double written, stored;
    } cases[] = {{0, 0.01}, {1e6, 100000}, {std::nan(""), 100}, {INFINITY, 100}, {50, 50}};
    for (const auto& k : cases) {
        c->setPercent(k.written);
        EXPECT_EQ(c->percent(), k.stored) << k.written;
        EXPECT_EQ(c->options().sizeUnit, ExportSizeUnit::percent);
    }
    c->setPercent(3500);
    EXPECT_EQ(c->resultSize(), core::PixelSize(70000, 35000));
    EXPECT_FALSE(c->isSizeValid());
    c->setPixelWidth(0);
    EXPECT_EQ(c->options().sizeUnit, ExportSizeUnit::pixels);
    EXPECT_EQ(c->options().pixelWidth, 1);
    EXPECT_EQ(c->options().pixelHeight, 0);
    c->setPixelHeight(500);
    EXPECT_EQ(c->resultSize(), core::PixelSize(1000, 500));
}

TEST(ExportController, ValidSizes)
{
    const struct {
        core::PixelSize size;
        bool valid;
    } cases[] = {{{65535, 1}, true},       {{65536, 1}, false}, {{20000, 20000}, true},
                 {{20000, 20001}, false}, {{0, 100}, false}};
    for (const auto& k : cases)
        EXPECT_EQ(ExportController::isValidSize(k.size), k.valid) << k.size.width << "×" << k.size.height;
}

TEST(ExportController, SuggestedNames)
{
    const struct {
        core::PixelSize canvas;
        const char* name;
        ExportFormat format;
        const char* suggested;
    } cases[] = {{{30000, 20000}, "Poster", ExportFormat::psd, "Poster.psd"},
                 {{30001, 20000}, "Poster", ExportFormat::psd, "Poster.psb"},
                 {{30001, 20000}, "Poster", ExportFormat::jpeg, "Poster.jpg"},
                 {{10, 10}, "   ", ExportFormat::png, "Untitled.png"}};
    for (const auto& k : cases) {
        ControllerFixture f(k.canvas, k.name, false);
        auto c = f.controller();
        c->setFormat(k.format);
        EXPECT_EQ(c->suggestedFileName(), k.suggested);
    }
}

TEST(ExportController, ExportsOnceRemembersFormatAndFullSize)
{
    ControllerFixture f;
    auto c = f.controller();
    c->setFormat(ExportFormat::png);
    ImageExportOptions o = c->options();
    o.bitDepth = 16;
    c->setOptions(o);
    c->setPercent(50);
    std::optional<std::filesystem::path> finished;
    c->onFinish = [&](const std::filesystem::path& url) { finished = url; };
    auto first = c->exportTo(f.at("a.png"));
    c->report(0.3, "one");
    c->report(0.6, std::nullopt);
    c->report(0.5, std::nullopt);
    EXPECT_EQ(c->fraction(), 0.6);
    EXPECT_EQ(c->statusMessage(), std::optional<std::string>("one"));
    auto second = c->exportTo(f.at("b.png"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(f.jobs->jobs().size(), 1u);
    ASSERT_TRUE(waitForEnd(first));
    EXPECT_EQ(first->error(), nullptr);
    EXPECT_EQ(c->phase(), ExportController::Phase::finished("a.png"));
    EXPECT_EQ(c->fraction(), 1.0);
    EXPECT_EQ(finished, f.at("a.png"));
    EXPECT_TRUE(std::filesystem::exists(f.at("a.png")));
    EXPECT_FALSE(std::filesystem::exists(f.at("b.png")));
    const auto stored = f.settings.get(FileIOSettings::exportOptions);
    EXPECT_EQ(stored.percent, 100);
    EXPECT_EQ(stored.bitDepth, 16);
    auto next = f.controller();
    EXPECT_EQ(next->format(), ExportFormat::png);
    EXPECT_EQ(next->options().bitDepth, 16);
    next->setFormat(ExportFormat::jpeg);
    next->setFormat(ExportFormat::png);
    EXPECT_EQ(next->options().bitDepth, 8);
}

TEST(ExportController, CancellingReturnsToEditingAndRemembersNothing)
{
    ControllerFixture f({3000, 3000});
    auto c = f.controller();
    c->setFormat(ExportFormat::tiff);
    auto task = c->exportTo(f.at("big.tif"));
    c->job()->cancel();
    task->cancel();
    ASSERT_TRUE(waitForEnd(task));
    EXPECT_TRUE(holds<core::CancellationError>(task->error()));
    EXPECT_EQ(c->phase(), ExportController::Phase::editing());
    EXPECT_EQ(f.settings.get(FileIOSettings::exportFormat), "png");
    EXPECT_FALSE(std::filesystem::exists(f.at("big.tif")));
}

TEST(ExportController, FailureAndClosedDocument)
{
    ControllerFixture f({100, 50});
    auto c = f.controller();
    c->setFormat(ExportFormat::png);
    auto task = c->exportTo(f.at("missing-folder/x.png"));
    ASSERT_TRUE(waitForEnd(task));
    EXPECT_EQ(c->phase().kind, ExportController::Phase::Kind::failed);
    EXPECT_NE(task->error(), nullptr);
    f.session.reset();
    EXPECT_EQ(c->document(), nullptr);
    EXPECT_EQ(c->resultSize(), core::PixelSize(100, 50));
    EXPECT_EQ(c->suggestedFileName(), "Poster.png");
    auto none = c->exportTo(f.at("y.png"));
    EXPECT_EQ(c->phase(), ExportController::Phase::failed("There’s no open document to export."));
    ASSERT_TRUE(waitForEnd(none));
    EXPECT_TRUE(holds<ExportError>(none->error()));
}
