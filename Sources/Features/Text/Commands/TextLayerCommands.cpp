#include "Features/Text/Commands/TextLayerCommands.h"

#include "Features/Text/Model/ContentRasterGrid.h"
#include "Features/Text/TextStrings.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::text {

double RecordedTextLayer::Length::pixels(double dpi) const
{
    if (!isPoints) return value;
    return value * std::max(dpi, 1.0) / 72;
}

void to_json(core::Json& j, const RecordedTextLayer::Length& v)
{
    j = core::Json::object();
    j["isPoints"] = v.isPoints;
    j["value"] = core::json::number(v.value);
}

void from_json(const core::Json& j, RecordedTextLayer::Length& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    v = {core::json::dbl(j, "value"), core::json::boolean(j, "isPoints")};
}

namespace {

template <class T>
void recordedPut(core::Json& j, const char* key, const std::optional<T>& value)
{
    if (!value) return;
    if constexpr (std::is_same_v<T, double>)
        j[key] = core::json::number(*value);
    else
        j[key] = *value;
}

template <class T>
void recordedTake(const core::Json& j, const char* key, std::optional<T>& out)
{
    const core::Json* x = core::json::optional(j, key);
    if (!x) return;
    if constexpr (std::is_same_v<T, double>)
        out = core::json::toDouble(*x, key);
    else if constexpr (std::is_same_v<T, bool>)
        out = core::json::toBool(*x, key);
    else if constexpr (std::is_same_v<T, std::string>)
        out = core::json::toString(*x, key);
    else
        out = x->get<T>();
}

/// Every field with its key, in the record's order, for both directions.
template <class Visit>
void recordedFields(Visit&& visit, auto& r)
{
    visit("text", r.text);
    visit("isParagraph", r.isParagraph);
    visit("boxWidth", r.boxWidth);
    visit("boxHeight", r.boxHeight);
    visit("fontPostScriptName", r.fontPostScriptName);
    visit("fontFamily", r.fontFamily);
    visit("fontStyle", r.fontStyle);
    visit("size", r.size);
    visit("red", r.red);
    visit("green", r.green);
    visit("blue", r.blue);
    visit("alignment", r.alignment);
    visit("tracking", r.tracking);
    visit("leading", r.leading);
    visit("automaticLeading", r.automaticLeading);
    visit("antiAlias", r.antiAlias);
    visit("positionFractionX", r.positionFractionX);
    visit("positionFractionY", r.positionFractionY);
}

core::EditError textCommandsUnsupported(const char* key, const char* english)
{
    return core::EditError::unsupported(TextStrings::s(key, english));
}

bool textCommandsIsBlank(const std::string& text)
{
    for (const QChar c : QString::fromStdString(text))
        if (!c.isSpace()) return false;
    return true;
}

} // namespace

void to_json(core::Json& j, const RecordedTextLayer& v)
{
    j = core::Json::object();
    recordedFields([&j](const char* key, const auto& value) { recordedPut(j, key, value); }, v);
}

void from_json(const core::Json& j, RecordedTextLayer& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("", "an object");
    RecordedTextLayer r;
    recordedFields([&j](const char* key, auto& value) { recordedTake(j, key, value); }, r);
    v = std::move(r);
}

RecordedTextLayer RecordedTextLayer::decode(const std::optional<core::OpaqueContent>& parameters)
{
    if (!parameters) throw core::EditError::unsupported(core::CoreStrings::s("action.missingParameters",
                                                                             "step without parameters"));
    if (parameters->version > 1) throw core::ContentError::unsupportedVersion(parameters->version);
    return parameters->decode<RecordedTextLayer>();
}

