#include "Features/Selection/Editing/ColorSelectionEngine.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/SelectionStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection::ColorSelectionEngine {

using namespace core;

namespace {

std::int64_t scaledSide(std::int64_t side, double scale)
{
    const double v = std::round(double(side) * scale);
    if (!(v >= 1)) return 1;
    return v >= 9.0e15 ? std::int64_t(9.0e15) : std::int64_t(v);
}

double sampleScale(PixelSize canvas, std::int64_t maxSide)
{
    const std::int64_t longest = std::max<std::int64_t>({canvas.width, canvas.height, 1});
    return std::min(double(maxSide) / double(longest), 1.0);
}

OffscreenRenderer& requireRenderer(OffscreenRenderer* renderer)
{
    if (!renderer) throw EditError::unsupported("renderer");
    return *renderer;
}

/// The selection mask as an engine image of the canvas, at `scale`.
Image selectionImage(const Selection& selection, PixelSize canvas, double scale, const EditContext& edit)
{
    Image image = edit.image(selection.mask, PixelRect(canvas));
    if (scale == 1) return image;
    return image.transformed(AffineTransform::scale(scale, scale));
}

Task<SampleImage> renderedSample(Image image, PixelSize size, double scale)
{
    auto body = [image = std::move(image), size, scale] {
        return renderSample(image, size.width, size.height, scale);
    };
    co_return co_await runOffMain(std::move(body));
}

Task<ColorMask> thresholded(Image image, PixelSize size)
{
    auto body = [image = std::move(image), size] { return selectedPixels(image, size.width, size.height); };
    co_return co_await runOffMain(std::move(body));
}

Task<ColorMask> connectedCandidate(ColorMask seeds, ColorMask mask, PixelSize size)
{
    auto body = [seeds = std::move(seeds), mask = std::move(mask), size] {
        return ColorMaskEngine::keepConnected(seeds, mask, size.width, size.height);
    };
    co_return co_await runOffMain(std::move(body));
}

} // namespace

PixelSize size(PixelSize size, double scale) { return {scaledSide(size.width, scale), scaledSide(size.height, scale)}; }

SampleImage renderSample(const Image& image, std::int64_t width, std::int64_t height, double scale)
{
    SampleImage sample;
    if (width < 1 || height < 1) return sample;
    sample.width = width;
    sample.height = height;
    sample.scale = scale;
    sample.pixels.resize(std::size_t(width) * std::size_t(height));
    auto keep = [&](const ColorMaskEngine::Band& band, const MaskColor* pixels) {
        std::copy_n(pixels, std::size_t(band.rows) * std::size_t(width),
                    sample.pixels.begin() + std::ptrdiff_t(std::size_t(band.first) * std::size_t(width)));
    };
    ColorMaskEngine::forEachBand(image, width, height, ColorMaskEngine::bandBudget, keep);
    return sample;
}

ColorMask selectedPixels(const Image& image, std::int64_t width, std::int64_t height, std::int64_t budget)
{
    if (width < 1 || height < 1) return {};
    ColorMask mask(std::size_t(width) * std::size_t(height), 0);
    auto threshold = [&](const ColorMaskEngine::Band& band, const MaskColor* pixels) {
        std::uint8_t* out = mask.data() + std::size_t(band.first) * std::size_t(width);
        const std::size_t count = std::size_t(band.rows) * std::size_t(width);
        for (std::size_t i = 0; i < count; ++i) out[i] = pixels[i][0] >= 0.5f ? 255 : 0;
    };
    ColorMaskEngine::forEachBand(image, width, height, budget, threshold);
    return mask;
}

Task<SampleImage> sampleImage(DocumentEditing& document, std::int64_t maxSide)
{
    const DocumentState state = document.state();
    const PixelSize canvas = state.canvas.size;
    const double scale = sampleScale(canvas, std::max<std::int64_t>(maxSide, 1));
    const PixelSize sampleSize = size(canvas, scale);
    OffscreenRenderer& renderer = requireRenderer(document.renderer().get());
    Image composite = co_await renderer.compositeImage(state, CompositeSource::visible(), PixelRect(canvas), scale);
    co_return co_await renderedSample(std::move(composite), sampleSize, scale);
}

Task<void> applyColorRange(ColorRangeParameters parameters, OffscreenRenderer* renderer, DocumentState& state,
                           EditContext& edit)
{
    const PixelSize canvas = state.canvas.size;
    Image composite =
        co_await requireRenderer(renderer).compositeImage(state, CompositeSource::visible(), PixelRect(canvas), 1);
    ColorMask mask = co_await ColorMaskEngine::match(std::move(composite), canvas.width, canvas.height,
                                                     parameters.maskSpec(1, canvas));
    if (parameters.options.invert)
        for (std::uint8_t& b : mask) b = std::uint8_t(255 - b);
    TileGrid grid = co_await ColorMaskEngine::grid(std::move(mask), canvas);
    co_await edit.setSelection(std::move(grid), selectionMode(parameters.options.mode), state);
}

