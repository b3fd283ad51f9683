// The preset import: scanning the chosen files and folders, reading one file
// safely, the report's totals and summary, the batched commit into the
// libraries, and the background run with its cancellation.
#include "Core/Jobs/Jobs.h"
#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"
#include "Features/Paint/Photoshop/PSByteReader.h"
#include "Features/Paint/Photoshop/PhotoshopImport.h"
#include "Features/Paint/Photoshop/PhotoshopImportRunner.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"
#include "PSTestBytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;
using pstest::Bytes;
using pstest::Writer;

class ImportFolder : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path put(const fs::path& relative, const Bytes& bytes = {}) const
    {
        const fs::path file = root() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }

private:
    QTemporaryDir dir_;
};

std::vector<std::string> importNames(const std::vector<fs::path>& files, const fs::path& root)
{
    std::vector<std::string> out;
    for (const fs::path& f : files) out.push_back(f.lexically_relative(root).string());
    return out;
}

template <class F>
std::optional<PSReadError> importErrorOf(F&& f)
{
    try {
        f();
    } catch (const PSReadError& e) {
        return e;
    }
    return std::nullopt;
}

/// A version 1 brush file of `count` sampled 2 × 2 tips.
Bytes importBrushFile(int count)
{
    Writer w;
    w.u16(1).u16(count);
    for (int i = 0; i < count; ++i) {
        Writer body;
        body.u32(0).u16(25);
        body.u8(1).zeros(8).u32(0).u32(0).u32(2).u32(2).u16(8).u8(0);
        body.u8(255).u8(128).u8(64).u8(0);
        w.u16(2).u32(std::uint32_t(body.size())).raw(body.b);
    }
    return w.b;
}

/// A gradient file whose only gradient is a noise gradient.
Bytes importNoiseOnlyGradientFile()
{
    Writer w;
    w.raw("8BGR").u16(5).u32(16);
    pstest::descriptorHead(w, "null", 1);
    w.key("GrdL").raw("VlLs").u32(1);
    w.raw("Objc");
    pstest::descriptorHead(w, "Grdn", 1);
    w.key("Grad").raw("Objc");
    pstest::descriptorHead(w, "Grdn", 1);
    w.key("GrdF").raw("enum").key("GrdF").key("ClNs");
    return w.b;
}

// ------------------------------------------------------------ scan

TEST_F(ImportFolder, ScanKeepsPresetFilesSortedOnceAndSkipsHiddenAndLinkedFolders)
{
    put("a.abr");
    put("c.ABR");
    put(".hidden.abr");
    put("notes.txt");
    put("sub/b.grd");
    put(".secret/d.abr");
    fs::create_directory_symlink(root() / "sub", root() / "linked");
    const std::vector<std::string> expected = {"a.abr", "c.ABR", "sub/b.grd"};
    EXPECT_EQ(importNames(PhotoshopImporter::scan({root()}), root()), expected);
    // The folder twice (once spelt with "."), and a file inside it: each file once.
    EXPECT_EQ(PhotoshopImporter::scan({root(), root() / "a.abr", root() / ".", root() / "missing.abr"}).size(), 3u);
    EXPECT_TRUE(PhotoshopImporter::scan({root() / "missing"}).empty());
}

TEST_F(ImportFolder, AFolderScanStopsAtFiveThousandFiles)
{
    for (int i = 0; i < 5003; ++i) put("many/f" + std::to_string(10000 + i) + ".abr");
    const fs::path later = put("later.grd");
    const std::vector<fs::path> found = PhotoshopImporter::scan({root() / "many", later});
    EXPECT_EQ(found.size(), 5000u);
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    EXPECT_EQ(std::count(found.begin(), found.end(), later), 0);
}

// ------------------------------------------------------------ parse

