#include "Features/Paint/Commands/DefinePatternCommand.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Features/Paint/Dialogs/DefinePatternDialog.h"
#include "Features/Paint/PaintStrings.h"

#include <cmath>
#include <set>

namespace tavrin::paint::DefinePatternCommand {

using core::PixelRect;

namespace {

core::Task<void> performDefinePattern(core::CommandContext& context)
{
    present(context);
    co_return;
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(commandID), PaintStrings::r("paint.cmd.definePattern", "Define Pattern…"),
        std::string("squareshape.split.3x3"), std::nullopt, {}, {}, canDefine, {}, performDefinePattern));
    registry.registerMenuItem({std::string(commandID), core::MenuSectionID("edit#fill"), 50});
}

bool canDefine(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return false;
    if (const auto* session = dynamic_cast<const core::DocumentSession*>(document); session && session->isBlockedByJob())
        return false;
    const core::DocumentState& state = document->state();
    const std::optional<core::LayerNode> layer = state.activeLayer();
    if (!layer) return false;
    const core::LayerPixels* pixels = state.pixels.get(layer->id);
    return pixels && pixels->color;
}

std::optional<PixelRect> area(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return std::nullopt;
    const core::DocumentState& state = document->state();
    const PixelRect canvas(0, 0, state.canvas.size.width, state.canvas.size.height);
    if (state.selection) {
        const std::optional<PixelRect> inside = canvas.intersection(state.selection->bounds);
        if (!inside || inside->width < 1 || inside->height < 1) return std::nullopt;
        return inside;
    }
    if (canvas.width < 1 || canvas.height < 1) return std::nullopt;
    return canvas;
}

void present(core::CommandContext& context)
{
    const std::optional<PixelRect> rect = area(context);
    if (!rect) return;
    core::CommandContext* ctx = &context;
    const PixelRect r = *rect;
    context.presentSheet(core::ViewRequest(
        "core.sheet", std::function<QWidget*()>([ctx, r]() -> QWidget* { return new DefinePatternDialog(*ctx, r); })));
}

std::string tooLargeText()
{
    return PaintStrings::s("paint.definePattern.tooLarge", "Too large: a pattern may be at most %lld × %lld px.",
                           {core::PatternImage::maxEdge, core::PatternImage::maxEdge});
}

core::Task<std::optional<PatternSelection>> define(core::CommandContext& context, PixelRect rect, std::string name,
                                                   PatternCatalog& catalog)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return std::nullopt;
    const core::DocumentState state = document->state();
    if (!state.activeLayerID) co_return std::nullopt;
    const std::shared_ptr<core::OffscreenRenderer> renderer = document->renderer();
    if (!renderer) throw core::EditError::unsupported("renderer");
    // Larger areas are refused before anything is rendered.
    if (rect.width > core::PatternImage::maxEdge || rect.height > core::PatternImage::maxEdge)
        throw core::EditError::unsupported(tooLargeText());
    const QImage rendered = co_await renderer->composite(state, core::CompositeSource::layer(*state.activeLayerID), rect,
                                                         1, state.canvas.profile.standardColorSpace(), 8);
    std::optional<core::PatternImage> image = core::PatternLibrary::image(rendered);
    if (!image) throw core::EditError::unsupported(tooLargeText());
    if (state.selection) {
        std::optional<core::PatternImage> cut = co_await masked(std::move(*image), state.selection->mask, rect);
        if (!cut)
            throw core::EditError::unsupported(PaintStrings::s("paint.definePattern.maskMismatch",
                                                               "The selection does not match the rendered area."));
        image = std::move(cut);
    }
    co_return catalog.define(*image, core::PatternLibrary::sanitized(name));
}

core::Task<std::optional<core::PatternImage>> masked(core::PatternImage image, core::TileGrid mask, PixelRect rect)
{
    if (image.width != rect.width || image.height != rect.height) co_return std::nullopt;
    auto body = [image = std::move(image), mask = std::move(mask), rect]() mutable {
        const bool single = mask.format() == core::TileFormat::r16Float;
        for (std::int64_t y = 0; y < image.height; ++y)
            for (std::int64_t x = 0; x < image.width; ++x) {
                const core::Float4 v = mask.pixel(rect.x + x, rect.y + y);
                const float c = single ? v[0] : v[3];
                std::uint8_t* px = image.rgba.data() + std::size_t((y * image.width + x) * 4);
                if (c <= 0) {
                    px[0] = px[1] = px[2] = px[3] = 0;
                } else if (c < 1) {
                    for (int k = 0; k < 4; ++k) px[k] = std::uint8_t(std::lround(double(c) * px[k]));
                }
            }
        return std::move(image.rgba);
    };
    const std::int64_t width = rect.width, height = rect.height;
    std::vector<std::uint8_t> bytes = co_await core::runOffMain(std::move(body));
    co_return core::PatternImage::make(width, height, std::move(bytes));
}

std::string suggestedName(PatternCatalog& catalog)
{
    if (!catalog.isLoaded().peek()) catalog.reload();
    std::set<std::string> names;
    for (const core::PatternGroup& g : catalog.groups().peek())
        for (const core::PatternResource& p : g.patterns) names.insert(p.name);
    for (std::int64_t n = 1;; ++n) {
        std::string candidate = PaintStrings::s("paint.pattern.defaultName", "Pattern %lld", {n});
        if (!names.contains(candidate)) return candidate;
    }
}

} // namespace tavrin::paint::DefinePatternCommand
