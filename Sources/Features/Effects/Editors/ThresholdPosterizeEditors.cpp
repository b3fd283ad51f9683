// The editors of Threshold (the luminance histogram of the image the
// adjustment works on, a marker at the level, and the level's slider) and of
// Posterize (one slider).
#include "Core/Storage/PixelExport.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Editors/ChannelControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tavrin::effects {

QWidget* PosterizeAdjustment::makeEditor(ParameterBinding<PosterizeParameters> parameters,
                                         std::shared_ptr<core::EditorContext>)
{
    using P = PosterizeParameters;
    return EditorRows::sliderEditor<P>(std::move(parameters), "effects.posterize", 22, 1,
                                       {{"effects.param.levels", "Levels", &P::levels, 2, 255, {}, 0, 4, 1}});
}

QWidget* ThresholdAdjustment::makeEditor(ParameterBinding<ThresholdParameters> parameters,
                                         std::shared_ptr<core::EditorContext> context)
{
    using P = ThresholdParameters;
    return stagedEditor(
        "effects.threshold", 130, 2, EditorEnvironment{},
        [source = std::move(parameters), context](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto* histogram = new ChannelHistogramView(panel);
            histogram->setObjectName("thresholdHistogram");
            histogram->setFixedHeight(90);
            histogram->setTint(panel->palette().color(QPalette::WindowText));
            panel->addRow(histogram);
            panel->addRefresh([histogram, binding] {
                histogram->setMarkers({double(binding.get().resolvedLevel()) / 255.0});
            });
            EditorRows::addSliders<P>(
                panel, binding,
                {{"effects.param.thresholdLevel", "Threshold Level", &P::level, 1, 255, {}, 0, 128, 2}},
                environment);
            const QPointer<ChannelHistogramView> view(histogram);
            fetchHistogramOnShow(panel, context, [view](std::optional<core::Histogram> measured) {
                if (!view) return;
                if (measured)
                    view->setBins(ChannelHistogramView::Bins(measured->luminance.begin(), measured->luminance.end()));
                else
                    view->setBins(std::nullopt);
            });
            return panel;
        });
}

} // namespace tavrin::effects
