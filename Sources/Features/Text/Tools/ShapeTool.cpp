#include "Features/Text/Tools/ShapeTool.h"

#include "Features/Text/Handlers/ContentHandlerSupport.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/ShapeOptionsBar.h"
#include "Features/Text/Tools/TextToolGeometry.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace tavrin::text {

using core::PointF;

// ------------------------------------------------------------ creation queue

struct ShapeTool::CreateQueue {
    struct Item {
        ShapeLayerModel model;
        core::LocalizedString title;
        core::DocumentEditing* document = nullptr;
        core::ToolContext* context = nullptr;
    };
    std::deque<Item> waiting;
    bool running = false;
    ShapeTool* tool = nullptr; // cleared when the tool goes with its canvas
};

namespace {

/// The edit body: the layer made from the model, inserted above the active
/// layer and made active. The stored content is the model as drawn; only its
/// pixels come from the sanitized copy.
core::Task<void> shapeToolAddLayer(ShapeLayerModel model, core::DocumentState& state, core::EditContext& edit)
{
    const core::OpaqueContent payload = content(model);
    const ShapeLayerModel drawn = decode<ShapeLayerModel>(payload).sanitized();
    core::TileGrid grid = co_await ContentHandlerSupport::rasterize(drawn, state.canvas, edit);
    const std::string name = ShapeTool::numberedName(ShapeLayerModel::title(model.kind), state);
    const core::LayerNode node(core::LayerID::make(), name, core::LayerKind::content(payload));
    const std::optional<core::LayerID> active = state.activeLayerID;
    const core::LayerTreePosition at = active && state.findNode(*active) ? core::LayerTreePosition::above(*active)
                                                                          : core::LayerTreePosition::top();
    state.insert(node, core::LayerPixels{std::move(grid), std::nullopt}, at);
    state.setActiveLayer(node.id);
}

/// One creation after another, so shapes drawn quickly become layers in
/// drawing order and each name counts the layers made before it.
core::Task<void> shapeToolRunCreations(std::shared_ptr<ShapeTool::CreateQueue> queue)
{
    while (!queue->waiting.empty()) {
        ShapeTool::CreateQueue::Item item = queue->waiting.front();
        queue->waiting.pop_front();
        if (!queue->tool) continue;
        try {
            core::DocumentEditing::Body body = [model = item.model](core::DocumentState& state,
                                                                    core::EditContext& edit) {
                return shapeToolAddLayer(model, state, edit);
            };
            co_await item.document->perform(item.title, std::string("square.on.circle"), core::HistoryKind::edit, 0,
                                            nullptr, std::move(body));
        } catch (const std::exception& error) {
            // Reported while the canvas that drew the shape still exists.
            if (queue->tool && item.context && !item.context->isTornDown()) item.context->report(error);
        }
    }
    queue->running = false;
}

/// A decimal number read as sign and digits, so that no value of any length wraps.
struct ShapeNameNumber {
    bool negative = false;
    std::string digits; // no leading zeros; "0" for zero

    static std::optional<ShapeNameNumber> parse(std::string_view text)
    {
        ShapeNameNumber n;
        std::size_t i = 0;
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            n.negative = text[0] == '-';
            i = 1;
        }
        if (i == text.size()) return std::nullopt;
        for (std::size_t k = i; k < text.size(); ++k)
            if (text[k] < '0' || text[k] > '9') return std::nullopt;
        std::size_t first = text.find_first_not_of('0', i);
        n.digits = first == std::string_view::npos ? "0" : std::string(text.substr(first));
        if (n.digits == "0") n.negative = false;
        return n;
    }
    /// Magnitudes compared as digit strings.
    static int compareMagnitude(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    bool operator<(const ShapeNameNumber& o) const
    {
        if (negative != o.negative) return negative;
        const int c = compareMagnitude(digits, o.digits);
        return negative ? c > 0 : c < 0;
    }
    static std::string incremented(std::string d)
    {
        int i = int(d.size()) - 1;
        while (i >= 0 && d[std::size_t(i)] == '9') d[std::size_t(i--)] = '0';
        if (i < 0)
            d.insert(d.begin(), '1');
        else
            ++d[std::size_t(i)];
        return d;
    }
    static std::string decremented(std::string d) // d > 0
    {
        int i = int(d.size()) - 1;
        while (d[std::size_t(i)] == '0') d[std::size_t(i--)] = '9';
        --d[std::size_t(i)];
        const std::size_t first = d.find_first_not_of('0');
        return first == std::string::npos ? "0" : d.substr(first);
    }
    /// One more, as text.
    std::string successor() const
    {
        if (!negative) return incremented(digits);
        const std::string m = decremented(digits);
        return m == "0" ? "0" : "-" + m;
    }
};

} // namespace