TEST_F(ImportFolder, ParseRefusesWhatIsNoRegularPresetFileWithoutWaiting)
{
    const fs::path fifo = root() / "x.abr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root() / "zero.abr");
    const fs::path big = root() / "big.grd";
    std::ofstream(big).close();
    fs::resize_file(big, 1'073'741'825);
    put("notes.TXT");

    QElapsedTimer clock;
    clock.start();
    struct Case {
        fs::path file;
        PSReadError error;
    };
    const std::vector<Case> cases = {
        {fifo, PSReadError::notSupported("keine reguläre Datei")},
        {root() / "zero.abr", PSReadError::notSupported("keine reguläre Datei")},
        {big, PSReadError::implausible("Datei 1024 MB")},
        {root() / "notes.TXT", PSReadError::notSupported("TXT")},
        {put("empty.abr", Bytes{0, 1, 0, 0}), PSReadError::implausible("keine lesbare Spitze")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importErrorOf([&] { PhotoshopImporter::parse(c.file); }), c.error) << c.file;
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_THROW(PhotoshopImporter::parse(root() / "gone.abr"), core::Error);
}

TEST_F(ImportFolder, TheSizeLimitLetsTheLimitItselfPass)
{
    const fs::path ten = put("ten.aco", Bytes(10, 7));
    EXPECT_EQ(PhotoshopImporter::readPresetBytes(ten, 10).size(), 10u);
    EXPECT_EQ(importErrorOf([&] { PhotoshopImporter::readPresetBytes(ten, 9); }), PSReadError::implausible("Datei 0 MB"));
}

TEST_F(ImportFolder, ParseReadsEachKind)
{
    const fs::path abr = fs::path(TAVRIN_SHARED_FIXTURES) / "presets" / "abr" / "simple" / "src.abr";
    if (!fs::exists(abr)) GTEST_SKIP() << "shared preset files missing";
    fs::copy_file(abr, root() / "SET.ABR");
    const PhotoshopParsedFile brushes = PhotoshopImporter::parse(root() / "SET.ABR");
    EXPECT_EQ(brushes.kind, PhotoshopPresetKind::brushes);
    EXPECT_EQ(brushes.setName, "SET");
    EXPECT_FALSE(brushes.tips.empty());
    EXPECT_FALSE(brushes.version.empty());

    const PhotoshopParsedFile kiwi =
        PhotoshopImporter::parse(fs::path(TAVRIN_SHARED_FIXTURES) / "presets" / "grd" / "kiwi.grd");
    EXPECT_EQ(kiwi.kind, PhotoshopPresetKind::gradients);
    EXPECT_EQ(kiwi.setName, "kiwi");
    EXPECT_FALSE(kiwi.gradients.empty());

    const PhotoshopParsedFile noise = PhotoshopImporter::parse(put("a.b.grd", importNoiseOnlyGradientFile()));
    EXPECT_EQ(noise.setName, "a.b");
    EXPECT_TRUE(noise.gradients.empty());
    EXPECT_EQ(noise.skippedNoiseGradients, 1);
}

// ------------------------------------------------------------ report

TEST(PhotoshopImportReport, SummaryLines)
{
    core::BrushLibrary::ImportedTip noted;
    noted.notes = {core::BrushImportNote::tilt};
    PhotoshopParsedFile brushes;
    brushes.kind = PhotoshopPresetKind::brushes;
    brushes.tips.resize(3);
    PhotoshopParsedFile approximated = brushes;
    approximated.tips = {noted};
    approximated.skippedTips = 2;
    PhotoshopParsedFile patterns;
    patterns.kind = PhotoshopPresetKind::patterns;
    patterns.skippedPatterns = {{PATSkipReason::indexedColor, 3}};

    struct Case {
        std::vector<PhotoshopParsedFile> files;
        int failures;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {{}, 0, "Nothing imported"},
        {{}, 2, "2 files failed"},
        {{brushes}, 2, "3 brushes from 1 files · 2 files failed"},
        {{approximated, patterns}, 0, "1 brushes from 1 files · 1 approximated · 5 skipped"},
    };
    for (const Case& c : cases) {
        PhotoshopImportReport report;
        for (const auto& f : c.files) report.add(f);
        for (int i = 0; i < c.failures; ++i) report.failures.push_back({"f", "r"});
        EXPECT_EQ(report.summary(), c.summary);
    }
}

TEST(PhotoshopImportReport, AddCountsPerKind)
{
    PhotoshopParsedFile round;
    round.kind = PhotoshopPresetKind::brushes;
    round.setName = "Round";
    round.tips.resize(3);
    PhotoshopParsedFile swatches;
    swatches.kind = PhotoshopPresetKind::swatches;
    swatches.swatches = {{"a", {}, ACOReader::Space::lab}, {"b", {}, ACOReader::Space::rgb},
                         {"c", {}, ACOReader::Space::wideCMYK}};
    PhotoshopParsedFile noGradients;
    noGradients.kind = PhotoshopPresetKind::gradients;
    PhotoshopImportReport report;
    report.add(round);
    report.add(swatches);
    report.add(noGradients);
    EXPECT_EQ(report.fullyApproximatedSets, std::vector<std::string>{"Round"});
    EXPECT_TRUE(report.tipsByVersion.empty());
    EXPECT_EQ(report.approximatedSwatches, 2);
    EXPECT_EQ(report.gradientFiles, 1);
    EXPECT_EQ(report.filesRead, 3);
}

// ------------------------------------------------------------ commit

PhotoshopParsedFile importTips(int count, std::int64_t maskBytes)
{
    PhotoshopParsedFile file;
    file.kind = PhotoshopPresetKind::brushes;
    file.setName = "Tips";
    for (int i = 0; i < count; ++i) {
        core::BrushLibrary::ImportedTip tip;
        tip.name = "Tip " + std::to_string(i);
        tip.hardness = 0.5f;
        if (maskBytes > 0) {
            const std::int64_t width = maskBytes % 600 == 0 ? 600 : 512;
            tip.mask = core::BrushTipMask::make("", width, maskBytes / width,
                                                std::vector<std::uint8_t>(std::size_t(maskBytes), 200));
        }
        file.tips.push_back(std::move(tip));
    }
    return file;
}

/// The tips of the one group in the brush folder as its index lists them now.
std::size_t importIndexedTips(const fs::path& folder)
{
    const auto groups = core::BrushLibrary::list(folder).groups;
    return groups.empty() ? 0 : groups.back().tips.size();
}

TEST_F(ImportFolder, BrushBatchesByCountAndBytes)
{
    struct Case {
        int tips;
        std::int64_t maskBytes;
        std::vector<std::size_t> indexed;  ///< tips in the index after each write
    };
    const std::vector<Case> cases = {
        {200, 0, {64, 128, 192, 200}},
        {3, 300000, {1, 2, 3}},
        {2, 262144, {2}},
    };
    for (const Case& c : cases) {
        const fs::path folder = root() / ("brushes" + std::to_string(c.tips));
        const PhotoshopParsedFile file = importTips(c.tips, c.maskBytes);
        std::vector<std::size_t> seen;
        std::function<void()> hop = [&] { seen.push_back(importIndexedTips(folder)); };
        core::runSync(PhotoshopImportRunner::commit(file, folder, {}, {}, {}, hop));
        EXPECT_EQ(seen, c.indexed) << c.tips;
        const core::BrushGroup group = core::BrushLibrary::list(folder).groups.at(0);
        const core::BrushTipResource& first = group.tips.front();
        if (c.maskBytes == 0) {
            EXPECT_EQ(first.shape, core::BrushTipResource::Shape::round(0.5f));
            EXPECT_EQ(first.notes, std::vector<core::BrushImportNote>{core::BrushImportNote::computedTipApproximated});
        } else {
            const auto* bitmap = first.shape.asBitmap();
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->file, core::uuidString(first.id) + ".png");
            EXPECT_TRUE(fs::exists(folder / core::uuidString(group.id) / "spitzen" / bitmap->file));
        }
    }
}

TEST_F(ImportFolder, ALongBrushFileRewritesItsIndexOnlyAsItGrowsByAQuarter)
{
    const PhotoshopParsedFile file = importTips(2000, 0);
    std::vector<std::size_t> seen;
    std::function<void()> hop = [&] { seen.push_back(importIndexedTips(root())); };
    core::runSync(PhotoshopImportRunner::commit(file, root(), {}, {}, {}, hop));
    ASSERT_EQ(seen.size(), 32u);  // one call per batch of 64
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_LT(seen.size(), 20u);
    EXPECT_EQ(seen.back(), 2000u);
}

TEST_F(ImportFolder, TheSameFileTwiceGivesTwoGroupsInOrder)
{
    const PhotoshopParsedFile file = importTips(2, 0);
    core::runSync(PhotoshopImportRunner::commit(file, root(), {}, {}, {}));
    core::runSync(PhotoshopImportRunner::commit(file, root(), {}, {}, {}));
    const auto groups = core::BrushLibrary::list(root()).groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].order, 0);
    EXPECT_EQ(groups[1].order, 1);
    EXPECT_EQ(groups[0].name, groups[1].name);
    EXPECT_NE(groups[0].id, groups[1].id);
}

