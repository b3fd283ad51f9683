// The program's list of feature packages: each package library that exists
// is registered once, in catalogue order, and the registry finds nothing
// wrong with what they contribute.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "Core/Actions/ForeignActionSources.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Selection/SelectionPackage.h"
#include "Features/Text/TextPackage.h"
#include "UI/Widgets/SystemSymbols.h"

#include "Core/Support/Localized.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::app;

namespace {

bool catalogueHolds(void (*registerIn)(core::FeatureRegistry&))
{
    const auto& packages = FeatureCatalog::packages();
    return std::count_if(packages.begin(), packages.end(), [&](const FeatureCatalog::Register& r) {
               const auto* target = r.target<void (*)(core::FeatureRegistry&)>();
               return target && *target == registerIn;
           }) == 1;
}

} // namespace

TEST(FeatureList, TheLayersPackageIsRegisteredOnce)
{
    EXPECT_TRUE(catalogueHolds(&layers::LayersPackage::registerIn));
}

TEST(FeatureList, TheSelectionPackageIsRegisteredOnceAndFirst)
{
    EXPECT_TRUE(catalogueHolds(&selection::SelectionPackage::registerIn));
    const auto* first = FeatureCatalog::packages().front().target<void (*)(core::FeatureRegistry&)>();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, &selection::SelectionPackage::registerIn);
}

TEST(FeatureList, TheTextPackageIsRegisteredOnceAfterTheLayersPackage)
{
    EXPECT_TRUE(catalogueHolds(&text::TextPackage::registerIn));
    const auto& packages = FeatureCatalog::packages();
    const auto position = [&](void (*registerIn)(core::FeatureRegistry&)) {
        return std::find_if(packages.begin(), packages.end(), [&](const FeatureCatalog::Register& r) {
            const auto* target = r.target<void (*)(core::FeatureRegistry&)>();
            return target && *target == registerIn;
        });
    };
    EXPECT_LT(position(&layers::LayersPackage::registerIn), position(&text::TextPackage::registerIn));
}

// A symbol missing from the table leaves an empty button or menu picture.
TEST(FeatureList, EverySymbolTheProgramRegistersHasAPicture)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    const core::FeatureRegistry& registry = *services.registry;
    const auto known = [](const std::string& symbol) {
        return symbol.empty() || ui::SystemSymbols::lookup(symbol).has_value();
    };
    for (const auto& [id, command] : registry.commands())
        EXPECT_TRUE(known(command.symbol.value_or(""))) << id << ": " << *command.symbol;
    for (const core::PanelDescriptor& panel : registry.panels())
        EXPECT_TRUE(known(panel.symbol)) << panel.id << ": " << panel.symbol;
    for (const core::ToolbarItemDescriptor& item : registry.toolbarItems())
        EXPECT_TRUE(known(item.symbol)) << item.symbol;
    for (const core::SettingsPaneDescriptor& pane : registry.settingsPanes())
        EXPECT_TRUE(known(pane.symbol)) << pane.symbol;
    documents.releaseAll();
}

TEST(FeatureList, ThePackagesRegisterWithoutErrorFindings)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    for (const core::RegistryIssue& finding : services.registry->validate(std::nullopt, std::nullopt, false))
        EXPECT_NE(finding.severity, core::RegistryIssue::Severity::error) << finding.description;
    documents.releaseAll();
}

TEST(FeatureList, AfterStartUpPhotoshopActionFilesCanBeReadAndFileAndTextStepsAreMapped)
{
    core::ForeignActionReaderSource::reader = nullptr;
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    EXPECT_TRUE(core::ForeignActionReaderSource::isAvailable());
    for (const char* event : {"close", "open", "save", "revert", "purge", "batch", "trim", "newPlacedLayer",
                              "placedLayerReplaceContents"}) {
        core::ForeignStep step;
        step.event = event;
        const auto mapping = services.registry->foreignMapping(step);
        EXPECT_TRUE(mapping && !mapping->commandID) << event;
    }
    for (const auto& [event, command] : {std::pair{"make", "text.newTextLayer"}, std::pair{"set", "text.setTextLayer"}}) {
        core::ForeignStep step;
        step.event = event;
        step.reference = core::ForeignReference("TxLr", core::ForeignReference::Form::current());
        const auto mapping = services.registry->foreignMapping(step);
        EXPECT_TRUE(mapping && mapping->commandID == command) << event;
    }
    documents.releaseAll();
}

