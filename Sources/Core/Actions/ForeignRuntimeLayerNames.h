#pragma once
// Which automatic layer names that an import leaves open the run log will
// still resolve while the action plays: every step is simulated as a producer
// of layers, and the run log's counting rules are applied to the simulated
// producers. A name counts as resolvable only when, at its first use, the
// count is complete and certain; any doubt leaves it open.
//
// Thread safety: pure functions; any thread.
#include "Core/Actions/AutomaticLayerNameRunLog.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::core {

struct ActionStepEntry;
struct ForeignAction;

namespace ForeignAutomaticLayerNames {

/// What the simulation knows of one layer.
struct SimulatedLayer {
    bool isBackground = false;
    /// The name copies of this layer are named after; none when unknown.
    std::optional<std::string> rootName;
    /// Copies of this layer count as copies of the background.
    bool rootIsBackground = false;
    bool operator==(const SimulatedLayer&) const = default;
};

/// What one step does to the count of automatic names.
struct SimulatedProducer {
    enum class Case : std::uint8_t { copy, adjustment, fill, newPixel, removal, uncertain };
    Case kind = Case::uncertain;
    /// copy: made by layer via copy, not by duplicating.
    bool viaCopy = false;
    /// copy: the copied layer; none when the simulation cannot tell.
    std::optional<SimulatedLayer> source;
    /// adjustment and fill: the Photoshop class ("Lvls", "solidColorLayer").
    std::string ofClass;
    /// copy, adjustment and fill: whether the step named its layer itself.
    AutomaticLayerNameRunLog::Naming naming = AutomaticLayerNameRunLog::Naming::automatic;

    static SimulatedProducer copy(bool viaCopy, std::optional<SimulatedLayer> source,
                                  AutomaticLayerNameRunLog::Naming naming);
    static SimulatedProducer adjustment(std::string ofClass, AutomaticLayerNameRunLog::Naming naming);
    static SimulatedProducer fill(std::string ofClass, AutomaticLayerNameRunLog::Naming naming);
    static SimulatedProducer of(Case kind);
    bool operator==(const SimulatedProducer&) const = default;
};

struct SimulatedStep {
    /// 0-based step index, disabled steps counted.
    int index = 0;
    SimulatedProducer producer;
    bool operator==(const SimulatedStep&) const = default;
};

/// The producers of an action's steps in step order, at most one per step.
/// `translated` holds one entry per step; `copyNameAt` maps a step index to
/// the name its copy receives.
std::vector<SimulatedStep> simulateProducers(const ForeignAction& action, const std::vector<ActionStepEntry>& translated,
                                             const std::map<int, std::string>& copyNameAt);

/// The names among those the action refers to, open (`openNames`) or of the
/// automatic copy form and unbound (not in `boundCopyNames`), that the run
/// log will resolve. Empty when `translated` does not hold one entry per step.
std::set<std::string> runtimeResolvableNames(const ForeignAction& action, const std::vector<ActionStepEntry>& translated,
                                             const std::set<std::string>& openNames,
                                             const std::set<std::string>& boundCopyNames,
                                             const std::map<int, std::string>& copyNameAt);

} // namespace ForeignAutomaticLayerNames
} // namespace tavrin::core