std::optional<TextLayerModel> RecordedTextLayer::model(const std::optional<TextLayerModel>& base,
                                                       const core::CanvasInfo& canvas) const
{
    if (!text && !base) return std::nullopt;
    TextLayerModel m = base.value_or(TextLayerModel{});
    if (!base) {
        // The defaults of a new layer, spelled out so they hold whatever the
        // model's own defaults become.
        m.kind = TextLayerModel::Kind::point;
        m.boxWidth = m.boxHeight = std::nullopt;
        m.font = FontRef::standard();
        m.size = 48;
        m.color = core::RGBAColor::black;
        m.alignment = TextLayerModel::Alignment::left;
        m.leading = std::nullopt;
        m.tracking = 0;
        m.antiAlias = true;
        m.transform = ContentMatrix();
    }
    if (text) m.text = *text;
    const double dpi = canvas.dpi;
    if (isParagraph) m.kind = *isParagraph ? TextLayerModel::Kind::paragraph : TextLayerModel::Kind::point;
    if (boxWidth) m.boxWidth = boxWidth->pixels(dpi);
    if (boxHeight) m.boxHeight = boxHeight->pixels(dpi);
    if (fontPostScriptName)
        m.font = FontRef{*fontPostScriptName, fontFamily.value_or(*fontPostScriptName), fontStyle.value_or("")};
    const double scale = std::max(m.transform.uniformScale(), 0.000001);
    if (size) m.size = size->pixels(dpi) / scale;
    if (red && green && blue) m.color = core::RGBAColor(float(*red), float(*green), float(*blue), 1);
    if (alignment) {
        if (*alignment == "left") m.alignment = TextLayerModel::Alignment::left;
        else if (*alignment == "center") m.alignment = TextLayerModel::Alignment::center;
        else if (*alignment == "right") m.alignment = TextLayerModel::Alignment::right;
    }
    if (tracking) m.tracking = *tracking;
    if (automaticLeading.value_or(false))
        m.leading = std::nullopt;
    else if (leading)
        m.leading = leading->pixels(dpi) / scale;
    if (antiAlias) m.antiAlias = *antiAlias;
    if (positionFractionX && positionFractionY)
        m.transform = ContentMatrix(1, 0, 0, 1, *positionFractionX * double(canvas.size.width),
                                    *positionFractionY * double(canvas.size.height));
    return m.normalized().sanitized();
}

