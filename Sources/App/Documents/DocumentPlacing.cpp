#include "App/Documents/DocumentPlacing.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/LayerTransferInsertion.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/FileTypes.h"
#include "Core/IO/ImageImporter.h"
#include "Core/Model/DocumentSources.h"
#include "Core/Support/Localized.h"
#include "UI/Canvas/QuietPresentation.h"

#include <span>

namespace tavrin::app::DocumentPlacing {

namespace {

constexpr const char* placeSymbol = "photo.badge.plus";
constexpr const char* transferSymbol = "square.on.square.dashed";

/// What one drop keeps of its window while it runs: the session and the
/// context are held strongly, the window only weakly (it may close meanwhile,
/// and the error then goes up without a window).
struct DropScope {
    QPointer<DocumentWindowController> window;
    std::shared_ptr<core::DocumentSession> session;
    std::shared_ptr<DocumentContext> context;
};

std::optional<DropScope> scope(const QPointer<DocumentWindowController>& window)
{
    if (!window) return std::nullopt;
    return DropScope{window, window->session(), window->context()};
}

void present(const DropScope& drop, std::exception_ptr error)
{
    ui::QuietPresentation::presentError(error, drop.window.data());
}

/// The placement message of the decision on the canvas and for assistive technology.
void tell(const DropScope& drop, const core::FrameEditing::DropDecision& decision)
{
    const std::optional<std::string> message =
        core::FrameEditing::placementMessage(decision, drop.session->state());
    if (!message) return;
    // Already in the user's language: shown as it stands.
    drop.context->showHUD(core::LocalizedString({}, {}, *message));
    drop.context->announce(*message);
}

core::Task<void> putIntoFrame(core::DocumentSource source, core::LayerID frame, core::DocumentState& state,
                              core::EditContext& context)
{
    co_await core::FrameEditing::setSource(std::move(source), frame, state, context, false);
}

/// One history entry that makes the source the frame's picture.
core::Task<void> placeIntoFrame(core::DocumentSession& session, core::DocumentSource source, core::LayerID frame)
{
    core::DocumentEditing::Body body = [source = std::move(source), frame](core::DocumentState& state,
                                                                           core::EditContext& context) {
        return putIntoFrame(source, frame, state, context);
    };
    co_await session.perform(core::FrameEditing::title(core::FrameEditing::Action::place), std::string(placeSymbol),
                             core::HistoryKind::edit, 0, nullptr, std::move(body));
}

std::string typeIdentifier(const std::filesystem::path& url)
{
    // A file whose type cannot be told is offered to the image importers.
    if (const core::FileType* type = core::FileTypes::ofFile(url)) return std::string(type->identifier);
    return std::string(core::FileTypes::image);
}

core::Task<std::optional<core::ImportedDocument>> importFile(DropScope drop, std::filesystem::path url)
{
    core::FeatureRegistry& registry = *drop.context->services().registry;
    if (const core::FeatureRegistry::ImportPreflight& preflight = registry.importPreflight()) {
        std::optional<core::ImportedDocument> preflighted = co_await preflight(url, *drop.context);
        if (preflighted) co_return preflighted;
    }
    // Held here: the importer must outlive its reading.
    const core::DocumentImporterType importer = registry.preferredImporter(typeIdentifier(url));
    core::ImportedDocument imported = co_await importer->read(url, core::TileFactory());
    co_return std::optional<core::ImportedDocument>(std::move(imported));
}

core::Task<void> insertLayer(DropScope drop, core::ImportedDocument imported, core::PlacementMode mode)
{
    const core::LayerTreePosition at = insertionPosition(drop.session->state());
    co_await drop.session->insert(std::move(imported), at, mode);
}

enum class Outcome : std::uint8_t { placed, skipped, failed };

core::Task<Outcome> placeFile(DropScope drop, std::filesystem::path url, core::PointF point, bool forceNewLayer,
                              std::unordered_set<core::LayerID>& placedInThisDrop)
{
    const core::FrameEditing::DropDecision decision =
        core::FrameEditing::dropTarget(point, drop.session->state(), forceNewLayer, placedInThisDrop);

    if (const std::optional<core::LayerID> frame = decision.frame()) {
        std::exception_ptr failure;
        try {
            core::DocumentSource source = core::DocumentSource::read(url);
            co_await placeIntoFrame(*drop.session, std::move(source), *frame);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            present(drop, failure);
            co_return Outcome::failed;
        }
        placedInThisDrop.insert(*frame);
        tell(drop, decision);
        co_return Outcome::placed;
    }

    std::optional<core::ImportedDocument> imported;
    std::exception_ptr failure;
    try {
        imported = co_await importFile(drop, url);
    } catch (const core::CancellationError&) {
        co_return Outcome::skipped;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            const core::PlacementMode mode = placement(imported->canvas.size, drop.session->state().canvas.size);
            co_await insertLayer(drop, std::move(*imported), mode);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        present(drop, failure);
        co_return Outcome::failed;
    }
    tell(drop, decision);
    co_return Outcome::placed;
}

core::Task<void> runTransferInsertion(DropScope drop, core::LayerTransfer transfer, core::PointF point, bool centered,
                                      core::LocalizedString title, core::CanvasInfo canvas)
{
    const std::string announcement = core::LayerTransferInsert::announcement(transfer, canvas);
    core::DocumentEditing::Body body = [transfer = std::move(transfer), point, centered](
                                           core::DocumentState& state, core::EditContext& context) {
        return core::LayerTransferInsert::perform(transfer, point, centered, state, context);
    };
    std::exception_ptr failure;
    try {
        co_await drop.session->perform(std::move(title), std::string(transferSymbol), core::HistoryKind::edit, 0,
                                       nullptr, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        present(drop, failure);
    else
        drop.context->announce(announcement);
}

} // namespace

core::PlacementMode placement(core::PixelSize picture, core::PixelSize canvas)
{
    return picture.width <= canvas.width && picture.height <= canvas.height ? core::PlacementMode::original
                                                                            : core::PlacementMode::fit;
}

core::LayerTreePosition insertionPosition(const core::DocumentState& state)
{
    return state.activeLayerID ? core::LayerTreePosition::above(*state.activeLayerID) : core::LayerTreePosition::top();
}

std::string pastedLayerName()
{
    return core::localized("App", "layer.pasted", "Pasted Layer");
}

core::Task<void> placeFiles(QPointer<DocumentWindowController> window, std::vector<std::filesystem::path> urls,
                            core::PointF point, bool forceNewLayer)
{
    const std::optional<DropScope> drop = scope(window);
    if (!drop) co_return;
    std::unordered_set<core::LayerID> placedInThisDrop;
    for (const std::filesystem::path& url : urls) {
        const Outcome outcome = co_await placeFile(*drop, url, point, forceNewLayer, placedInThisDrop);
        if (outcome == Outcome::failed) co_return;
    }
}

core::Task<void> placeImageData(QPointer<DocumentWindowController> window, std::vector<std::uint8_t> data,
                                std::optional<core::PointF> point, bool forceNewLayer)
{
    const std::optional<DropScope> drop = scope(window);
    if (!drop) co_return;
    const std::string name = pastedLayerName();
    std::optional<core::FrameEditing::DropDecision> decision;
    if (point) decision = core::FrameEditing::dropTarget(*point, drop->session->state(), forceNewLayer, {});

    std::exception_ptr failure;
    if (decision && decision->frame()) {
        try {
            core::DocumentSource source = core::DocumentSource::make(std::move(data), name);
            co_await placeIntoFrame(*drop->session, std::move(source), *decision->frame());
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // Dropped data always keeps its own pixel size.
        try {
            core::ImportedDocument imported =
                core::ImageIOImporter::readData(std::span<const std::uint8_t>(data), name);
            co_await insertLayer(*drop, std::move(imported), core::PlacementMode::original);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        present(*drop, failure);
        co_return;
    }
    if (decision) tell(*drop, *decision);
}

bool insertTransfer(DocumentWindowController& window, core::LayerTransfer transfer, core::PointF point, bool centered)
{
    const std::optional<DropScope> drop = scope(&window);
    const core::DocumentState state = drop->session->state();
    const core::LayerTransferInsert::DropTarget target = core::LayerTransferInsert::target(point, state);
    if (std::holds_alternative<core::LayerTransferInsert::Blocked>(target)) {
        drop->context->showHUD(core::LayerTransferInsert::blocked());
        drop->context->announce(core::LayerTransferInsert::blockedMessage());
        return false;
    }
    const core::CanvasInfo canvas = state.canvas;
    core::LocalizedString title = core::LayerTransferInsert::historyTitle(transfer, canvas);
    (void)core::startOnMain(runTransferInsertion(*drop, std::move(transfer), point, centered, std::move(title), canvas));
    return true;
}

} // namespace tavrin::app::DocumentPlacing