TEST(FeatureList, AfterStartUpPhotoshopLayerStepsAreMappedByTheLayersLibrary)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    struct Case {
        const char* event;
        std::optional<core::ForeignReference> reference;
        std::optional<std::string> command;
    };
    using Form = core::ForeignReference::Form;
    const Case cases[] = {
        {"copyToLayer", std::nullopt, "layers.viaCopy"},
        {"delete", core::ForeignReference("Chnl", Form::enumerated("Msk ")), "layers.mask.delete"},
        {"delete", core::ForeignReference("Path", Form::named("Work Path")), std::nullopt},
        {"make", core::ForeignReference("contentLayer", Form::classOnly()), "layers.newFillSolid"},
        {"select", core::ForeignReference("TxLr", Form::named("Title")), "layers.selectLayers"},
        {"make", std::nullopt, std::nullopt},
        {"delete", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        core::ForeignStep step;
        step.event = c.event;
        step.reference = c.reference;
        const auto mapping = services.registry->foreignMapping(step);
        ASSERT_TRUE(mapping) << c.event;
        EXPECT_EQ(mapping->commandID, c.command) << c.event;
        EXPECT_TRUE(mapping->translate) << c.event;
    }
    documents.releaseAll();
}

TEST(FeatureList, AfterStartUpPhotoshopTransformStepsAreMappedByTheTransformLibrary)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    struct Case {
        const char* event;
        std::optional<core::ForeignReference> reference;
        std::optional<std::string> command;
        bool isOpenGap;
    };
    using Form = core::ForeignReference::Form;
    const Case cases[] = {
        {"transform", core::ForeignReference("Lyr ", Form::enumerated("Trgt")), "transform.free", false},
        {"transform", std::nullopt, std::nullopt, true},
        {"move", core::ForeignReference("Lyr ", Form::enumerated("Trgt")), "layers.bringToFront", false},
        {"flip", core::ForeignReference("Dcmn", Form::current()), "transform.imageFlipHorizontal", false},
        {"rotateEventEnum", core::ForeignReference("Lyr ", Form::enumerated("Trgt")), "transform.rotate90CW", false},
        {"align", core::ForeignReference("Lyr ", Form::enumerated("Trgt")), "transform.alignHorizontalCenter", false},
        {"canvasSize", std::nullopt, "transform.canvasSize", false},
        {"3caa3434-cb67-11d1-bc43-0060b0a13dc4", std::nullopt, "transform.imageSize", false},
    };
    for (const Case& c : cases) {
        core::ForeignStep step;
        step.event = c.event;
        step.reference = c.reference;
        const auto mapping = services.registry->foreignMapping(step);
        ASSERT_TRUE(mapping) << c.event;
        EXPECT_EQ(mapping->commandID, c.command) << c.event;
        EXPECT_EQ(mapping->isOpenGap, c.isOpenGap) << c.event;
        EXPECT_TRUE(mapping->translate) << c.event;
    }
    documents.releaseAll();
}

TEST(FeatureList, EveryLibrarysStringTableIsLoadedInTheProgram)
{
    // Each library brings its table as a resource; all of them must be
    // registered side by side, not just the first library's.
    QDirIterator tables(QStringLiteral(TAVRIN_RESOURCES), {QStringLiteral("*.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
    int count = 0;
    while (tables.hasNext()) {
        const QFileInfo table(tables.next());
        if (table.dir().dirName() != QLatin1String("Localization")) continue;
        ++count;
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Localization/") + table.fileName())) << table.filePath().toStdString();
    }
    EXPECT_GE(count, 2);
    EXPECT_EQ(core::localized("UI", "ui.panels.empty", "?"), "No panels");
}

TEST(FeatureList, AfterStartUpTheActionOnlyPaintCommandsAreRecordableAndPaintAndSelectionStepsAreMapped)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp(FeatureCatalog::packages());
    documents.setServices(&services);
    const std::vector<std::string> recordable = services.registry->recordableCommandIDs();
    for (const char* id : {"paint.gradientFill", "paint.setForegroundColor", "paint.setBackgroundColor",
                           "paint.resetColors", "paint.exchangeColors"}) {
        EXPECT_NE(std::find(recordable.begin(), recordable.end(), id), recordable.end()) << id;
        for (const core::MenuItemPlacement& placement : services.registry->placements())
            EXPECT_NE(placement.commandID, id);
    }
    const auto mapped = [&](const char* event, std::optional<core::ForeignReference> reference) {
        core::ForeignStep step;
        step.event = event;
        step.reference = std::move(reference);
        return services.registry->foreignMapping(step);
    };
    using Form = core::ForeignReference::Form;
    EXPECT_EQ(mapped("fill", std::nullopt)->commandID, "paint.fillDialog");
    EXPECT_EQ(mapped("gradientClassEvent", std::nullopt)->commandID, "paint.gradientFill");
    EXPECT_EQ(mapped("set", core::ForeignReference("Clr ", Form::property("FrgC")))->commandID,
              "paint.setForegroundColor");
    EXPECT_EQ(mapped("select", core::ForeignReference("Chnl", Form::enumerated("Msk ")))->commandID,
              "selection.editTarget");
    EXPECT_EQ(mapped("expand", std::nullopt)->commandID, "selection.modify.expand");
    documents.releaseAll();
}
