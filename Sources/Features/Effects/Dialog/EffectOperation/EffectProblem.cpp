#include "Features/Effects/Dialog/EffectOperation/EffectProblem.h"

#include "Core/Support/CoreErrors.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

namespace tavrin::effects {

std::optional<EffectProblem> EffectProblem::check(const core::DocumentState& state)
{
    if (!state.activeLayerID) return noLayer();
    const core::LayerNode* layer = state.findNode(*state.activeLayerID);
    if (!layer) return noLayer();
    if (layer->locks.blocksPixelEdits()) return locked();
    const bool maskTarget = state.activeEditTarget == core::LayerEditTarget::mask;
    if (layer->kind.kind() == core::LayerKind::Case::content && !maskTarget) return needsRasterize();
    if (!layer->isVisible) return hidden();
    if (maskTarget) {
        const auto pixels = state.pixels.find(layer->id);
        if (pixels != state.pixels.end() && pixels->second.mask) return std::nullopt;
        return notEditable();
    }
    if (layer->kind.kind() == core::LayerKind::Case::pixel) return std::nullopt;
    return notEditable();
}

EffectProblem EffectProblem::from(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
        return failed({});
    } catch (const EffectProblem& problem) {
        return problem;
    } catch (const core::EditError& e) {
        switch (e.kind()) {
        case core::EditError::Kind::noActiveLayer:
        case core::EditError::Kind::layerNotFound: return noLayer();
        case core::EditError::Kind::layerLocked: return locked();
        case core::EditError::Kind::notPixelLayer:
        case core::EditError::Kind::noMask: return notEditable();
        default: return failed(e.message());
        }
    } catch (const core::ContentError& e) {
        if (e.kind() == core::ContentError::Kind::needsRasterize) return needsRasterize();
        return failed(e.message());
    } catch (const core::Error& e) {
        return failed(e.message());
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        return failed({});
    }
}

std::string EffectProblem::message(bool isFilter) const
{
    switch (kind_) {
    case Kind::noDocument: return EffectsStrings::s("effects.problem.noDocument", "No document is open.");
    case Kind::noLayer: return EffectsStrings::s("effects.problem.noLayer", "No layer is selected.");
    case Kind::hidden:
        return isFilter ? EffectsStrings::s("effects.problem.hidden.filter",
                                            "This layer is hidden. Show it to apply the filter.")
                        : EffectsStrings::s("effects.problem.hidden.adjustment",
                                            "This layer is hidden. Show it to apply the adjustment.");
    case Kind::locked:
        return EffectsStrings::s("effects.problem.locked", "This layer is locked. Unlock it to edit its pixels.");
    case Kind::needsRasterize:
        return EffectsStrings::s("effects.problem.rasterize", "Text and shape layers must be rasterized first.");
    case Kind::notEditable:
        return EffectsStrings::s("effects.problem.notEditable", "Select a pixel layer or a layer mask.");
    case Kind::failed: break;
    }
    return text_;
}

EffectCommandError::EffectCommandError(EffectProblem problem, bool isFilter)
    : std::runtime_error(problem.message(isFilter)), problem_(std::move(problem)), isFilter_(isFilter)
{
}

} // namespace tavrin::effects
