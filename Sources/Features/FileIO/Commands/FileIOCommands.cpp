#include "Features/FileIO/Commands/FileIOCommands.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Features/FileIO/Export/ExportController.h"
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Import/LayerImport.h"
#include "Features/FileIO/UI/ExportDialog.h"
#include "Features/FileIO/UI/FilePanels.h"
#include "UI/Widgets/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace tavrin::fileio::FileIOCommands {

namespace {

using S = FileIOStrings;

/// The program's panels that bring their own widget builder.
core::ViewRequest widgetRequest(std::function<QWidget*()> builder)
{
    return core::ViewRequest("core.sheet", std::move(builder));
}

bool hasDocument(core::CommandContext& context) { return context.document() != nullptr; }

/// The handle of a panel, filled in once it is presented.
using PanelBox = std::shared_ptr<std::shared_ptr<core::PanelWindowHandle>>;

void closePanel(const PanelBox& box)
{
    if (box && *box) (*box)->close();
}

/// The open import notes panel of each document (or context), by identity.
std::map<const void*, std::shared_ptr<core::PanelWindowHandle>>& warningPanels()
{
    static std::map<const void*, std::shared_ptr<core::PanelWindowHandle>> panels;
    return panels;
}

QWidget* importWarningsView(const std::vector<std::string>& warnings, std::function<void()> close)
{
    auto* view = new QWidget();
    view->setObjectName("fileio.importWarnings");
    view->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* intro = new QLabel(QString::fromStdString(
                                 S::s("fileio.warnings.intro", "Some properties couldn’t be imported exactly:")),
                             view);
    QFont headline = intro->font();
    headline.setBold(true);
    intro->setFont(headline);
    layout->addWidget(intro);
    auto* scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(80);
    scroll->setMaximumHeight(320);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(6);
    for (const std::string& warning : warnings) {
        auto* row = new QWidget(list);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(ui::symbolImage("exclamationmark.triangle").pixmap(16, 16));
        auto* text = new QLabel(QString::fromStdString(warning), row);
        text->setWordWrap(true);
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        rowLayout->addWidget(text, 1);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QString::fromStdString(S::s("fileio.button.ok", "OK")), view);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, view, [close] { close(); });
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    return view;
}

core::Task<void> presentingExportDialog(core::CommandContext& context)
{
    showExportDialog(context);
    co_return;
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        exportAs, S::r("fileio.cmd.exportAs", "Export As…"), std::string("square.and.arrow.up"),
        core::ShortcutKey::parsing("alt+shift+cmd+w"), {}, {}, hasDocument, {}, presentingExportDialog));
    registry.registerCommand(core::CommandDescriptor(quickExportPNG, S::r("fileio.cmd.quickExportPNG", "Quick Export as PNG"),
                                                     std::string("square.and.arrow.up.on.square"), std::nullopt, {}, {},
                                                     hasDocument, {}, quickExport));
    registry.registerCommand(core::CommandDescriptor(openAsLayers, S::r("fileio.cmd.openAsLayers", "Open as Layers…"),
                                                     std::string("square.stack.3d.up"),
                                                     core::ShortcutKey::parsing("shift+cmd+o"), {}, {}, {}, {},
                                                     runOpenAsLayers));
    registry.registerCommand(core::CommandDescriptor(place, S::r("fileio.cmd.place", "Place…"),
                                                     std::string("photo.badge.plus"), std::nullopt, {}, {}, hasDocument,
                                                     {}, runPlace));
    // Export Layers Separately…, Export LoRA Dataset… and Batch Process… join
    // the Export submenu at 30, 40 and 50 with their dialogs.
    registry.registerMenuItem({exportAs, core::MenuSectionID("file/export#main"), 10});
    registry.registerMenuItem({quickExportPNG, core::MenuSectionID("file/export#main"), 20});
    registry.registerMenuItem({openAsLayers, core::MenuSectionID("file#new"), 30});
    registry.registerMenuItem({place, core::MenuSectionID("file#export"), 20});
    registry.registerToolbarItem(
        {"fileio.toolbar.export", S::r("fileio.toolbar.export", "Export"), "square.and.arrow.up", exportAs, 100});
}

void showExportDialog(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    auto controller = ExportController::make(*document, context.settings(), context.jobs());
    auto box = std::make_shared<std::shared_ptr<core::PanelWindowHandle>>();
    auto builder = [controller, box]() -> QWidget* {
        return new ExportDialog(controller, [box] { closePanel(box); });
    };
    *box = context.presentPanel("fileio.export", S::r("fileio.panel.exportTitle", "Export As"),
                                widgetRequest(std::move(builder)));
    // The dialog owns the controller and lives in a panel of the window, so
    // the context outlives every call of this callback.
    core::CommandContext* ctx = &context;
    controller->onFinish = [box, ctx](const std::filesystem::path& url) {
        closePanel(box);
        announceExport(url, *ctx);
    };
}

