#include "Features/Paint/Commands/ColorCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CodingErrors.h"
#include "Features/Paint/PaintStrings.h"

namespace tavrin::paint {

using namespace core;

void to_json(Json& j, const RecordedColorChange& v) { j = Json{{"color", v.color}}; }

void from_json(const Json& j, RecordedColorChange& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedColorChange", "object");
    v.color = json::require(j, "color").get<RGBAColor>();
}

namespace ColorCommands {

namespace {

bool colorCommandNeverEnabled(CommandContext&) { return false; }

Task<void> colorCommandPerformsNothing(CommandContext&) { co_return; }

/// The player's colours; a step context without them has nothing to change.
ColorState* playerColors(ActionStepContext& step)
{
    assertMainThread();
    return step.colors;
}

Task<void> replaySetForeground(ActionStepContext& step)
{
    const RecordedColorChange record = step.decode<RecordedColorChange>();
    if (ColorState* colors = playerColors(step)) {
        colors->setForeground(record.color);
        colors->noteUsed(record.color);
    }
    co_return;
}

Task<void> replaySetBackground(ActionStepContext& step)
{
    const RecordedColorChange record = step.decode<RecordedColorChange>();
    if (ColorState* colors = playerColors(step)) {
        colors->setBackground(record.color);
        colors->noteUsed(record.color);
    }
    co_return;
}

Task<void> replayReset(ActionStepContext& step)
{
    if (ColorState* colors = playerColors(step)) {
        colors->setForeground(RGBAColor::black);
        colors->setBackground(RGBAColor::white);
    }
    co_return;
}

Task<void> replayExchange(ActionStepContext& step)
{
    if (ColorState* colors = playerColors(step)) colors->swap();
    co_return;
}

void registerColorCommand(FeatureRegistry& registry, std::string_view id, const char* key, const char* title,
                          const char* symbol, std::function<Task<void>(ActionStepContext&)> replay)
{
    registry.registerCommand(CommandDescriptor(std::string(id), PaintStrings::r(key, title), std::string(symbol),
                                               std::nullopt, {}, {}, colorCommandNeverEnabled, std::move(replay),
                                               colorCommandPerformsNothing));
}

} // namespace

void registerIn(FeatureRegistry& registry)
{
    registerColorCommand(registry, setForegroundID, "paint.cmd.setForegroundColor", "Set Foreground Color",
                         "paintpalette", replaySetForeground);
    registerColorCommand(registry, setBackgroundID, "paint.cmd.setBackgroundColor", "Set Background Color",
                         "paintpalette", replaySetBackground);
    registerColorCommand(registry, resetID, "paint.cmd.resetColors", "Default Colors", "arrow.counterclockwise",
                         replayReset);
    registerColorCommand(registry, exchangeID, "paint.cmd.exchangeColors", "Swap Colors",
                         "arrow.triangle.2.circlepath", replayExchange);
}

} // namespace ColorCommands

} // namespace tavrin::paint
