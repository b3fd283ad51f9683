#include "Core/Examples/ExamplePackage.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CoreErrors.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>

namespace tavrin::core {

std::int64_t exampleMargin(double pixels)
{
    if (std::isnan(pixels) || pixels <= 0) return 0;
    const double limit = double(DocumentLimits::maxCoordinate);
    return pixels >= limit ? DocumentLimits::maxCoordinate : std::int64_t(std::ceil(pixels));
}

// ------------------------------------------------------------ parameters

#define TAVRIN_NUMBER_FIELD(Type, field)                                                                                \
    void to_json(Json& j, const Type& v) { j = Json{{#field, json::number(v.field)}}; }                                \
    void from_json(const Json& j, Type& v) { v.field = json::dbl(j, #field); }

TAVRIN_NUMBER_FIELD(ExampleGaussianBlurParameters, radius)
TAVRIN_NUMBER_FIELD(ExampleExposureParameters, ev)
TAVRIN_NUMBER_FIELD(ExampleSpatialBlurParameters, radius)
TAVRIN_NUMBER_FIELD(ExampleOffsetStyleParameters, offset)
#undef TAVRIN_NUMBER_FIELD

void to_json(Json& j, const ExampleDropShadowStyleParameters& v)
{
    j = Json{{"sigma", json::number(v.sigma)}, {"offset", json::number(v.offset)}};
}

void from_json(const Json& j, ExampleDropShadowStyleParameters& v)
{
    v.sigma = json::dbl(j, "sigma");
    v.offset = json::dbl(j, "offset");
}

namespace {

/// The stored JSON read as the current record; the stored version is ignored.
template <class P>
P decodeParameters(const std::string& payload)
{
    return json::parse(payload).get<P>();
}

Image blurredWithinExtent(const Image& image, double sigma)
{
    return image.clampedToExtent().gaussianBlurred(sigma).cropped(image.extent());
}

float toLinear(float v)
{
    const float a = std::fabs(v);
    const float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(l, v);
}

float toSRGB(float v)
{
    const float a = std::fabs(v);
    const float s = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1 / 2.4f) - 0.055f;
    return std::copysign(s, v);
}

} // namespace

// ------------------------------------------------------------ filter and adjustments

const FilterDescriptor& ExampleGaussianBlur::descriptor() const
{
    static const FilterDescriptor d{"example.gaussianBlur", CoreStrings::r("example.gaussianBlur.title", "Gaussian Blur"),
                                    FilterCategory::blur, 10, true};
    return d;
}

std::int64_t ExampleGaussianBlur::margin(const Parameters& p, double scale) const
{
    return exampleMargin(p.radius * scale * 3);
}

Image ExampleGaussianBlur::apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const
{
    return blurredWithinExtent(image, p.radius * context.scale);
}

const AdjustmentDescriptor& ExampleExposure::descriptor() const
{
    static const AdjustmentDescriptor d{"example.exposure", CoreStrings::r("example.exposure.title", "Exposure"),
                                        "plusminus.circle", 30, "tone"};
    return d;
}

ExampleExposure::Parameters ExampleExposure::migrate(const std::string& payload, std::int64_t) const
{
    return decodeParameters<Parameters>(payload);
}

Image ExampleExposure::apply(const Image& image, const Parameters& p, const FilterRenderContext&) const
{
    const float gain = float(std::exp2(p.ev));
    const PixelRect extent = PixelRect::enclosing(image.extent());
    return Image::fromProvider(extent, [image, gain](const PixelRect& region, float* out, std::int64_t stride) {
        const auto pixels = image.render(region, Threading::single);
        for (std::int64_t y = 0; y < region.height; ++y)
            for (std::int64_t x = 0; x < region.width; ++x) {
                const float* in = pixels.data() + (y * region.width + x) * 4;
                float* o = out + y * stride + x * 4;
                const float a = in[3];
                const float inverse = a > 0 ? 1 / a : 0;
                // The exposure changes light, so it is applied to linear values.
                for (int c = 0; c < 3; ++c) o[c] = toSRGB(toLinear(in[c] * inverse) * gain) * a;
                o[3] = a;
            }
    });
}

const AdjustmentDescriptor& ExampleSpatialBlur::descriptor() const
{
    static const AdjustmentDescriptor d{"example.spatialBlur", CoreStrings::r("example.spatialBlur.title", "Soft Focus"),
                                        "aqi.medium", 90, "other"};
    return d;
}

ExampleSpatialBlur::Parameters ExampleSpatialBlur::migrate(const std::string& payload, std::int64_t) const
{
    return decodeParameters<Parameters>(payload);
}

std::int64_t ExampleSpatialBlur::margin(const Parameters& p, double scale) const
{
    return exampleMargin(p.radius * scale * 3);
}

Image ExampleSpatialBlur::apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const
{
    return blurredWithinExtent(image, p.radius * context.scale);
}

// ------------------------------------------------------------ layer effects

const LayerEffectDescriptor& ExampleOffsetStyle::descriptor() const
{
    static const LayerEffectDescriptor d{"example.style.offset", CoreStrings::r("example.style.offset.title", "Offset"),
                                         "square.on.square", 10, LayerEffectPlacement::below, LayerBlendMode::normal};
    return d;
}

ExampleOffsetStyle::Parameters ExampleOffsetStyle::migrate(const std::string& payload, std::int64_t) const
{
    return decodeParameters<Parameters>(payload);
}

std::int64_t ExampleOffsetStyle::margin(const Parameters& p, double scale) const
{
    return exampleMargin(std::fabs(p.offset) * scale);
}

Image ExampleOffsetStyle::render(const Image&, const Image& color, const Parameters& p,
                                 const FilterRenderContext& context) const
{
    // Right and down on the canvas: the image space's y axis points up.
    const double d = p.offset * context.scale;
    return color.transformed(AffineTransform::translation(d, -d));
}

const LayerEffectDescriptor& ExampleDropShadowStyle::descriptor() const
{
    static const LayerEffectDescriptor d{"example.style.dropShadow",
                                         CoreStrings::r("example.style.dropShadow.title", "Drop Shadow"), "shadow", 20,
                                         LayerEffectPlacement::below, LayerBlendMode::normal};
    return d;
}

ExampleDropShadowStyle::Parameters ExampleDropShadowStyle::migrate(const std::string& payload, std::int64_t) const
{
    return decodeParameters<Parameters>(payload);
}

std::int64_t ExampleDropShadowStyle::margin(const Parameters& p, double scale) const
{
    return exampleMargin(scale * (3 * p.sigma + std::fabs(p.offset)));
}

Image ExampleDropShadowStyle::render(const Image& alpha, const Image&, const Parameters& p,
                                     const FilterRenderContext& context) const
{
    const double d = p.offset * context.scale;
    ColorMatrix black;
    black.red = {0, 0, 0, 0};
    black.green = {0, 0, 0, 0};
    black.blue = {0, 0, 0, 0};
    return alpha.gaussianBlurred(p.sigma * context.scale)
        .transformed(AffineTransform::translation(d, -d))
        .applyingColorMatrix(black);
}

// ------------------------------------------------------------ shape layers

std::int64_t ExampleShapeContent::rasterizeCount = 0;

void to_json(Json& j, const ExampleShapeContent::Model& v)
{
    j = Json{{"rect", Json::array({Json::array({json::number(v.rect.x), json::number(v.rect.y)}),
                                   Json::array({json::number(v.rect.width), json::number(v.rect.height)})})},
             {"color", v.color}};
}

void from_json(const Json& j, ExampleShapeContent::Model& v)
{
    const Json& rect = json::require(j, "rect");
    if (!rect.is_array() || rect.size() != 2 || !rect[0].is_array() || rect[0].size() != 2 || !rect[1].is_array() ||
        rect[1].size() != 2)
        throw DecodingError::typeMismatch("rect", "[[x, y], [width, height]]");
    v.rect = {json::toDouble(rect[0][0], "rect"), json::toDouble(rect[0][1], "rect"),
              json::toDouble(rect[1][0], "rect"), json::toDouble(rect[1][1], "rect")};
    v.color = json::require(j, "color").get<RGBAColor>();
}

Task<TileGrid> ExampleShapeContent::rasterize(OpaqueContent content, CanvasInfo, EditContext& context) const
{
    ++rasterizeCount;
    const Model model = content.decode<Model>();
    // Drawn in full: the rectangle is not clipped to the canvas.
    const PixelRect region = PixelRect::enclosing(model.rect);
    const RenderOptions options(RenderBlend::mixWithSelection, std::nullopt, std::nullopt);
    EditContext::DrawFunction draw = [model](QPainter& painter) {
        const QColor color = QColor::fromRgbF(model.color.r, model.color.g, model.color.b, model.color.a);
        painter.fillRect(QRectF(model.rect.x, model.rect.y, model.rect.width, model.rect.height), color);
    };
    TileGrid empty(TileFormat::rgba16Float);
    co_return co_await context.draw(std::move(empty), region, options, std::move(draw));
}

std::optional<OpaqueContent> ExampleShapeContent::transformed(const OpaqueContent& content,
                                                              const AffineTransform& transform) const
{
    if (transform.b != 0 || transform.c != 0) return std::nullopt;
    try {
        Model model = content.decode<Model>();
        model.rect = transform.apply(model.rect).standardized();
        return OpaqueContent::encoding(shapeTypeID, 1, model);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ------------------------------------------------------------ brush tool

BrushStrokeStyle ExampleBrushTool::style(const RGBAColor& foreground) const
{
    BrushStrokeStyle s;
    s.tip = BrushTip{diameter, 0.8f, 1.0f, 0, 0.1f, nullptr, BrushDynamics::none()};
    s.source = StrokeSource::color(foreground);
    s.opacity = 1;
    s.flow = 1;
    s.blendMode = LayerBlendMode::normal;
    s.mode = StrokeMode::paint;
    s.pressureSize = true;
    s.pressureOpacity = false;
    s.smoothing = 0.1f;
    s.hardEdgePencil = false;
    return s;
}

void ExampleBrushTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    DocumentEditing& document = context.document();
    const auto layer = document.activeLayerID();
    if (!layer) {
        context.report(EditError::noActiveLayer());
        return;
    }
    const StrokeTarget target = document.activeEditTarget() == LayerEditTarget::mask ? StrokeTarget::layerMask(*layer)
                                                                                      : StrokeTarget::layerPixels(*layer);
    std::shared_ptr<StrokeSession> session;
    try {
        session = context.beginStroke(style(context.colors().foreground()), target);
    } catch (const std::exception& error) {
        context.report(error);
        return;
    }
    stroke_ = std::move(session);
    stroke_->add(event.sample);
}

void ExampleBrushTool::pointerDragged(const PointerEvent& event, ToolContext&)
{
    if (stroke_) stroke_->add(event.sample);
}

void ExampleBrushTool::pointerUp(const PointerEvent&, ToolContext& context)
{
    finish(context);
}

void ExampleBrushTool::deactivate(ToolContext& context)
{
    finish(context);
}

void ExampleBrushTool::finish(ToolContext& context)
{
    if (!stroke_) return;
    const auto session = std::move(stroke_);
    stroke_.reset();
    try {
        session->end(CoreStrings::r("example.brush.undo", "Brush Stroke"), std::string("paintbrush.pointed"), nullptr);
    } catch (const std::exception& error) {
        context.report(error);
    }
}

void ExampleBrushTool::cancel(ToolContext&)
{
    if (stroke_) stroke_->cancel();
    stroke_.reset();
}

// ------------------------------------------------------------ invert selection

namespace {

Task<void> exampleInvertInto(DocumentState& state, EditContext& context)
{
    // Without a selection the edit changes nothing.
    if (!state.selection) co_return;
    TileGrid mask = state.selection->mask;
    TileGrid inverted = co_await MaskOps::invert(std::move(mask));
    co_await context.setSelection(std::move(inverted), SelectionMode::replace, state);
}

} // namespace

Task<void> invertSelection(DocumentEditing* document)
{
    if (!document) co_return;
    DocumentEditing::Body body = [](DocumentState& state, EditContext& context) { return exampleInvertInto(state, context); };
    co_await document->perform(CoreStrings::r("example.invert", "Inverse"), std::nullopt, HistoryKind::selection, 0,
                               nullptr, std::move(body));
}

// ------------------------------------------------------------ job

namespace {

Task<std::shared_ptr<void>> exampleMeasureWidth(QImage image, JobReporter reporter)
{
    reporter(0.5);
    // The job's work already runs off the main thread.
    const std::int64_t width = image.width();
    co_return std::static_pointer_cast<void>(std::make_shared<std::int64_t>(width));
}

Task<void> exampleInsertResultLayer(std::shared_ptr<void> result, DocumentState& state)
{
    const std::int64_t width = *std::static_pointer_cast<std::int64_t>(result);
    LayerNode node(LayerID::make(), "Result " + std::to_string(width), LayerKind::pixel());
    node.extensions.mutate()["example.meta"] = OpaqueContent("example.meta", 1, "");
    state.insert(node, LayerPixels{TileGrid(TileFormat::rgba16Float), std::nullopt}, LayerTreePosition::top());
    co_return;
}

} // namespace

std::shared_ptr<JobHandle> exampleRunJob(DocumentEditing& document, QImage image)
{
    // The work does not read the document value; the commit does not use the edit context.
    DocumentEditing::ErasedWork work = [image](DocumentState, JobReporter reporter) {
        return exampleMeasureWidth(image, std::move(reporter));
    };
    DocumentEditing::ErasedCommit commit = [](std::shared_ptr<void> result, DocumentState& state, EditContext&) {
        return exampleInsertResultLayer(std::move(result), state);
    };
    return document.runErasedJob(CoreStrings::r("example.job", "Example"), JobKind::additive, std::move(work),
                                 std::move(commit));
}

// ------------------------------------------------------------ registration

void ExamplePackage::registerIn(FeatureRegistry& registry)
{
    registry.registerFilter(std::make_shared<ExampleGaussianBlur>());
    registry.registerAdjustment(std::make_shared<ExampleExposure>());
    registry.registerAdjustment(std::make_shared<ExampleSpatialBlur>());
    registry.registerContentHandler(std::make_shared<ExampleShapeContent>());
    registry.registerLayerEffect(std::make_shared<ExampleOffsetStyle>());
    registry.registerLayerEffect(std::make_shared<ExampleDropShadowStyle>());
    registry.registerToolGroup({ToolGroupID("example.brush"), CoreStrings::r("example.brush", "Brush"), 70, U'b'});
    registry.registerTool({"example.brush", CoreStrings::r("example.brush", "Brush"), "paintbrush.pointed",
                           ToolGroupID("example.brush"), 0, [] { return std::make_unique<ExampleBrushTool>(); }});

    CommandDescriptor invert("example.invertSelection", CoreStrings::r("example.invert", "Inverse"), std::nullopt,
                             ShortcutKey("i", Modifier::shift | Modifier::command));
    invert.isEnabled = [](CommandContext& context) {
        DocumentEditing* document = context.document();
        return document && document->selectionBounds().has_value();
    };
    invert.perform = [](CommandContext& context) -> Task<void> { return invertSelection(context.document()); };
    registry.registerCommand(std::move(invert));
    registry.registerMenuItem({"example.invertSelection", MenuSectionID("select#basic"), 40});
    registry.registerMenuItem({"example.invertSelection", MenuSectionID("context.canvas.selection#main"), 20});
    registry.registerSubmenu({"example.sub", CoreStrings::r("example.sub", "Example"), MenuSectionID("filter#categories"),
                              900, {"main"}});
}

Task<std::int64_t> exampleHeavyWork(QImage image)
{
    auto measure = [image] { return std::int64_t(image.width()); };
    co_return co_await QtConcurrent::run(std::move(measure));
}

} // namespace tavrin::core
