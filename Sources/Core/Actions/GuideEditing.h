#pragma once
// The guide operations of an open document: add, move, remove, clear, lock
// and unlock (each one undoable step; adding, clearing and locking are also
// recorded as action steps), find the guide under a point, drag a guide
// live; and the replay of recorded guide steps.
//
// Thread safety: main thread only.
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/DocumentTransactions.h"
#include "Core/Model/Guides.h"
#include "Core/Support/Json.h"

#include <QUuid>

#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::core {

/// The parameters of a recorded "core.newGuide" step.
struct RecordedGuide {
    GuideAxis axis = GuideAxis::vertical;
    /// Document pixels when recorded.
    double position = 0;
    /// The canvas extent along which the position was measured (width for a
    /// vertical guide, height for a horizontal one); 0 when not known.
    double extent = 0;
    /// The position in points (1/72 inch), from foreign action files.
    std::optional<double> points;

    /// Where the guide lands on `canvas`: points by its resolution, else the
    /// position scaled to the canvas's extent when the recorded one differs.
    double positionIn(const CanvasInfo& canvas) const;
    /// Canvas width for a vertical axis, height for a horizontal one.
    static double extentOf(GuideAxis axis, const CanvasInfo& canvas);

    bool operator==(const RecordedGuide&) const = default;
};
void to_json(Json& j, const RecordedGuide& v);
void from_json(const Json& j, RecordedGuide& v);

/// The parameters of a recorded "core.lockGuides" step.
struct RecordedGuideLock {
    bool locked = false;
    bool operator==(const RecordedGuideLock&) const = default;
};
void to_json(Json& j, const RecordedGuideLock& v);
void from_json(const Json& j, RecordedGuideLock& v);

namespace GuideEditing {

LocalizedString addGuideTitle();
LocalizedString moveGuideTitle();
LocalizedString deleteGuidesTitle();
LocalizedString lockGuidesTitle();
LocalizedString unlockGuidesTitle();

std::vector<Guide> guides(const DocumentTransactions& document);
bool areGuidesLocked(const DocumentTransactions& document);
/// Fails with EditError::tooLarge beyond ±1 200 000, for a non-finite
/// position, or when the document holds 10000 guides.
Task<Guide> addGuide(DocumentTransactions& document, GuideAxis axis, double position);
/// Nothing for an unknown id or an unchanged position.
Task<void> moveGuide(DocumentTransactions& document, QUuid id, double position);
Task<void> removeGuides(DocumentTransactions& document, std::vector<QUuid> ids);
Task<void> clearGuides(DocumentTransactions& document);
Task<void> setGuidesLocked(DocumentTransactions& document, bool locked);
/// The nearest guide within `tolerance` (document pixels); the earliest of equals.
std::optional<Guide> guide(const DocumentTransactions& document, PointF point, double tolerance);
/// An interactive edit titled "Move Guide" through which the caller drags the guide.
std::shared_ptr<InteractiveEdit> beginGuideDrag(DocumentTransactions& document, QUuid id);

} // namespace GuideEditing

namespace GuideActionCommands {
/// Replays a recorded guide step on the action's working value.
void replay(std::string_view commandID, ActionStepContext& context);
} // namespace GuideActionCommands

} // namespace tavrin::core
