// Speed of the brushes panel to its first paint (offscreen): a library of 50
// groups of 100 bitmap tips against one group of 50. Only the tiles that
// scroll into view are painted and ask for thumbnails, so the large library
// should cost little more than the small one.
#include "Core/Painting/BrushLibrary.h"
#include "Core/Testing/ProbeContexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Paint/UI/PresetsPanel.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using namespace tavrin;

namespace {

namespace fs = std::filesystem;

void ensurePresetsApplication()
{
    static int argc = 1;
    static char name[] = "MalvoBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Never destroyed: a QApplication ended by the exit handlers crashes in Qt GUI's own clean-up.
        new QApplication(argc, argv);
    }
}

/// A brush library of `groups` groups of `tips` bitmap tips each; the tip
/// images are copies of one written image, so making the library is quick.
struct PresetsBenchLibrary {
    QTemporaryDir dir;
    fs::path root;

    PresetsBenchLibrary(int groups, int tips) : root(fs::path(dir.path().toStdString()) / "Pinsel")
    {
        std::vector<std::uint8_t> coverage(32 * 32);
        for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = std::uint8_t((i * 37) % 256);
        core::BrushLibrary::ImportedTip seed;
        seed.name = "Seed";
        seed.mask = core::BrushTipMask::make(32, 32, coverage, core::uuidString(core::Uuid::random()));
        for (int g = 0; g < groups; ++g) {
            core::BrushGroup group = core::BrushLibrary::importSet("Group " + std::to_string(g), {seed}, root);
            const fs::path folder = root / core::uuidString(group.id) / core::BrushLibrary::tipsDirectoryName;
            const fs::path image = folder / (core::uuidString(group.tips[0].id) + ".png");
            const core::BrushTipResource first = group.tips[0];
            group.tips.clear();
            for (int t = 0; t < tips; ++t) {
                const core::Uuid id = core::Uuid::random();
                const std::string file = core::uuidString(id) + ".png";
                fs::copy_file(image, folder / file, fs::copy_options::overwrite_existing);
                group.tips.push_back(core::BrushTipResource(id, "Tip " + std::to_string(t),
                                                            core::BrushTipResource::Shape::bitmap(file, 32, 32),
                                                            first.diameter, first.spacing, 0, 1, {}, {}));
            }
            core::BrushLibrary::write(group, {}, root);
        }
    }
};

/// The panel made, shown and painted once, over a library of `range(0)` tips.
void BM_BrushesTab_Show(benchmark::State& state)
{
    ensurePresetsApplication();
    const int total = int(state.range(0));
    const int perGroup = total >= 100 ? 100 : total;
    static std::map<int, std::unique_ptr<PresetsBenchLibrary>> libraries;
    auto& library = libraries[total];
    if (!library) library = std::make_unique<PresetsBenchLibrary>(total / perGroup, perGroup);

    paint::BrushCatalog brushes(library->root);
    brushes.reload();
    paint::GradientCatalog gradients(library->root / "none");
    paint::SwatchCatalog swatches(library->root / "none");
    paint::PatternCatalog patterns(library->root / "none");
    gradients.reload();
    swatches.reload();
    patterns.reload();
    core::MockCommandContext context(nullptr, std::make_shared<core::FeatureRegistry>());

    for (auto _ : state) {
        brushes.clearThumbnails();
        core::BrushLibrary::clearMaskCache();
        paint::PresetsPanelView view(paint::PresetsPanelView::Tab::brushes, context,
                                     {&brushes, &gradients, &swatches, &patterns});
        view.resize(280, 600);
        view.show();
        QApplication::processEvents();
        const QPixmap painted = view.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
    state.counters["thumbnails"] = double(brushes.thumbnailCount());
}
BENCHMARK(BM_BrushesTab_Show)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
