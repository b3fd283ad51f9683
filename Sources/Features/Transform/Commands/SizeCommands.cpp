// The Image Size and Canvas Size commands.
#include "Features/Transform/Commands/SizeCommands.h"

#include "Features/Transform/Commands/ApplyAlerts.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Dialogs/SizeDialogs.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <functional>

namespace tavrin::transform::TransformCommands {

namespace {

using S = TransformStrings;

/// The identifier of the program's sheets that carry their own widget builder.
constexpr std::string_view kSheetViewID = "core.sheet";

core::ViewRequest sheetRequest(std::function<QWidget*()> builder)
{
    return core::ViewRequest(std::string(kSheetViewID), std::move(builder));
}



void announceSize(core::CommandContext* context, core::PixelSize size)
{
    if (!context) return;
    context->announce(S::s("transform.announce.size", "New size: %lld × %lld pixels",
                           {core::FormatArg(size.width), core::FormatArg(size.height)}));
}


bool hasDocument(core::CommandContext& context) { return context.document() != nullptr; }

/// Keeps the document session alive while an apply started from its sheet runs.
std::shared_ptr<void> keepAlive(core::DocumentEditing* document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) return session->shared_from_this();
    return nullptr;
}

} // namespace

TransformLimits::MemoryEstimate memoryEstimate(const core::DocumentEditing& document, core::CommandContext& context)
{
    return TransformLimits::MemoryEstimate(document.state(),
                                           context.settings().get(core::CoreSettings::appMemoryBudgetFraction),
                                           core::SystemInfo::physicalMemory());
}

core::Task<void> applyImageSize(core::DocumentEditing& document, core::PixelSize size, double dpi,
                                core::Interpolation interpolation, core::CommandContext* context)
{
    const core::CanvasInfo canvas = document.state().canvas;
    RecordedImageSize record;
    record.scaleX = double(size.width) / double(std::max<std::int64_t>(canvas.size.width, 1));
    record.scaleY = double(size.height) / double(std::max<std::int64_t>(canvas.size.height, 1));
    record.dpi = dpi;
    record.interpolation = std::string(core::rawValue(interpolation));
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(imageSizeID), 1, record, core::RecordedTarget::document()));
    } catch (...) {
        recording = nullptr;
    }
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    core::DocumentEditing::Body body = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::imageSize(size, dpi, interpolation, state, edit, physical);
    };
    co_await document.perform(S::r("transform.undo.imageSize", "Image Size"),
                              std::string("arrow.up.left.and.arrow.down.right"), core::HistoryKind::edit, 0,
                              recording, std::move(body));
    announceSize(context, size);
}

core::Task<void> applyCanvasSize(core::DocumentEditing& document, core::PixelSize size, core::UnitPoint anchor,
                                 TransformOps::ExtensionFill fill, core::CommandContext* context)
{
    const core::CanvasInfo canvas = document.state().canvas;
    RecordedCanvasSize record;
    record.scaleX = double(size.width) / double(std::max<std::int64_t>(canvas.size.width, 1));
    record.scaleY = double(size.height) / double(std::max<std::int64_t>(canvas.size.height, 1));
    record.anchorX = anchor.x;
    record.anchorY = anchor.y;
    record.fill = fill.color ? "color" : "transparent";
    record.fillColor = fill.color;
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(canvasSizeID), 1, record, core::RecordedTarget::document()));
    } catch (...) {
        recording = nullptr;
    }
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    core::DocumentEditing::Body body = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::canvasSize(size, anchor, fill, state, edit, physical);
    };
    co_await document.perform(S::r("transform.undo.canvasSize", "Canvas Size"), std::string("crop"),
                              core::HistoryKind::edit, 0, recording, std::move(body));
    announceSize(context, size);
}