Task<SelectionChange> colorRange(ColorRangeParameters parameters, DocumentEditing& document)
{
    // Exclusions alone select nothing.
    if (parameters.samples.empty()) co_return SelectionChange::unchanged();
    OffscreenRenderer* renderer = document.renderer().get();
    auto body = [parameters = std::move(parameters), renderer](DocumentState& state, EditContext& edit) {
        return applyColorRange(parameters, renderer, state, edit);
    };
    co_return co_await SelectionEditing::change(document,
                                                SelectionStrings::r("selection.undo.colorRange", "Color Range"),
                                                std::string("eyedropper"), std::move(body));
}

Task<void> applyGrow(bool contiguous, std::int64_t tolerance, OffscreenRenderer* renderer, DocumentState& state,
                     EditContext& edit)
{
    if (!state.selection) co_return;
    OffscreenRenderer& render = requireRenderer(renderer);
    const PixelSize canvas = state.canvas.size;
    const Selection selection = *state.selection;

    // Reference colours from a copy of at most 1024 pixels on its longer side.
    const double scale = sampleScale(canvas, growSampleSide);
    const PixelSize small = size(canvas, scale);
    Image smallComposite = co_await render.compositeImage(state, CompositeSource::visible(), PixelRect(canvas), scale);
    const SampleImage reference = co_await renderedSample(std::move(smallComposite), small, scale);
    const ColorMask smallSelected = co_await thresholded(selectionImage(selection, canvas, scale, edit), small);
    std::vector<MaskColor> colors = ColorMaskEngine::referenceColors(reference, smallSelected, tolerance);
    if (colors.empty()) co_return;

    ColorMaskSpec spec;
    spec.colors = std::move(colors);
    spec.tolerance = tolerance;
    Image composite = co_await render.compositeImage(state, CompositeSource::visible(), PixelRect(canvas), 1);
    ColorMask mask = co_await ColorMaskEngine::match(std::move(composite), canvas.width, canvas.height, spec);
    ColorMask selected = co_await thresholded(selectionImage(selection, canvas, 1, edit), canvas);
    ColorMask candidate = std::move(mask);
    if (contiguous) candidate = co_await connectedCandidate(selected, std::move(candidate), canvas);
    if (!ColorMaskEngine::addsSomething(candidate, selected)) co_return;
    TileGrid grid = co_await ColorMaskEngine::grid(std::move(candidate), canvas);
    co_await edit.setSelection(std::move(grid), SelectionMode::add, state);
}

Task<SelectionChange> grow(bool contiguous, std::int64_t tolerance, DocumentEditing& document)
{
    if (!document.state().selection) co_return SelectionChange::unchanged();
    OffscreenRenderer* renderer = document.renderer().get();
    auto body = [contiguous, tolerance, renderer](DocumentState& state, EditContext& edit) {
        return applyGrow(contiguous, tolerance, renderer, state, edit);
    };
    LocalizedString title = contiguous ? SelectionStrings::r("selection.undo.grow", "Grow")
                                       : SelectionStrings::r("selection.undo.similar", "Similar");
    co_return co_await SelectionEditing::change(document, std::move(title), std::string("square.on.square.dashed"),
                                                std::move(body));
}

ColorMask previewMatch(const ColorRangeParameters& parameters, const SampleImage& sample, PixelSize canvas)
{
    if (sample.width < 1 || sample.height < 1) return {};
    const ColorMaskSpec spec = parameters.maskSpec(sample.scale, canvas);
    if (spec.colors.empty()) return ColorMask(std::size_t(sample.width) * std::size_t(sample.height), 0);
    ColorMask mask = ColorMaskEngine::match(sample, spec);
    if (parameters.options.invert)
        for (std::uint8_t& b : mask) b = std::uint8_t(255 - b);
    return mask;
}

void install()
{
    ColorSelectionEditing::sampleImage = sampleImage;
    ColorSelectionEditing::colorRange = colorRange;
    ColorSelectionEditing::grow = grow;
    ColorSelectionEditing::applyGrow = applyGrow;
    ColorMaskBuilder::match = [](Image image, std::int64_t width, std::int64_t height, ColorMaskSpec spec) {
        return ColorMaskEngine::match(std::move(image), width, height, std::move(spec));
    };
    ColorMaskBuilder::grid = ColorMaskEngine::grid;
}

} // namespace tavrin::selection::ColorSelectionEngine