std::string ShapeTool::numberedName(const std::string& base, const core::DocumentState& state)
{
    const std::string prefix = base + " ";
    std::optional<ShapeNameNumber> largest;
    for (const core::LayerNode& node : state.allNodes()) {
        if (node.name.size() <= prefix.size() || node.name.compare(0, prefix.size(), prefix) != 0) continue;
        const auto number = ShapeNameNumber::parse(std::string_view(node.name).substr(prefix.size()));
        if (number && (!largest || *largest < *number)) largest = number;
    }
    return prefix + (largest ? largest->successor() : std::string("1"));
}

// ------------------------------------------------------------ the tool

ShapeTool::ShapeTool(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options)
    : kind_(kind), options_(std::move(options)), pending_(std::make_shared<CreateQueue>())
{
    // Never snaps until a press takes the canvas's settings.
    snapEngine_.isEnabled = false;
    snapEngine_.targets = core::SnapTargets::all();
    pending_->tool = this;
}

ShapeTool::~ShapeTool()
{
    pending_->tool = nullptr;
}

bool ShapeTool::isCreating() const
{
    return pending_->running || !pending_->waiting.empty();
}

void ShapeTool::activate(core::ToolContext& context)
{
    if (restored_) return;
    restored_ = true;
    // Restored once per shared object: a sibling tool's (or another window's)
    // first activation must not throw away options the user set since.
    if (options_->restoredFromSettings) return;
    options_->restoredFromSettings = true;
    options_->restore(context.settings());
}

void ShapeTool::deactivate(core::ToolContext&)
{
    start_.reset();
    current_.reset();
    snapLines_.clear();
}

void ShapeTool::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    start_ = event.location();
    current_ = event.location();
    modifiers_ = event.modifiers;
    snapEngine_ = context.snapEngine(TextSnapping::supportedTargets(), {});
    snapLines_.clear();
}

void ShapeTool::pointerDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    if (!start_) return;
    current_ = event.location();
    modifiers_ = event.modifiers;
    context.setNeedsOverlayUpdate();
}

void ShapeTool::flagsChanged(core::ModifierFlags modifiers, core::ToolContext& context)
{
    if (!start_) return;
    modifiers_ = modifiers;
    context.setNeedsOverlayUpdate();
}

void ShapeTool::cancel(core::ToolContext& context)
{
    endDrag(context);
}

void ShapeTool::endDrag(core::ToolContext& context)
{
    start_.reset();
    current_.reset();
    snapLines_.clear();
    context.setNeedsOverlayUpdate();
}

ShapeTool::Snapped ShapeTool::snapped(PointF end, core::ModifierFlags modifiers) const
{
    const bool bypass = (modifiers & core::Modifier::control) != 0;
    const core::SnapResult a = snapEngine_.snap(*start_, core::SnapAxes::both(), bypass);
    const core::SnapResult b = snapEngine_.snap(end, core::SnapAxes::both(), bypass);
    Snapped s{a.applied(*start_), b.applied(end), a.lines};
    s.lines.insert(s.lines.end(), b.lines.begin(), b.lines.end());
    return s;
}

std::optional<ShapeLayerModel> ShapeTool::lineModel(PointF from, PointF to, core::ModifierFlags modifiers,
                                                    core::RGBAColor foreground, core::RGBAColor background) const
{
    double vx = to.x - from.x;
    double vy = to.y - from.y;
    if (modifiers & core::Modifier::shift) {
        const double length = std::hypot(vx, vy);
        const double step = std::numbers::pi / 4;
        const double angle = std::round(std::atan2(vy, vx) / step) * step;
        vx = length * std::cos(angle);
        vy = length * std::sin(angle);
    }
    if (!(std::hypot(vx, vy) >= 2)) return std::nullopt;
    ShapeLayerModel m;
    m.kind = ShapeLayerModel::Kind::line;
    m.width = vx;
    m.height = vy;
    m.stroke = options_->lineColor.peek() == ShapeToolOptions::ColorSource::background ? background : foreground;
    m.strokeWidth = options_->lineWidth.peek();
    m.cornerRadius = 0;
    m.antiAlias = options_->antiAlias.peek();
    m.transform = ContentMatrix::translation(from);
    return m;
}

