// Opening and saving through the document class the 8-layer 4096 × 4096
// document of the package benchmarks (BrakelBench's BM_PackageRead and
// BM_PackageWrite): what the document adds to the package, the hop to a
// worker and back and the preview, should stay small. The plain package
// read and write of the same document run here too, so that each pair can
// be compared within one run on a busy machine.
#include "EightLayerDocument.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/UserDefaults.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

using namespace tavrin;
using namespace tavrin::app;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    const core::DocumentState state = core::bench::eightLayers::eightLayerDocument();
    DocumentController documents;
    AppServices services{documents};
    TavrinDocument* document = nullptr;
    fs::path folder;
    fs::path package;

    Fixture()
    {
        services.setUp({});
        documents.setServices(&services);
        folder = fs::temp_directory_path() /
                 ("tavrin-bench-document-" + QString::number(QRandomGenerator::global()->generate64(), 36).toStdString());
        fs::create_directories(folder);
        package = folder / "Bench.tavdoc";
        document = documents.openUntitledDocument(state, "Bench", false);
        core::runSync(document->save(package, std::string(TavrinDocument::nativeType), SaveOperation::saveTo));
    }
    ~Fixture()
    {
        documents.releaseAll();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Released before the application object goes, with the windows it made.
std::unique_ptr<Fixture> shared;

Fixture& fixture()
{
    if (!shared) shared = std::make_unique<Fixture>();
    return *shared;
}

void BM_OpenPackage8Layers(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TavrinDocument opened(f.documents);
        core::runSync(opened.readContents(f.package));
        benchmark::DoNotOptimize(opened.fileType());
    }
}
BENCHMARK(BM_OpenPackage8Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_SavePackage8Layers(benchmark::State& state)
{
    Fixture& f = fixture();
    int run = 0;
    for (auto _ : state) {
        const fs::path to = f.folder / ("Save" + std::to_string(run++) + ".tavdoc");
        core::runSync(f.document->save(to, std::string(TavrinDocument::nativeType), SaveOperation::saveTo));
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SavePackage8Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PackageRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(core::TavdocFormat::read(f.package).layers.size());
}
BENCHMARK(BM_PackageRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PackageWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    int run = 0;
    for (auto _ : state) {
        const fs::path to = f.folder / ("Write" + std::to_string(run++) + ".tavdoc");
        core::TavdocFormat::write(f.state, to);
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Quiet, with windows kept aside, and no trace in the user's settings.
    setenv("TAVRIN_TEST_HOST", "1", 1);
    QApplication app(argc, argv);
    core::UserDefaults::useTemporaryDomain();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
