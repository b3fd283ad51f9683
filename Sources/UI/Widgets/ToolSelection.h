#pragma once
// The program-wide choice of the active tool, shared by every document window:
// the canvas hands its events to the active tool, and each palette button shows
// the tool last used in its group. Observers are told of every change of the
// active tool, so the palettes of all windows follow.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "UI/Widgets/ToolPalette.h"

#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::ui {

class ToolSelection : public PaletteSelection {
public:
    using Observer = std::function<void(const std::optional<std::string>& activeToolID)>;

    /// Starts on the first tool of the first palette group that has one.
    explicit ToolSelection(std::shared_ptr<const core::FeatureRegistry> registry);

    std::optional<std::string> activeToolID() const override { return activeToolID_; }
    /// Makes a registered tool active and remembers it for its group; an
    /// unknown id changes nothing.
    void activate(const std::string& toolID) override;
    /// Whether a registered group has this shortcut key (any case).
    bool hasGroup(char32_t shortcut) const;
    /// Selects the group of a shortcut key (any case): its last-used tool, else
    /// its first; with `cycle`, while the group is active, the tool after the
    /// active one. False when no group has that key.
    bool activateGroup(char32_t shortcut, bool cycle = false);
    std::optional<std::string> shownToolID(const core::ToolGroupID& group) const override;
    bool isActive(const core::ToolGroupID& group) const override;
    const std::unordered_map<core::ToolGroupID, std::string>& lastToolInGroup() const { return lastToolInGroup_; }

    /// Registers an observer of the active tool; returns its token.
    QUuid observe(Observer observer);
    void removeObserver(const QUuid& token);

private:
    std::optional<std::string> activeToolID_;
    std::unordered_map<core::ToolGroupID, std::string> lastToolInGroup_;
    std::shared_ptr<const core::FeatureRegistry> registry_;
    std::map<QUuid, Observer> observers_;
};

} // namespace tavrin::ui