TEST(PhotoshopImportCommit, SwatchEntries)
{
    struct Case {
        PSSwatchColor swatch;
        std::string name, space;
        bool approximate;
    };
    const std::vector<Case> cases = {
        {{"Sky\tBlue\n", {}, ACOReader::Space::rgb}, "SkyBlue", "RGB", false},
        {{std::string(150, 'x'), {}, ACOReader::Space::hsb}, std::string(120, 'x'), "HSB", false},
        {{"Grey", {}, ACOReader::Space::grayscale}, "Grey", "Grayscale", false},
        {{"Lab", {}, ACOReader::Space::lab}, "Lab", "Lab", true},
        {{"Print", {}, ACOReader::Space::cmyk}, "Print", "CMYK", true},
        {{"Wide", {}, ACOReader::Space::wideCMYK}, "Wide", "CMYK", true},
    };
    for (const Case& c : cases) {
        const SwatchSet::Entry entry = PhotoshopImportRunner::swatchEntry(c.swatch);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.space, c.space);
        EXPECT_EQ(entry.isApproximate, c.approximate) << c.name;
    }
}

// ------------------------------------------------------------ the run

struct ImportRunResult {
    std::vector<PhotoshopImportReport> finished;
    std::vector<std::optional<double>> fractions;
};

class ImportRun : public ImportFolder {
protected:
    void SetUp() override
    {
        jobs_ = std::make_shared<core::JobCenter>();
        runner_.brushDirectory = root() / "brushes";
        runner_.gradientDirectory = root() / "gradients";
        runner_.swatchDirectory = root() / "swatches";
        runner_.patternDirectory = root() / "patterns";
    }
    std::shared_ptr<core::JobHandle> start(std::vector<fs::path> urls)
    {
        auto handle = runner_.start(std::move(urls), *jobs_,
                                    [this](const PhotoshopImportReport& report) { result_.finished.push_back(report); });
        subscription_ = jobs_->observe([this, id = handle->id()] {
            for (const core::JobInfo& info : jobs_->jobs())
                if (info.id == id && info.fraction &&
                    (result_.fractions.empty() || result_.fractions.back() != info.fraction))
                    result_.fractions.push_back(info.fraction);
        });
        return handle;
    }
    void waitForEnd(std::size_t runs = 1)
    {
        QElapsedTimer clock;
        clock.start();
        while (result_.finished.size() < runs && clock.elapsed() < 20000) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    core::JobState stateOf(const QUuid& id) const
    {
        for (const core::JobInfo& info : jobs_->jobs())
            if (info.id == id) return info.state;
        return core::JobState::queued();
    }

    std::shared_ptr<core::JobCenter> jobs_;
    PhotoshopImportRunner runner_;
    ImportRunResult result_;
    core::Subscription subscription_;
};

TEST_F(ImportRun, NothingChosenEndsAtOnceWithAnEmptyReport)
{
    const auto handle = start({root() / "missing"});
    EXPECT_TRUE(runner_.isRunning().peek());
    waitForEnd();
    ASSERT_EQ(result_.finished.size(), 1u);
    EXPECT_EQ(result_.finished[0].filesTotal, 0);
    EXPECT_EQ(result_.fractions, (std::vector<std::optional<double>>{0.0}));
    EXPECT_FALSE(runner_.isRunning().peek());
    EXPECT_EQ(stateOf(handle->id()), core::JobState::finished());
}

TEST_F(ImportRun, ACancellationDuringTheThirdBatchKeepsThreeBatches)
{
    put("in/a.abr", importBrushFile(300));
    put("in/b.grd", importNoiseOnlyGradientFile());
    int writes = 0;
    std::shared_ptr<core::JobHandle> handle;
    runner_.onLibraryWrite = [&] {
        if (++writes == 3) handle->cancel();
    };
    handle = start({root() / "in"});
    waitForEnd();
    ASSERT_EQ(result_.finished.size(), 1u);
    const PhotoshopImportReport& report = result_.finished[0];
    EXPECT_TRUE(report.wasCancelled);
    EXPECT_EQ(report.filesRead, 0);
    EXPECT_EQ(report.tips, 0);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(runner_.revision().peek(), 0);
    const auto groups = core::BrushLibrary::list(root() / "brushes").groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].tips.size(), 192u);
    EXPECT_EQ(stateOf(handle->id()), core::JobState::finished());
}