namespace TextLayerCommands {

namespace {

core::Task<void> textCommandsRefuseNew(core::CommandContext&)
{
    throw textCommandsUnsupported("text.error.newLayerToolOnly",
                                  "a text layer is created with the Type tool; this command only exists as an "
                                  "action step");
    co_return;
}

core::Task<void> textCommandsRefuseSet(core::CommandContext&)
{
    throw textCommandsUnsupported("text.error.setLayerToolOnly",
                                  "text and style are changed with the Type tool or the Properties panel; this "
                                  "command only exists as an action step");
    co_return;
}

core::Task<void> textCommandsInsert(core::LayerNode node, core::TileGrid grid, std::optional<core::LayerID> reference,
                                    core::DocumentState& state)
{
    const core::LayerTreePosition at =
        reference && state.findNode(*reference) ? core::LayerTreePosition::above(*reference) : core::LayerTreePosition::top();
    const core::LayerID id = node.id;
    state.insert(std::move(node), core::LayerPixels{std::move(grid), std::nullopt}, at);
    state.setActiveLayer(id);
    co_return;
}

core::Task<void> textCommandsReplace(core::LayerID id, core::OpaqueContent payload, core::TileGrid grid,
                                     std::string oldName, std::string newName, core::DocumentState& state)
{
    state.update(id, [&](core::LayerNode& node) {
        node.kind = core::LayerKind::content(payload);
        if (node.name == oldName) node.name = newName;
    });
    std::optional<core::TileGrid> mask;
    if (const auto it = state.pixels.find(id); it != state.pixels.end()) mask = it->second.mask;
    state.pixels[id] = core::LayerPixels{std::move(grid), std::move(mask)};
    co_return;
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    const auto never = [](core::CommandContext&) { return false; };
    registry.registerCommand(core::CommandDescriptor(newTextLayer,
                                                     TextStrings::r("text.cmd.newTextLayer", "New Text Layer"),
                                                     "textformat", std::nullopt, {}, {}, never, &replayMake,
                                                     &textCommandsRefuseNew));
    registry.registerCommand(core::CommandDescriptor(setTextLayer,
                                                     TextStrings::r("text.cmd.setTextLayer", "Modify Text Layer"),
                                                     "character.cursor.ibeam", std::nullopt, {}, {}, never,
                                                     &replayUpdate, &textCommandsRefuseSet));
}

core::Task<void> replayMake(core::ActionStepContext& step)
{
    const RecordedTextLayer record = RecordedTextLayer::decode(step.parameters);
    const core::CanvasInfo canvas = step.state.canvas;
    const std::optional<TextLayerModel> model = record.model(std::nullopt, canvas);
    if (!model) throw textCommandsUnsupported("text.error.recordedTextIncomplete", "the step does not say which text to set");
    if (textCommandsIsBlank(model->text))
        throw textCommandsUnsupported("text.error.recordedTextEmpty",
                                      "the step would create a text layer without any text");
    const core::OpaqueContent payload = content(*model);
    core::EditContext::MemoryCheck check;
    if (step.edit) check = [edit = step.edit](std::int64_t bytes) { edit->ensureAvailable(bytes); };
    core::TileGrid grid = co_await ContentRaster::grid(*model, canvas, std::move(check));
    std::optional<core::LayerID> anchor;
    switch (step.target.kind()) {
    case core::RecordedTarget::Kind::document:
    case core::RecordedTarget::Kind::activeLayer:
    case core::RecordedTarget::Kind::selection:
        break;
    default:
        anchor = step.target.resolve(step.state);
    }
    core::LayerNode node(core::LayerID::make(), TextLayerModel::autoName(model->text),
                         core::LayerKind::content(payload));
    auto body = [node = std::move(node), grid = std::move(grid), anchor](core::DocumentState& state) {
        return textCommandsInsert(node, grid, anchor ? anchor : state.activeLayerID, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> replayUpdate(core::ActionStepContext& step)
{
    const RecordedTextLayer record = RecordedTextLayer::decode(step.parameters);
    const core::LayerID id = step.layer();
    const core::LayerNode* node = step.state.findNode(id);
    std::optional<TextLayerModel> current;
    if (node && node->kind.kind() == core::LayerKind::Case::content && node->kind.payload() &&
        node->kind.payload()->typeID == TextLayerModel::typeID) {
        try {
            current = decode<TextLayerModel>(*node->kind.payload());
        } catch (const std::exception&) {
            // Unreadable content is refused below with the same message.
        }
    }
    if (!current) throw textCommandsUnsupported("text.error.notATextLayer", "this step needs a text layer");
    const core::CanvasInfo canvas = step.state.canvas;
    const std::optional<TextLayerModel> changed = record.model(current, canvas);
    if (!changed || *changed == *current) co_return;
    const core::OpaqueContent payload = content(*changed);
    core::EditContext::MemoryCheck check;
    if (step.edit) check = [edit = step.edit](std::int64_t bytes) { edit->ensureAvailable(bytes); };
    core::TileGrid grid = co_await ContentRaster::grid(*changed, canvas, std::move(check));
    std::string oldName = TextLayerModel::autoName(current->text);
    std::string newName = TextLayerModel::autoName(changed->text);
    auto body = [id, payload, grid = std::move(grid), oldName = std::move(oldName),
                 newName = std::move(newName)](core::DocumentState& state) {
        return textCommandsReplace(id, payload, grid, oldName, newName, state);
    };
    co_await step.update(std::move(body));
}

} // namespace TextLayerCommands

} // namespace tavrin::text

std::size_t std::hash<tavrin::text::RecordedTextLayer::Length>::operator()(
    const tavrin::text::RecordedTextLayer::Length& v) const noexcept
{
    return std::hash<double>()(v.value) * 31 + std::size_t(v.isPoints);
}

std::size_t std::hash<tavrin::text::RecordedTextLayer>::operator()(const tavrin::text::RecordedTextLayer& v) const noexcept
{
    std::size_t h = 0;
    const auto mix = [&h](const auto& field) {
        using T = typename std::remove_cvref_t<decltype(field)>::value_type;
        h = h * 1000003 + (field ? std::hash<T>()(*field) + 1 : 0);
    };
    tavrin::text::recordedFields([&mix](const char*, const auto& field) { mix(field); }, v);
    return h;
}