ImageExportOptions quickExportOptions(core::SettingsStore& settings)
{
    const ImageExportOptions stored = settings.get(FileIOSettings::exportOptions);
    ImageExportOptions options;
    options.color = settings.get(FileIOSettings::quickExportConvertToSRGB) ? ExportColorHandling::sRGB
                                                                            : ExportColorHandling::document;
    options.includeMetadata = stored.includeMetadata;
    options.removeLocation = stored.removeLocation;
    return options;
}

void announceExport(const std::filesystem::path& url, core::CommandContext& context)
{
    const std::string name = url.filename().string();
    context.showHUD(core::LocalizedString(std::string(S::table), "fileio.hud.exported", "Exported “%@”",
                                          {core::FormatArg(name)}));
    context.announce(S::s("fileio.announce.exported", "Export finished: %@", {core::FormatArg(name)}));
}

core::Task<void> quickExport(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) throw ExportError::noDocument();
    std::string name = document->displayName();
    if (name.empty()) name = S::s("fileio.export.untitled", "Untitled");
    const auto url = co_await FilePanels::chooseExportDestination(ExportFormat::png, name + ".png");
    if (!url) co_return;
    document = context.document();
    if (!document) throw ExportError::noDocument();
    auto job = ExportJob::start(document->state(), ExportFormat::png, quickExportOptions(context.settings()),
                                document->renderer(), *url, context.jobs(), document->id());
    context.announce(S::s("fileio.announce.exportStarted", "Exporting “%@”…", {core::FormatArg(url->filename().string())}));
    co_await job->waitUntilFinished();
    announceExport(*url, context);
}

core::Task<void> runOpenAsLayers(core::CommandContext& context)
{
    const auto chosen = co_await FilePanels::chooseImages(S::s("fileio.panel.openAsLayersTitle", "Open as Layers"),
                                                          S::s("fileio.panel.openAsLayersPrompt", "Open"), true,
                                                          std::nullopt);
    if (!chosen) co_return;
    core::DocumentEditing* document = context.document();
    if (!document) {
        co_await context.documents().open(chosen->files);
        co_return;
    }
    auto sources = co_await LayerImport::read(chosen->files, context.registry());
    std::int64_t count = 0;
    for (const auto& source : sources) count += std::int64_t(source.imported.layers.size());
    document = context.document();
    if (!document) co_return;
    const auto warnings = co_await LayerImport::openAsLayers(std::move(sources), *document);
    context.announce(S::s("fileio.announce.layersAdded", "Layers added: %lld", {core::FormatArg(count)}));
    showWarnings(warnings, context);
}

core::Task<void> runPlace(core::CommandContext& context)
{
    if (!context.document()) co_return;
    const bool fits = context.settings().get(FileIOSettings::placeFits);
    const auto chosen = co_await FilePanels::chooseImages(S::s("fileio.panel.placeTitle", "Place"),
                                                          S::s("fileio.panel.placePrompt", "Place"), true, fits);
    if (!chosen || chosen->files.empty()) co_return;
    // The choice is kept even when reading then fails.
    context.settings().set(FileIOSettings::placeFits, chosen->fits);
    auto sources = co_await LayerImport::read(chosen->files, context.registry());
    if (sources.empty()) co_return;
    std::vector<std::string> warnings;
    const std::size_t count = sources.size();
    const std::string firstName = sources.front().url.stem().string();
    for (auto& source : sources) {
        core::DocumentEditing* document = context.document();
        if (!document) co_return;
        const auto more = co_await LayerImport::place(std::move(source), chosen->fits, *document);
        warnings.insert(warnings.end(), more.begin(), more.end());
    }
    const std::string message =
        count == 1 ? S::s("fileio.announce.placed", "Placed “%@” as a new layer", {core::FormatArg(firstName)})
                   : S::s("fileio.announce.placedSeveral", "Placed %lld images, each on its own layer",
                          {core::FormatArg(std::int64_t(count))});
    context.announce(message);
    showWarnings(warnings, context);
}

void showWarnings(const std::vector<std::string>& warnings, core::CommandContext& context)
{
    if (warnings.empty()) return;
    const void* owner = context.document() ? static_cast<const void*>(context.document()) : static_cast<const void*>(&context);
    auto& panels = warningPanels();
    if (const auto open = panels.find(owner); open != panels.end()) {
        if (open->second) open->second->close();
        panels.erase(open);
    }
    auto box = std::make_shared<std::shared_ptr<core::PanelWindowHandle>>();
    auto builder = [warnings, box]() -> QWidget* { return importWarningsView(warnings, [box] { closePanel(box); }); };
    *box = context.presentPanel("fileio.importWarnings", S::r("fileio.warnings.title", "Import Notes"),
                                widgetRequest(std::move(builder)));
    for (auto it = panels.begin(); it != panels.end();)
        it = (!it->second || it->second->isClosed()) ? panels.erase(it) : std::next(it);
    panels[owner] = *box;
    context.announce(S::s("fileio.announce.warnings", "Import notes: %lld",
                          {core::FormatArg(std::int64_t(warnings.size()))}));
}

} // namespace tavrin::fileio::FileIOCommands
