#pragma once
// What every paint tool shows in the window's options bar: a list of
// sections, each an id, a priority and a function that puts its controls on
// a bar. The nine brush-family tools share one list made from the options
// they use; the gradient, bucket and eyedropper have fixed lists. A tool
// hands its list to the options bar as one bar or as one group per section.
//
// Thread safety: main thread only.
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Tools/StrokeToolBase.h"
#include "Features/Paint/UI/OptionBarView.h"

#include "Core/Extensibility/ToolProtocols.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrin::paint {

template <class Options>
struct OptionSection {
    std::string id;
    std::int64_t priority = 0;
    std::function<void(OptionBarView<Options>&)> build;
};

namespace OptionBars {

/// A new bar over the store: built, refreshed and measured.
template <class Options>
OptionBarView<Options>* make(ToolOptionsStore<Options>& store,
                             const std::function<void(OptionBarView<Options>&)>& build,
                             std::function<void()> focusCanvas)
{
    auto* bar = new OptionBarView<Options>(store, std::move(focusCanvas));
    build(*bar);
    bar->refresh();
    bar->resize(bar->measuredSize());
    return bar;
}

/// Whether the options are brush-like for this feature set: always, unless
/// the set has the eraser kind and the kind is pencil.
bool brushLike(StrokeToolFeatures::Flags features, const StrokeOptions& options);

std::vector<OptionSection<StrokeOptions>> strokeSections(StrokeToolFeatures::Flags features,
                                                         std::function<void()> onImport = {});
const std::vector<OptionSection<GradientOptions>>& gradientSections();
const std::vector<OptionSection<BucketOptions>>& bucketSections();
const std::vector<OptionSection<EyedropperOptions>>& eyedropperSections();

/// The focus action of a tool's bars: gives the canvas the keyboard while the context lasts.
std::function<void()> focusAction(core::ToolContext& context);

/// A view request for one bar running `build`.
template <class Options>
core::ViewRequest host(ToolOptionsStore<Options>& store, std::function<void(OptionBarView<Options>&)> build,
                       core::ToolContext& context)
{
    ToolOptionsStore<Options>* s = &store;
    std::function<void()> focus = focusAction(context);
    return core::ViewRequest("core.sheet", std::function<QWidget*()>([s, build = std::move(build), focus] {
                                 return static_cast<QWidget*>(make(*s, build, focus));
                             }));
}

/// One bar in which every section builds in list order.
template <class Options>
core::ViewRequest view(ToolOptionsStore<Options>& store, std::vector<OptionSection<Options>> sections,
                       core::ToolContext& context)
{
    return host<Options>(
        store,
        [sections = std::move(sections)](OptionBarView<Options>& bar) {
            for (const auto& s : sections) s.build(bar);
        },
        context);
}

/// One options group per section, with the section's id and priority.
template <class Options>
std::vector<core::ToolOptionsGroup> groups(ToolOptionsStore<Options>& store,
                                           const std::vector<OptionSection<Options>>& sections,
                                           core::ToolContext& context)
{
    // Calibrate the control sizes before the first bar is built.
    ui::ControlMetrics::popup({});
    ui::ControlMetrics::checkbox(QString());
    std::vector<core::ToolOptionsGroup> result;
    for (const auto& s : sections) result.push_back({s.id, s.priority, host<Options>(store, s.build, context)});
    return result;
}

} // namespace OptionBars

} // namespace tavrin::paint
