#pragma once
// Documents, effect operations with controllable renders, and a document
// window stand-in for the tests of the effect dialog.
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Examples/ExamplePackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tavrin::effects::dialogtests {

using core::tests::spinFor;
using core::tests::spinUntil;

struct Tone {
    double amount = 0;
    bool operator==(const Tone&) const = default;
};
inline void to_json(core::Json& j, const Tone& v) { j = core::Json{{"amount", core::json::number(v.amount)}}; }
inline void from_json(const core::Json& j, Tone& v) { v.amount = core::json::dbl(j, "amount"); }

/// Renders that take `delay` each and count how often they ran.
struct RenderControl {
    std::atomic<int> renders{0};
    std::atomic<int> delayMilliseconds{0};
    std::atomic<bool> fails{false};
};

/// An adjustment-like operation "Tone" painting the layer grey at `amount`.
inline EffectOperation<Tone> toneOperation(std::shared_ptr<RenderControl> control, std::string title = "Tone",
                                           bool isFilter = false)
{
    EffectOperation<Tone> op;
    op.id = "effects.tone";
    op.title = core::LocalizedString("Effects", "effects.tone", title);
    op.isFilter = isFilter;
    op.margin = [](const Tone&, double) { return std::int64_t(0); };
    op.apply = [control](const core::Image&, const Tone& t, const core::FilterRenderContext&) {
        ++control->renders;
        if (const int ms = control->delayMilliseconds.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (control->fails) throw std::runtime_error("The tone broke.");
        const float v = float(t.amount);
        return core::Image::solid({v, v, v, 1});
    };
    return op;
}

/// Two pixel layers (the top one active), 64 × 64.
inline std::shared_ptr<core::DocumentSession> twoLayerSession(std::shared_ptr<const core::FeatureRegistry> registry = nullptr)
{
    using namespace core::tests;
    auto bottom = pixelLayer("bottom");
    auto top = pixelLayer("top");
    core::DocumentState state = document({64, 64}, {bottom, top},
                                         {colorGrid(core::PixelRect(0, 0, 64, 64), {1, 0, 0, 1}),
                                          colorGrid(core::PixelRect(0, 0, 64, 64), {0, 0, 1, 1})});
    state.activeLayerID = top.id;
    return makeSession(std::move(state), std::move(registry));
}

/// Runs `change` on the document as one edit.
inline void edit(const std::shared_ptr<core::DocumentSession>& s, std::function<void(core::DocumentState&)> change)
{
    core::runSync(s->perform(core::LocalizedString("Tests", "edit", "Edit"), std::nullopt, core::HistoryKind::edit,
                             [change](core::DocumentState& state, core::EditContext&) -> core::Task<void> {
                                 change(state);
                                 co_return;
                             }));
}

/// Changes the active layer's node.
inline void changeActive(core::DocumentState& state, const std::function<void(core::LayerNode&)>& change)
{
    state.update(*state.activeLayerID, change);
}

} // namespace tavrin::effects::dialogtests
