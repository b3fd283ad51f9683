#pragma once
// A small feature package inside the core: one contribution of most kinds the
// extension interface knows, written as a reference for feature packages and
// registered by whoever wants ready-made contributions (the application's
// list of packages does not contain it). Every identifier begins with
// "example."; every text is a key of the core's string table with an English
// default.
//
// Thread safety: `registerIn`, the tool, the command and `rasterize` run on
// the main thread; descriptors, margins, apply, render and migrate are pure
// and may run on any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/IO/FeatureRegistry.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace tavrin::core {

class DocumentEditing;
class JobHandle;

/// Margins computed from stored parameters may be huge or not finite; they
/// are kept within 0 … the document coordinate limit, and NaN gives 0.
std::int64_t exampleMargin(double pixels);

struct ExampleGaussianBlurParameters {
    double radius = 4;
    bool operator==(const ExampleGaussianBlurParameters&) const = default;
};
struct ExampleExposureParameters {
    double ev = 0;
    bool operator==(const ExampleExposureParameters&) const = default;
};
struct ExampleSpatialBlurParameters {
    double radius = 3;
    bool operator==(const ExampleSpatialBlurParameters&) const = default;
};
struct ExampleOffsetStyleParameters {
    double offset = 1;
    bool operator==(const ExampleOffsetStyleParameters&) const = default;
};
struct ExampleDropShadowStyleParameters {
    double sigma = 20;
    double offset = 0;
    bool operator==(const ExampleDropShadowStyleParameters&) const = default;
};
// Every key required; a value that is not a number fails.
void to_json(Json& j, const ExampleGaussianBlurParameters& v);
void from_json(const Json& j, ExampleGaussianBlurParameters& v);
void to_json(Json& j, const ExampleExposureParameters& v);
void from_json(const Json& j, ExampleExposureParameters& v);
void to_json(Json& j, const ExampleSpatialBlurParameters& v);
void from_json(const Json& j, ExampleSpatialBlurParameters& v);
void to_json(Json& j, const ExampleOffsetStyleParameters& v);
void from_json(const Json& j, ExampleOffsetStyleParameters& v);
void to_json(Json& j, const ExampleDropShadowStyleParameters& v);
void from_json(const Json& j, ExampleDropShadowStyleParameters& v);

/// Gaussian blur of the input clamped to its extent, cropped back to it.
class ExampleGaussianBlur final : public TypedImageFilter<ExampleGaussianBlurParameters> {
public:
    const FilterDescriptor& descriptor() const override;
    std::int64_t margin(const Parameters& p, double scale) const override;
    Image apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const override;
};

/// Exposure in stops, applied in linear light.
class ExampleExposure final : public TypedAdjustment<ExampleExposureParameters> {
public:
    const AdjustmentDescriptor& descriptor() const override;
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    Image apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const override;
};

/// The Gaussian blur as a spatial adjustment ("Soft Focus").
class ExampleSpatialBlur final : public TypedAdjustment<ExampleSpatialBlurParameters> {
public:
    const AdjustmentDescriptor& descriptor() const override;
    AdjustmentKind kind() const override { return AdjustmentKind::spatial; }
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& p, double scale) const override;
    Image apply(const Image& image, const Parameters& p, const FilterRenderContext& context) const override;
};

/// A copy of the layer displaced right and down, drawn below it.
class ExampleOffsetStyle final : public TypedLayerEffect<ExampleOffsetStyleParameters> {
public:
    const LayerEffectDescriptor& descriptor() const override;
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& p, double scale) const override;
    Image render(const Image& alpha, const Image& color, const Parameters& p,
                 const FilterRenderContext& context) const override;
};

/// A black shadow from the blurred coverage, drawn below the layer.
class ExampleDropShadowStyle final : public TypedLayerEffect<ExampleDropShadowStyleParameters> {
public:
    const LayerEffectDescriptor& descriptor() const override;
    std::int64_t currentVersion() const override { return 1; }
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    std::int64_t margin(const Parameters& p, double scale) const override;
    Image render(const Image& alpha, const Image& color, const Parameters& p,
                 const FilterRenderContext& context) const override;
};

/// Shape layers: a filled rectangle stored as data.
class ExampleShapeContent final : public LayerContentHandler {
public:
    struct Model {
        RectF rect;
        RGBAColor color;
        bool operator==(const Model&) const = default;
    };

    inline static const std::string shapeTypeID = "example.shape";
    /// Incremented by every `rasterize` call, before anything can fail.
    static std::int64_t rasterizeCount;

    std::string typeID() const override { return shapeTypeID; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "rectangle"; }
    OpaqueContent migrate(const OpaqueContent& content) const override { return content; }
    /// The rectangle drawn in its colour through the edit context into a new
    /// transparent grid, in full even where it leaves the canvas; an
    /// undecodable payload fails with its decoding error.
    Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo canvas, EditContext& context) const override;
    /// Follows scaling, mirroring and moving (b = c = 0); none otherwise.
    std::optional<OpaqueContent> transformed(const OpaqueContent& content,
                                             const AffineTransform& transform) const override;
    std::string accessibilitySummary(const OpaqueContent&) const override { return "Rectangle"; }
};
/// {"rect": [[x, y], [width, height]], "color": {"r", "g", "b", "a"}}, both required.
void to_json(Json& j, const ExampleShapeContent::Model& v);
void from_json(const Json& j, ExampleShapeContent::Model& v);

/// A minimal brush: begins a stroke on pointer down, feeds it the samples,
/// commits it on pointer up or when the tool is left, cancels it on cancel.
class ExampleBrushTool final : public Tool {
public:
    /// Brush diameter in pixels.
    float diameter = 30;

    void pointerDown(const PointerEvent& event, ToolContext& context) override;
    void pointerDragged(const PointerEvent& event, ToolContext& context) override;
    void pointerUp(const PointerEvent& event, ToolContext& context) override;
    void deactivate(ToolContext& context) override;
    void cancel(ToolContext& context) override;

    /// The style `pointerDown` paints with.
    BrushStrokeStyle style(const RGBAColor& foreground) const;
    bool isStroking() const { return bool(stroke_); }

private:
    void finish(ToolContext& context);
    std::shared_ptr<StrokeSession> stroke_;
};

struct ExamplePackage {
    /// Registers every contribution, in a fixed order; registering twice
    /// repeats every registration with the registry's duplicate notes.
    static void registerIn(FeatureRegistry& registry);
};

/// The image's width in pixels, computed off the main thread.
Task<std::int64_t> exampleHeavyWork(QImage image);

/// Starts a job on `document` that reports half its progress, measures the
/// image's width off the main thread and commits a new empty pixel layer
/// "Result <width>" at the top of the layer tree. Main thread.
std::shared_ptr<JobHandle> exampleRunJob(DocumentEditing& document, QImage image);

/// The invert command's edit: the selection replaced by its inverse, as one
/// step of kind `selection`; nothing without a document, and a document
/// without a selection is left as it is.
Task<void> invertSelection(DocumentEditing* document);

} // namespace tavrin::core
