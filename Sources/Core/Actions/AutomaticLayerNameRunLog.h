#pragma once
// The layers that the steps of one played action created, so that the names
// Photoshop would have given them ("Layer 3", "Levels 2", "Layer 1 copy 2")
// still find them while an imported action plays.
//
// The player keeps one log per run: after each played command, stroke or
// layer selection it notes which layers the step created, of which kind,
// under which name, whether that name was the automatic one and, for copies,
// which layer was copied; a step that did not run makes every later entry
// uncertain. While a step replays, a copy of the log is bound to the running
// task (`current`), and a name look-up that finds no layer asks it. It answers
// only when nothing on the way to the answer is in doubt.
//
// Thread safety: a plain value. The player owns the log on the main thread;
// each replay sees an immutable copy through the task-local `current`.
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavrin::core {

struct DocumentState;
struct LayerNode;
struct RecordedCommand;

struct AutomaticLayerNameRunLog {
    /// What kind of layer an entry was when created.
    struct Kind {
        enum class Case : std::uint8_t { pixel, group, adjustment, content };
        Case kind = Case::pixel;
        /// The content type of an adjustment or content layer ("effects.levels").
        std::string typeID;
        bool operator==(const Kind&) const = default;
    };

    /// Whether the creating step gave the layer a name of its own.
    enum class Naming : std::uint8_t { automatic, named, unknown };

    /// Where a copied layer came from.
    struct Copy {
        LayerID sourceID;
        std::string sourceName;
        bool sourceWasBackground = false;
        /// Made by layer via copy, not by duplicating.
        bool isLayerViaCopy = false;
        /// Layer via copy made while a selection was active.
        bool selectionWasActive = false;
        bool operator==(const Copy& other) const;
    };

    /// One created layer.
    struct Entry {
        LayerID id;
        int segment = 0;
        Kind kind;
        std::string nameAtCreation;
        Naming naming = Naming::automatic;
        std::optional<Copy> copy;
        /// The step's effect on layers is not fully known.
        bool uncertain = false;
        bool operator==(const Entry& other) const;
    };

    /// The "name" of a fill-layer command's parameters.
    struct FillNameField {
        std::optional<std::string> name;
    };

    /// "layers.newFillSolid" and "layers.newFillGradient".
    static const std::unordered_set<std::string>& fillCommandIDs();

    std::vector<Entry> entries;
    /// The segment of the step being played (nested actions have their own).
    int segment = 0;
    /// Every layer present in any state the log has seen during the run.
    std::unordered_set<LayerID> seen;
    /// Some step of the run did not run; never cleared within a run.
    bool afterStepThatDidNotRun = false;

    AutomaticLayerNameRunLog() = default;
    AutomaticLayerNameRunLog(std::vector<Entry> entries, int segment)
        : entries(std::move(entries)), segment(segment) {}

    /// The log bound to the running task, or none (outside a played step).
    static std::optional<AutomaticLayerNameRunLog> current();
    /// The task-local key behind `current`; the player binds it around each replay.
    static const TaskLocal<std::optional<AutomaticLayerNameRunLog>>& currentKey();

    /// Notes the layers one played step created; `command` for a command step.
    void recordStep(const DocumentState& before, const DocumentState& after, const RecordedCommand* command);
    void noteStepDidNotRun() { afterStepThatDidNotRun = true; }
    /// Appends the entry unchanged.
    void record(Entry entry) { entries.push_back(std::move(entry)); }

    /// The layer `name` stands for in this run, or none when anything on the
    /// way is in doubt.
    std::optional<LayerID> layer(const std::string& name, const DocumentState& state) const;

    /// Whether a step's parameters gave the created layer a name of its own.
    static Naming naming(const std::optional<OpaqueContent>& parameters, const LayerNode* created,
                         const std::optional<std::string>& adjustmentTypeID);
    /// The bottom-most top-level layer, a pixel layer named as the background is.
    static bool isBackgroundLayer(const LayerID& id, const DocumentState& state);

    bool operator==(const AutomaticLayerNameRunLog& other) const;
    std::size_t hash() const;
};

} // namespace tavrin::core