TEST_F(ImportRun, AnUnwritableBrushLibraryFailsBrushFilesOnly)
{
    put("brushes", Bytes{1});  // a file where the folder should be
    put("in/a.abr", importBrushFile(2));
    put("in/b.grd", importNoiseOnlyGradientFile());
    const fs::path kiwi = fs::path(TAVRIN_SHARED_FIXTURES) / "presets" / "grd" / "kiwi.grd";
    std::vector<fs::path> urls = {root() / "in"};
    if (fs::exists(kiwi)) urls.push_back(kiwi);
    start(urls);
    waitForEnd();
    ASSERT_EQ(result_.finished.size(), 1u);
    const PhotoshopImportReport& report = result_.finished[0];
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, "a.abr");
    EXPECT_EQ(report.failures[0].reason, "“a” could not be written.");
    EXPECT_EQ(report.gradientFiles, fs::exists(kiwi) ? 2 : 1);
    EXPECT_EQ(runner_.revision().peek(), report.gradientFiles);  // the noise-only file counts too
    EXPECT_EQ(result_.fractions.back(), 1.0);
    if (fs::exists(kiwi)) {
        EXPECT_EQ(GradientLibrary::list(root() / "gradients").sets.size(), 1u);
    }
}

TEST_F(ImportRun, TwoOverlappingRunsBothFinish)
{
    put("in/a.abr", importBrushFile(2));
    start({root() / "in"});
    start({root() / "in"});
    waitForEnd(2);
    EXPECT_EQ(result_.finished.size(), 2u);
    EXPECT_FALSE(runner_.isRunning().peek());
    EXPECT_EQ(core::BrushLibrary::list(root() / "brushes").groups.size(), 2u);
}

} // namespace
} // namespace tavrin::paint
