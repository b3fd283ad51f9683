#include "Core/Support/Geometry.h"
#include "Core/Actions/GuideEditing.h"

#include "Core/Extensibility/WellKnownID.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tavrin::core {
namespace {

constexpr double kMaxCoordinate = 1200000;
const std::string kRuler = "ruler";

using UuidSet = std::unordered_set<QUuid, QUuidHash>;

bool withinLimits(double position) { return std::isfinite(position) && std::fabs(position) <= kMaxCoordinate; }

// A recorded step; none when its parameters cannot be encoded (the edit then
// goes ahead without one).
template <class Record>
std::optional<RecordedCommand> recording(std::string_view commandID, const Record& record)
{
    try {
        return RecordedCommand::encoding(std::string(commandID), 1, record, RecordedTarget::document());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void appendGuide(DocumentState& state, const Guide& guide)
{
    if (std::int64_t(state.guides.size()) >= GuideLimits::maxGuides) throw EditError::tooLarge();
    state.guides.push_back(guide);
}

} // namespace

// ------------------------------------------------------------------ records

double RecordedGuide::extentOf(GuideAxis axis, const CanvasInfo& canvas)
{
    return double(axis == GuideAxis::vertical ? canvas.size.width : canvas.size.height);
}

double RecordedGuide::positionIn(const CanvasInfo& canvas) const
{
    if (points && std::isfinite(*points)) {
        double s = 1;
        if (std::isfinite(canvas.dpi) && canvas.dpi > 0) {
            const double q = canvas.dpi / 72;
            if (std::isfinite(q) && q > 0) s = q;
        }
        return *points * s;
    }
    const double e = extentOf(axis, canvas);
    if (extent > 0 && extent != e) return position * e / extent;
    return position;
}

void to_json(Json& j, const RecordedGuide& v)
{
    j = Json{{"axis", v.axis}, {"position", json::number(v.position)}, {"extent", json::number(v.extent)}};
    if (v.points) j["points"] = json::number(*v.points);
}

void from_json(const Json& j, RecordedGuide& v)
{
    RecordedGuide r;
    r.axis = json::require(j, "axis").get<GuideAxis>();
    r.position = json::dbl(j, "position");
    r.extent = json::dbl(j, "extent");
    if (const Json* p = json::optional(j, "points")) r.points = json::toDouble(*p, "points");
    v = r;
}

void to_json(Json& j, const RecordedGuideLock& v) { j = Json{{"locked", v.locked}}; }
void from_json(const Json& j, RecordedGuideLock& v) { v.locked = json::boolean(j, "locked"); }

// ------------------------------------------------------------------ operations

LocalizedString GuideEditing::addGuideTitle() { return CoreStrings::r("history.guide.add", "Add Guide"); }
LocalizedString GuideEditing::moveGuideTitle() { return CoreStrings::r("history.guide.move", "Move Guide"); }
LocalizedString GuideEditing::deleteGuidesTitle() { return CoreStrings::r("history.guide.delete", "Delete Guides"); }
LocalizedString GuideEditing::lockGuidesTitle() { return CoreStrings::r("history.guide.lock", "Lock Guides"); }
LocalizedString GuideEditing::unlockGuidesTitle() { return CoreStrings::r("history.guide.unlock", "Unlock Guides"); }

std::vector<Guide> GuideEditing::guides(const DocumentTransactions& document) { return document.currentState().guides; }

bool GuideEditing::areGuidesLocked(const DocumentTransactions& document)
{
    return document.currentState().guidesLocked;
}

Task<Guide> GuideEditing::addGuide(DocumentTransactions& document, GuideAxis axis, double position)
{
    const Guide guide(QUuid::createUuid(), axis, position);
    if (!guide.isWithinLimits()) throw EditError::tooLarge();
    const RecordedGuide record{axis, position, RecordedGuide::extentOf(axis, document.currentState().canvas), std::nullopt};
    Task<void> edit = document.perform(addGuideTitle(), kRuler, HistoryKind::edit,
                                       recording(WellKnownID::FoundationCommand::newGuide, record),
                                       [guide](DocumentState& state) { appendGuide(state, guide); });
    co_await std::move(edit);
    co_return guide;
}

Task<void> GuideEditing::moveGuide(DocumentTransactions& document, QUuid id, double position)
{
    if (!withinLimits(position)) throw EditError::tooLarge();
    const std::vector<Guide>& current = document.currentState().guides;
    const auto it = std::find_if(current.begin(), current.end(), [&](const Guide& g) { return g.id == id; });
    if (it == current.end() || it->position == position) co_return;
    Task<void> edit = document.perform(moveGuideTitle(), kRuler, HistoryKind::edit, std::nullopt,
                                       [id, position](DocumentState& state) {
                                           for (Guide& g : state.guides)
                                               if (g.id == id) {
                                                   g.position = position;
                                                   break;
                                               }
                                       });
    co_await std::move(edit);
}

Task<void> GuideEditing::removeGuides(DocumentTransactions& document, std::vector<QUuid> ids)
{
    const UuidSet set(ids.begin(), ids.end());
    if (set.empty()) co_return;
    const std::vector<Guide>& current = document.currentState().guides;
    if (std::none_of(current.begin(), current.end(), [&](const Guide& g) { return set.contains(g.id); })) co_return;
    Task<void> edit = document.perform(deleteGuidesTitle(), kRuler, HistoryKind::edit, std::nullopt,
                                       [set](DocumentState& state) {
                                           std::erase_if(state.guides, [&](const Guide& g) { return set.contains(g.id); });
                                       });
    co_await std::move(edit);
}

Task<void> GuideEditing::clearGuides(DocumentTransactions& document)
{
    if (document.currentState().guides.empty()) co_return;
    RecordedCommand step(std::string(WellKnownID::FoundationCommand::clearGuides), RecordedTarget::document());
    Task<void> edit = document.perform(deleteGuidesTitle(), kRuler, HistoryKind::edit, std::move(step),
                                       [](DocumentState& state) { state.guides.clear(); });
    co_await std::move(edit);
}

Task<void> GuideEditing::setGuidesLocked(DocumentTransactions& document, bool locked)
{
    if (document.currentState().guidesLocked == locked) co_return;
    Task<void> edit = document.perform(locked ? lockGuidesTitle() : unlockGuidesTitle(), std::string("lock"),
                                       HistoryKind::edit,
                                       recording(WellKnownID::FoundationCommand::lockGuides, RecordedGuideLock{locked}),
                                       [locked](DocumentState& state) { state.guidesLocked = locked; });
    co_await std::move(edit);
}

std::optional<Guide> GuideEditing::guide(const DocumentTransactions& document, PointF point, double tolerance)
{
    std::optional<Guide> best;
    double bestDistance = INFINITY;
    for (const Guide& g : document.currentState().guides) {
        const double d = std::fabs(g.position - (g.axis == GuideAxis::vertical ? point.x : point.y));
        if (d <= tolerance && d < bestDistance) {
            best = g;
            bestDistance = d;
        }
    }
    return best;
}

std::shared_ptr<InteractiveEdit> GuideEditing::beginGuideDrag(DocumentTransactions& document, QUuid)
{
    return document.beginInteractive(moveGuideTitle(), kRuler);
}

// ------------------------------------------------------------------ replay

void GuideActionCommands::replay(std::string_view commandID, ActionStepContext& context)
{
    if (commandID == WellKnownID::FoundationCommand::newGuide) {
        const RecordedGuide record = context.decode<RecordedGuide>();
        const Guide guide(QUuid::createUuid(), record.axis, record.positionIn(context.state.canvas));
        if (!guide.isWithinLimits()) throw EditError::tooLarge();
        appendGuide(context.state, guide);
    } else if (commandID == WellKnownID::FoundationCommand::clearGuides) {
        context.state.guides.clear();
    } else if (commandID == WellKnownID::FoundationCommand::lockGuides) {
        context.state.guidesLocked = context.decode<RecordedGuideLock>().locked;
    } else {
        throw EditError::unsupported(std::string(commandID));
    }
}

} // namespace tavrin::core
