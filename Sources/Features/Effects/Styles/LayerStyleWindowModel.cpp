#include "Features/Effects/Styles/LayerStyleWindowModel.h"

#include "Core/Support/MainThread.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <algorithm>
#include <cmath>

namespace tavrin::effects {

namespace {

const OuterGlowStyle& windowOuterGlow()
{
    static const OuterGlowStyle style;
    return style;
}
const DropShadowStyle& windowDropShadow()
{
    static const DropShadowStyle style;
    return style;
}
const StrokeLayerStyle& windowStroke()
{
    static const StrokeLayerStyle style;
    return style;
}
const ColorOverlayStyle& windowColorOverlay()
{
    static const ColorOverlayStyle style;
    return style;
}

const core::LayerEffectDescriptor& windowDescriptor(std::size_t style)
{
    switch (style) {
    case 0: return windowOuterGlow().descriptor();
    case 1: return windowDropShadow().descriptor();
    case 2: return windowStroke().descriptor();
    default: return windowColorOverlay().descriptor();
    }
}

const core::OpaqueContent* windowFirstEntry(const core::LayerNode& node, const std::string& typeID)
{
    for (const core::OpaqueContent& entry : *node.effects)
        if (entry.typeID == typeID) return &entry;
    return nullptr;
}

struct WindowStored {
    bool on = false;
    bool unreadable = false;
};

// The record of a style from the layer's entry or, without one, from its
// hidden copy; the defaults when neither exists or reading fails.
template <class Style>
WindowStored windowRead(const Style& style, const core::LayerNode& node, typename Style::Parameters& record)
{
    const std::string& id = style.descriptor().id;
    WindowStored stored;
    std::optional<core::OpaqueContent> found;
    if (const core::OpaqueContent* entry = windowFirstEntry(node, id)) {
        stored.on = true;
        found = *entry;
    } else {
        found = node.hiddenEffect(id);
    }
    record = typename Style::Parameters{};
    if (!found) return stored;
    try {
        record = style.parameters(*found);
    } catch (const std::exception&) {
        stored.unreadable = true;
    }
    return stored;
}

template <class Style>
std::optional<core::OpaqueContent> windowContent(const Style& style, const typename Style::Parameters& record)
{
    try {
        return style.content(record);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

float windowFillFraction(double percent)
{
    if (!std::isfinite(percent)) return 1.0f;
    return float(std::clamp(percent, 0.0, 100.0) / 100.0);
}

} // namespace

// ------------------------------------------------------------ slots

std::string LayerStyleSlots::rawValue(LayerStyleSlot slot)
{
    switch (slot) {
    case LayerStyleSlot::blending: return "blending";
    case LayerStyleSlot::outerGlow: return "outerGlow";
    case LayerStyleSlot::dropShadow: return "dropShadow";
    case LayerStyleSlot::stroke: return "stroke";
    case LayerStyleSlot::colorOverlay: return "colorOverlay";
    }
    return "blending";
}

std::optional<LayerStyleSlot> LayerStyleSlots::fromRawValue(std::string_view raw)
{
    for (LayerStyleSlot slot : all)
        if (rawValue(slot) == raw) return slot;
    return std::nullopt;
}

core::LocalizedString LayerStyleSlots::title(LayerStyleSlot slot)
{
    switch (slot) {
    case LayerStyleSlot::blending: return EffectsStrings::r("effects.style.blendingOptions", "Blending Options");
    case LayerStyleSlot::outerGlow: return windowOuterGlow().descriptor().title;
    case LayerStyleSlot::dropShadow: return windowDropShadow().descriptor().title;
    case LayerStyleSlot::stroke: return windowStroke().descriptor().title;
    case LayerStyleSlot::colorOverlay: return windowColorOverlay().descriptor().title;
    }
    return EffectsStrings::r("effects.style.blendingOptions", "Blending Options");
}

std::string LayerStyleSlots::symbol(LayerStyleSlot slot)
{
    switch (slot) {
    case LayerStyleSlot::blending: return "slider.horizontal.3";
    case LayerStyleSlot::outerGlow: return windowOuterGlow().descriptor().symbol;
    case LayerStyleSlot::dropShadow: return windowDropShadow().descriptor().symbol;
    case LayerStyleSlot::stroke: return windowStroke().descriptor().symbol;
    case LayerStyleSlot::colorOverlay: return windowColorOverlay().descriptor().symbol;
    }
    return "slider.horizontal.3";
}

// ------------------------------------------------------------ the model

core::LocalizedString LayerStyleWindowModel::title() { return EffectsStrings::r("effects.style.window", "Layer Style"); }

std::optional<std::size_t> LayerStyleWindowModel::indexOf(LayerStyleSlot slot)
{
    switch (slot) {
    case LayerStyleSlot::blending: return std::nullopt;
    case LayerStyleSlot::outerGlow: return 0;
    case LayerStyleSlot::dropShadow: return 1;
    case LayerStyleSlot::stroke: return 2;
    case LayerStyleSlot::colorOverlay: return 3;
    }
    return std::nullopt;
}

std::shared_ptr<LayerStyleWindowModel> LayerStyleWindowModel::make(
    const std::shared_ptr<core::DocumentEditing>& document, core::LayerID layer, LayerStyleSlot select)
{
    core::assertMainThread();
    if (!document) return nullptr;
    const core::LayerNode* node = document->state().findNode(layer);
    if (!node || node->kind.kind() == core::LayerKind::Case::adjustment) return nullptr;
    auto model = std::make_shared<LayerStyleWindowModel>(Private{}, document, std::move(layer), select);
    if (indexOf(select)) model->setOn(select, true);
    model->push();
    return model;
}

LayerStyleWindowModel::LayerStyleWindowModel(Private, const std::shared_ptr<core::DocumentEditing>& document,
                                             core::LayerID layer, LayerStyleSlot select)
    : layer_(std::move(layer)), selection_(select), document_(document)
{
    const core::LayerNode& node = *document->state().findNode(layer_);
    OuterGlowParameters glow;
    DropShadowParameters shadow;
    StrokeStyleParameters stroke;
    ColorOverlayParameters overlay;
    const std::array<WindowStored, styleCount> stored{
        windowRead(windowOuterGlow(), node, glow), windowRead(windowDropShadow(), node, shadow),
        windowRead(windowStroke(), node, stroke), windowRead(windowColorOverlay(), node, overlay)};
    for (std::size_t i = 0; i < styleCount; ++i) {
        on_[i].set(stored[i].on);
        keepStored_[i] = stored[i].on && stored[i].unreadable;
    }
    outerGlow_.set(glow);
    dropShadow_.set(shadow);
    stroke_.set(stroke);
    colorOverlay_.set(overlay);
    fillOpacity_.set(double(node.fillOpacity) * 100.0);
}

// An edit dropped open cancels itself, so a model dropped unfinished gives
// the document back as it was, and its document's commands come back.
LayerStyleWindowModel::~LayerStyleWindowModel() { releaseTrackerEntry(); }

void LayerStyleWindowModel::releaseTrackerEntry()
{
    if (!trackerEntry_) return;
    EffectDialogTracker::open().erase(*trackerEntry_);
    trackerEntry_.reset();
}

bool LayerStyleWindowModel::isOn(LayerStyleSlot slot) const
{
    const auto index = indexOf(slot);
    return index ? on_[*index].get() : true;
}

const core::Observable<bool>& LayerStyleWindowModel::onProperty(LayerStyleSlot slot) const
{
    static const core::Observable<bool> always{true};
    const auto index = indexOf(slot);
    return index ? on_[*index] : always;
}

void LayerStyleWindowModel::touched(std::size_t style)
{
    keepStored_[style] = false;
    push();
}

void LayerStyleWindowModel::setOn(LayerStyleSlot slot, bool on)
{
    const auto index = indexOf(slot);
    if (!index) return;
    if (on_[*index].set(on)) touched(*index);
}

void LayerStyleWindowModel::setOuterGlow(OuterGlowParameters value)
{
    if (outerGlow_.set(std::move(value))) touched(0);
}
void LayerStyleWindowModel::setDropShadow(DropShadowParameters value)
{
    if (dropShadow_.set(std::move(value))) touched(1);
}
void LayerStyleWindowModel::setStroke(StrokeStyleParameters value)
{
    if (stroke_.set(std::move(value))) touched(2);
}
void LayerStyleWindowModel::setColorOverlay(ColorOverlayParameters value)
{
    if (colorOverlay_.set(std::move(value))) touched(3);
}

void LayerStyleWindowModel::setFillOpacity(double percent)
{
    // Not-a-number never equals itself; it is still one value, not a change.
    const double old = fillOpacity_.peek();
    if (std::isnan(old) && std::isnan(percent)) return;
    if (fillOpacity_.set(percent)) push();
}

void LayerStyleWindowModel::push()
{
    if (isFinished_.peek()) return;
    const auto document = document_.lock();
    if (!document) return;
    if (!edit_) edit_ = document->beginInteractive(title(), std::string("fx"));

    struct Write {
        std::string typeID;
        bool keep = false;  ///< leave the layer's entries of this type alone
        std::optional<core::OpaqueContent> content;
    };
    std::array<Write, styleCount> writes;
    for (std::size_t i = 0; i < styleCount; ++i) writes[i].typeID = windowDescriptor(i).id;
    if (on_[0].peek()) writes[0].content = windowContent(windowOuterGlow(), outerGlow_.peek());
    if (on_[1].peek()) writes[1].content = windowContent(windowDropShadow(), dropShadow_.peek());
    if (on_[2].peek()) writes[2].content = windowContent(windowStroke(), stroke_.peek());
    if (on_[3].peek()) writes[3].content = windowContent(windowColorOverlay(), colorOverlay_.peek());
    for (std::size_t i = 0; i < styleCount; ++i) {
        // A switched-on record that cannot be encoded keeps what is stored.
        const bool unencodable = on_[i].peek() && !writes[i].content;
        writes[i].keep = keepStored_[i] || unencodable;
    }
    const float fill = windowFillFraction(fillOpacity_.peek());
    const core::LayerID layer = layer_;
    edit_->update([&writes, fill, layer](core::DocumentState& state) {
        state.update(layer, [&writes, fill](core::LayerNode& node) {
            for (const Write& write : writes) {
                if (write.keep) continue;
                std::vector<core::OpaqueContent>& effects = node.effects.mutate();
                if (write.content) {
                    const auto first = std::find_if(effects.begin(), effects.end(), [&](const core::OpaqueContent& e) {
                        return e.typeID == write.typeID;
                    });
                    if (first != effects.end()) *first = *write.content;
                    else effects.push_back(*write.content);
                    node.unhideEffect(write.typeID);
                } else {
                    std::erase_if(effects, [&](const core::OpaqueContent& e) { return e.typeID == write.typeID; });
                }
            }
            node.fillOpacity = fill;
        });
    });
}

void LayerStyleWindowModel::confirm()
{
    if (isFinished_.peek()) return;
    push();
    if (edit_) edit_->commit();
    edit_.reset();
    finish();
}

void LayerStyleWindowModel::cancel()
{
    if (isFinished_.peek()) return;
    if (edit_) edit_->cancel();
    edit_.reset();
    finish();
}

void LayerStyleWindowModel::finish()
{
    isFinished_.set(true);
    releaseTrackerEntry();
    if (onFinish) {
        auto handler = std::move(onFinish);
        onFinish = nullptr;
        handler();
    }
}

void LayerStyleWindowModel::reset()
{
    switch (selection_.peek()) {
    case LayerStyleSlot::blending: {
        DropShadowParameters shadow = dropShadow_.peek();
        shadow.knocksOutLayer = DropShadowParameters{}.knocksOutLayer;
        // The knock-out is part of the drop shadow's record; it reaches the
        // layer with the shadow's next write.
        if (dropShadow_.set(shadow)) touched(1);
        setFillOpacity(100);
        break;
    }
    case LayerStyleSlot::outerGlow: setOuterGlow({}); break;
    case LayerStyleSlot::dropShadow: setDropShadow({}); break;
    case LayerStyleSlot::stroke: setStroke({}); break;
    case LayerStyleSlot::colorOverlay: setColorOverlay({}); break;
    }
}

} // namespace tavrin::effects