void presentImageSize(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    const core::CanvasInfo canvas = document->state().canvas;
    const core::Interpolation method =
        TransformSettings::interpolationValue(context.settings().get(TransformSettings::imageSizeInterpolation));
    auto model = std::make_shared<ImageSizeModel>(canvas.size, canvas.dpi, method, memoryEstimate(*document, context),
                                                  core::SystemInfo::physicalMemory());
    core::CommandContext* ctx = &context;
    auto apply = [ctx, document](core::PixelSize size, double dpi, core::Interpolation interpolation) {
        // The choice is kept even when the resize fails.
        ctx->settings().set(TransformSettings::imageSizeInterpolation, std::string(core::rawValue(interpolation)));
        core::Task<void> run = applyThenAlert(
            [=, held = keepAlive(document)] { return applyImageSize(*document, size, dpi, interpolation, ctx); }, ctx);
        core::startOnMain(std::move(run));
    };
    context.presentSheet(sheetRequest([model, apply]() -> QWidget* { return new ImageSizeDialog(model, apply); }));
}

void presentCanvasSize(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return;
    const core::CanvasInfo canvas = document->state().canvas;
    auto model = std::make_shared<CanvasSizeModel>(canvas.size, memoryEstimate(*document, context),
                                                   core::SystemInfo::physicalMemory());
    core::CommandContext* ctx = &context;
    auto apply = [ctx, document, model](core::PixelSize size, core::UnitPoint anchor, CanvasSizeModel::FillChoice,
                                        core::RGBAColor) {
        const TransformOps::ExtensionFill fill =
            model->extensionFill(ctx->colors().foreground(), ctx->colors().background());
        core::Task<void> run =
            applyThenAlert([=, held = keepAlive(document)] { return applyCanvasSize(*document, size, anchor, fill, ctx); },
                            ctx);
        core::startOnMain(std::move(run));
    };
    context.presentSheet(sheetRequest([model, apply]() -> QWidget* { return new CanvasSizeDialog(model, apply); }));
}

core::Task<void> replayImageSize(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedImageSize>();
    const core::PixelSize size = record.size(step.state.canvas);
    const core::Interpolation method = TransformSettings::interpolationValue(record.interpolation);
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    const double dpi = record.dpi;
    auto body = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::imageSize(size, dpi, method, state, edit, physical);
    };
    co_await step.update(body);
}

core::Task<void> replayCanvasSize(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedCanvasSize>();
    const core::PixelSize size = record.size(step.state.canvas);
    const core::RGBAColor background = step.colors ? step.colors->background() : core::RGBAColor::white;
    const TransformOps::ExtensionFill fill = record.extensionFill(background);
    const core::UnitPoint anchor{record.anchorX, record.anchorY};
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    auto body = [=](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::canvasSize(size, anchor, fill, state, edit, physical);
    };
    co_await step.update(body);
}

void registerSizeCommands(core::FeatureRegistry& registry)
{
    const auto presenting = [](void (*present)(core::CommandContext&)) {
        return [present](core::CommandContext& context) -> core::Task<void> {
            present(context);
            co_return;
        };
    };
    registry.registerCommand(core::CommandDescriptor(
        std::string(imageSizeID), S::r("transform.imageSize.menu", "Image Size…"),
        std::string("arrow.up.left.and.arrow.down.right"), core::ShortcutKey::parsing("alt+cmd+i"), {}, {},
        hasDocument, replayImageSize, presenting(presentImageSize)));
    registry.registerCommand(core::CommandDescriptor(
        std::string(canvasSizeID), S::r("transform.canvasSize.menu", "Canvas Size…"), std::string("crop"),
        core::ShortcutKey::parsing("alt+cmd+c"), {}, {}, hasDocument, replayCanvasSize,
        presenting(presentCanvasSize)));
    registry.registerMenuItem({std::string(imageSizeID), core::MenuSectionID("image#size"), 10});
    registry.registerMenuItem({std::string(canvasSizeID), core::MenuSectionID("image#size"), 20});
}

} // namespace tavrin::transform::TransformCommands
