#include "UI/Widgets/ToolSelection.h"

#include <algorithm>

#include "Core/IO/FeatureRegistry.h"

#include <QChar>

namespace tavrin::ui {

ToolSelection::ToolSelection(std::shared_ptr<const core::FeatureRegistry> registry) : registry_(std::move(registry))
{
    if (!registry_) return;
    for (const core::ToolGroupDescriptor& group : registry_->sortedToolGroups()) {
        const std::vector<core::ToolDescriptor> tools = registry_->tools(group.id);
        if (tools.empty()) continue;
        activeToolID_ = tools.front().id;
        lastToolInGroup_[group.id] = tools.front().id;
        break;
    }
}

void ToolSelection::activate(const std::string& toolID)
{
    const core::ToolDescriptor* tool = registry_ ? registry_->tool(toolID) : nullptr;
    if (!tool) return;
    lastToolInGroup_[tool->group] = toolID;
    if (activeToolID_ == toolID) return;
    activeToolID_ = toolID;
    // A copy: an observer may register or remove observers.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(activeToolID_);
}

bool ToolSelection::hasGroup(char32_t shortcut) const
{
    if (!registry_) return false;
    const char32_t wanted = QChar::toLower(shortcut);
    for (const core::ToolGroupDescriptor& group : registry_->toolGroups())
        if (group.shortcut && QChar::toLower(*group.shortcut) == wanted) return true;
    return false;
}

bool ToolSelection::activateGroup(char32_t shortcut, bool cycle)
{
    if (!registry_) return false;
    const auto fold = [](char32_t c) { return QChar::toLower(c); };
    // The group registered first with the key owns it, in registration order
    // and not by `order`; a doubled key never reaches the later group, even
    // when the first has no tools.
    const auto& groups = registry_->toolGroups();
    const auto owner = std::find_if(groups.begin(), groups.end(), [&](const core::ToolGroupDescriptor& group) {
        return group.shortcut && fold(*group.shortcut) == fold(shortcut);
    });
    if (owner == groups.end()) return false;
    const std::vector<core::ToolDescriptor> tools = registry_->tools(owner->id);
    if (tools.empty()) return false;
    if (cycle && activeToolID_ && isActive(owner->id)) {
        for (std::size_t i = 0; i < tools.size(); ++i)
            if (tools[i].id == *activeToolID_) {
                activate(tools[(i + 1) % tools.size()].id);
                return true;
            }
    }
    activate(shownToolID(owner->id).value_or(tools.front().id));
    return true;
}

std::optional<std::string> ToolSelection::shownToolID(const core::ToolGroupID& group) const
{
    if (const auto it = lastToolInGroup_.find(group); it != lastToolInGroup_.end()) return it->second;
    if (!registry_) return std::nullopt;
    const std::vector<core::ToolDescriptor> tools = registry_->tools(group);
    if (tools.empty()) return std::nullopt;
    return tools.front().id;
}

bool ToolSelection::isActive(const core::ToolGroupID& group) const
{
    if (!activeToolID_ || !registry_) return false;
    const core::ToolDescriptor* tool = registry_->tool(*activeToolID_);
    return tool && tool->group == group;
}

QUuid ToolSelection::observe(Observer observer)
{
    const QUuid token = QUuid::createUuid();
    observers_.emplace(token, std::move(observer));
    return token;
}

void ToolSelection::removeObserver(const QUuid& token)
{
    observers_.erase(token);
}

} // namespace tavrin::ui