std::optional<ShapeLayerModel> ShapeTool::model(PointF from, PointF to, core::ModifierFlags modifiers,
                                                core::RGBAColor foreground, core::RGBAColor background) const
{
    if (kind_ == ShapeLayerModel::Kind::line) return lineModel(from, to, modifiers, foreground, background);
    const core::RectF rect = TextToolGeometry::constrainedRect(from, to, modifiers);
    if (!(rect.width >= 2 && rect.height >= 2)) return std::nullopt;
    const auto colour = [&](ShapeToolOptions::ColorSource source) -> std::optional<core::RGBAColor> {
        switch (source) {
        case ShapeToolOptions::ColorSource::foreground: return foreground;
        case ShapeToolOptions::ColorSource::background: return background;
        case ShapeToolOptions::ColorSource::none: return std::nullopt;
        }
        return std::nullopt;
    };
    ShapeLayerModel m;
    m.kind = kind_;
    m.width = rect.width;
    m.height = rect.height;
    m.fill = colour(options_->fill.peek());
    m.stroke = colour(options_->stroke.peek());
    m.strokeWidth = m.stroke ? options_->strokeWidth.peek() : 0;
    m.cornerRadius = kind_ == ShapeLayerModel::Kind::rectangle ? options_->cornerRadius.peek() : 0;
    m.antiAlias = options_->antiAlias.peek();
    m.transform = ContentMatrix::translation({rect.x, rect.y});
    return m;
}

std::vector<core::OverlayItem> ShapeTool::overlay(core::ToolContext& context)
{
    if (!start_ || !current_) return {};
    const Snapped s = snapped(*current_, modifiers_);
    snapLines_ = s.lines;
    const auto m = model(s.from, s.to, modifiers_, context.colors().foreground(), context.colors().background());
    if (!m) return {};
    core::OverlayStyle style;
    style.stroke = core::OverlayStyle::Paint::contrasting();
    style.lineWidth = 1;
    style.dash = {4, 3};
    std::vector<core::OverlayItem> items{{m->documentPath(), style, true}};
    for (core::OverlayItem& item : TextSnapping::overlayItems(snapLines_, context)) items.push_back(std::move(item));
    return items;
}

void ShapeTool::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    if (!start_) {
        endDrag(context);
        return;
    }
    const Snapped s = snapped(event.location(), event.modifiers);
    const auto m = model(s.from, s.to, event.modifiers, context.colors().foreground(), context.colors().background());
    const bool paints = m && (m->kind == ShapeLayerModel::Kind::line || m->fill || m->stroke);
    if (paints) create(*m, context);
    endDrag(context);
}

void ShapeTool::create(const ShapeLayerModel& model, core::ToolContext& context)
{
    options_->store(context.settings());
    core::LocalizedString title = [&] {
        switch (kind_) {
        case ShapeLayerModel::Kind::rectangle: return TextStrings::r("text.undo.rectangle", "Create Rectangle");
        case ShapeLayerModel::Kind::ellipse: return TextStrings::r("text.undo.ellipse", "Create Ellipse");
        case ShapeLayerModel::Kind::line: break;
        }
        return TextStrings::r("text.undo.line", "Create Line");
    }();
    pending_->waiting.push_back(CreateQueue::Item{model, std::move(title), &context.document(), &context});
    if (pending_->running) return;
    pending_->running = true;
    core::startOnMain(shapeToolRunCreations(pending_));
}

QCursor ShapeTool::cursor(core::ToolContext&)
{
    return QCursor(Qt::CrossCursor);
}

core::ViewRequest ShapeTool::optionsView(core::ToolContext&)
{
    return ShapeOptionsBar::request(kind_, options_);
}

std::vector<core::ToolOptionsGroup> ShapeTool::optionsGroups(core::ToolContext&)
{
    return ShapeOptionsBar::groups(kind_, options_);
}

std::optional<core::LocalizedString> ShapeTool::accessibilityHint() const
{
    return TextStrings::r("text.shape.hint",
                          "Drag to draw a shape. Shift constrains, Alt draws from the center, Meta turns off snapping.");
}

} // namespace tavrin::text
