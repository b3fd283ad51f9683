#pragma once
// How one adjustment or filter is run, whatever runs it: its identifier,
// title, kind and its margin and apply functions over its parameter record.
// The dialog binds it to the record being edited and hands the pair to the
// live preview; confirming also makes from it the recorded command that
// travels with the applied edit into the history and an action recording.
//
// The recorded command's parameters carry the command identifier (not the
// effect's) as type, version 1, and the record's JSON with sorted keys and no
// whitespace ("{}" for a record without fields); its target is the active
// layer. A record that cannot be encoded records nothing.
//
// A recorded step replays without a dialog, a preview or a visibility check:
// its record is decoded (whatever type identifier and version it carries),
// optionally adapted to the run, and applied to the layer the step targets
// in the run's working value; a step that fails leaves that value as it was.
//
// Thread safety: plain values. The functions are safe on any thread (they
// hold nothing but the effect and, once bound, a copy of the record).
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::effects {

template <class P>
struct EffectOperation {
    using Margin = std::function<std::int64_t(const P&, double)>;
    using Apply = std::function<core::Image(const core::Image&, const P&, const core::FilterRenderContext&)>;

    /// What binding a record gives: exactly what the preview session and the
    /// edit context take.
    struct Bound {
        core::EditContext::MarginFunction margin;
        core::EditContext::ImageOperation apply;
    };

    /// Turns a decoded record into the one a replay applies.
    using Adapting = std::function<P(P, core::ActionStepContext&)>;

    std::string id;
    core::LocalizedString title;
    bool isFilter = false;
    Margin margin;
    Apply apply;

    /// The operation of a registered adjustment (never a filter, never throws).
    static EffectOperation adjustment(std::shared_ptr<const core::TypedAdjustment<P>> type)
    {
        EffectOperation op;
        op.id = type->descriptor().id;
        op.title = type->descriptor().title;
        op.isFilter = false;
        op.margin = [type](const P& p, double scale) { return type->margin(p, scale); };
        op.apply = [type](const core::Image& image, const P& p, const core::FilterRenderContext& context) {
            return type->apply(image, p, context);
        };
        return op;
    }

    /// The operation of a registered filter (its apply may throw).
    static EffectOperation filter(std::shared_ptr<const core::TypedImageFilter<P>> type)
    {
        EffectOperation op;
        op.id = type->descriptor().id;
        op.title = type->descriptor().title;
        op.isFilter = true;
        op.margin = [type](const P& p, double scale) { return type->margin(p, scale); };
        op.apply = [type](const core::Image& image, const P& p, const core::FilterRenderContext& context) {
            return type->apply(image, p, context);
        };
        return op;
    }

    /// Both functions holding their own copy of `parameters`.
    Bound bound(const P& parameters) const
    {
        Bound pair;
        pair.margin = [margin = margin, parameters](double scale) { return margin(parameters, scale); };
        pair.apply = [apply = apply, parameters](const core::Image& image, const core::FilterRenderContext& context) {
            return apply(image, parameters, context);
        };
        return pair;
    }

    /// The recorded command of an effect step, or none when the record
    /// cannot be encoded.
    std::optional<core::RecordedCommand> recording(const P& parameters, const std::string& commandID) const
    {
        try {
            return core::RecordedCommand::encoding(commandID, 1, parameters, core::RecordedTarget::activeLayer());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    /// Applies the step's record to its target layer in the run's working
    /// value. Errors, in this order: a step without parameters, a payload
    /// that is not the record, a target without a layer, the edit's own.
    core::Task<void> replay(core::ActionStepContext& step) const { return replaying(*this, step, nullptr); }
    /// The same with the decoded record passed through `adapting` (called
    /// once, before the layer is resolved).
    core::Task<void> replay(core::ActionStepContext& step, Adapting adapting) const
    {
        return replaying(*this, step, std::move(adapting));
    }

private:
    static core::Task<void> applying(core::LayerID layer, Bound pair, core::DocumentState& working,
                                     core::EditContext& edit)
    {
        // The edit works on a copy so that a failure halfway leaves the
        // working value untouched.
        core::DocumentState changed = working;
        co_await edit.applyImageOperation(std::move(layer), changed, std::move(pair.margin), std::move(pair.apply));
        working = std::move(changed);
    }

    static core::Task<void> replaying(EffectOperation operation, core::ActionStepContext& step, Adapting adapting)
    {
        P parameters = step.template decode<P>();
        if (adapting) parameters = adapting(std::move(parameters), step);
        core::LayerID layer = step.layer();
        auto body = [layer, pair = operation.bound(parameters)](core::DocumentState& working,
                                                               core::EditContext& edit) {
            return applying(layer, pair, working, edit);
        };
        co_await step.update(std::move(body));
    }
};

} // namespace tavrin::effects
