#include "Features/Paint/Tools/BucketTool.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Paint/Commands/FillCommands.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Tools/EyedropperTool.h"
#include "Features/Paint/Tools/PaintActions.h"
#include "Features/Paint/UI/OptionsBars.h"

#include <chrono>
#include <cmath>

namespace tavrin::paint {

using namespace core;

namespace {

Task<void> bucketEdit(PointF at, BucketOptions options, FillPaint paint, DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    const LayerID layer = *state.activeLayerID;
    const PixelRect canvasRect(state.canvas.size);
    const double seedX = std::floor(at.x), seedY = std::floor(at.y);
    if (!(seedX >= 0 && seedY >= 0 && seedX < double(canvasRect.width) && seedY < double(canvasRect.height)))
        throw NothingToDo();

    const EditContext::EditableGrid target = edit.editableGrid(layer, state, false);
    TileGrid sample = target.grid;
    if (options.allLayers) sample = co_await edit.composite(state, CompositeSource::visible(), std::nullopt);

    const FloodFillOptions flood(float(options.tolerance), options.contiguous, options.antiAlias, 1);
    TileGrid coverage = co_await edit.floodFill(std::move(sample), at, flood);
    if (state.selection) coverage = co_await MaskOps::combine(state.selection->mask, std::move(coverage),
                                                              SelectionMode::intersect);
    const std::optional<PixelRect> bounds = co_await MaskOps::exactBounds(coverage, canvasRect);
    if (!bounds) throw NothingToDo();

    PaintFillSource source = FillCommands::source(paint, state.canvas);
    std::optional<Selection> clip = Selection(std::move(coverage), *bounds);
    co_await PaintCompositor::composite(std::move(source), options.mode, float(options.opacity), std::move(clip),
                                        layer, state, edit);
}

} // namespace

double fillToolUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<double> typedFillOpacity(DigitEntry& digits, const KeyEvent& event, double now)
{
    const auto result = digits.value(event, now);
    if (!result || result->shift) return std::nullopt;
    return result->fraction;
}

bool isEyedropperChord(ModifierFlags modifiers)
{
    return (modifiers & (Modifier::control | Modifier::option | Modifier::command)) == Modifier::option;
}

BucketTool::BucketTool() : uptime(fillToolUptime), options_(PaintSettings::bucket) {}

std::optional<TaskHandle> BucketTool::fill(PointF at, ToolContext& context)
{
    options_.attach(context.settings());
    const BucketOptions options = options_.value();
    FillPaint paint = FillPaint::color(context.colors().foreground());
    if (options.pattern) {
        std::shared_ptr<const PatternImage> image = PatternCatalog::shared().image(options.pattern);
        if (!image) {
            context.showHUD(PaintStrings::r("paint.fill.pattern.missing", "The selected pattern is no longer in the library."));
            return std::nullopt;
        }
        paint = FillPaint::pattern(std::move(image), options.patternScale.value_or(1.0));
    }
    PaintActions::Edit edit = [at, options, paint](DocumentState& state, EditContext& context) {
        return bucketEdit(at, options, paint, state, context);
    };
    return PaintActions::run(context, PaintStrings::r("paint.undo.bucket", "Paint Bucket"), "drop.halffull",
                             std::move(edit));
}

void BucketTool::activate(ToolContext& context) { options_.attach(context.settings()); }

void BucketTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    options_.attach(context.settings());
    pending_ = fill(event.location(), context);
}

bool BucketTool::keyDown(const KeyEvent& event, ToolContext& context)
{
    const auto opacity = typedFillOpacity(digits_, event, uptime ? uptime() : fillToolUptime());
    if (!opacity) return false;
    options_.attach(context.settings());
    options_.modify([&](BucketOptions& o) { o.opacity = *opacity; });
    return true;
}

void BucketTool::flagsChanged(ModifierFlags modifiers, ToolContext& context)
{
    if (isEyedropperChord(modifiers)) TemporaryEyedropper::push(context, *this);
}

QCursor BucketTool::cursor(ToolContext&) { return QCursor(Qt::CrossCursor); }

std::optional<LocalizedString> BucketTool::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.bucket", "Click to fill similar colored pixels.");
}

core::ViewRequest BucketTool::optionsView(core::ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::view(options_, OptionBars::bucketSections(), context);
}

std::vector<core::ToolOptionsGroup> BucketTool::optionsGroups(core::ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::groups(options_, OptionBars::bucketSections(), context);
}

} // namespace tavrin::paint
