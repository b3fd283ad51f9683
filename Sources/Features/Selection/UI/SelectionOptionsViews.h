#pragma once
// The option bars of the selection tools: the groups of each tool in display
// order with their priorities, and one row that shows them all. Every control
// is bound to the tool's record in the settings store: each read fetches the
// record, each change writes the whole record back at once (sanitized), so a
// change is saved immediately and shows in every window.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "Features/Selection/Model/SelectionOptions.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tavrin::core {
class SettingsStore;
}

namespace tavrin::selection {

/// A two-way binding: how to read the bound value and how to write it.
template <class T>
struct OptionBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

namespace SelectionOptionBindings {
OptionBinding<MarqueeOptions> marquee(core::SettingsStore& settings);
OptionBinding<LassoOptions> lasso(core::SettingsStore& settings);
OptionBinding<WandOptions> wand(core::SettingsStore& settings);
/// A number binding over an integer one; writes round half away from zero.
OptionBinding<double> asDouble(OptionBinding<std::int64_t> binding);
} // namespace SelectionOptionBindings

namespace SelectionOptionGroup {
/// 50 mode; 40 edge, tolerance; 30 style, sample size; 20 anti-alias,
/// contiguous, sample all layers; 10 anything else.
std::int64_t priority(std::string_view groupID);
/// One row, 12 points between the groups' views, in list order.
QWidget* row(const std::vector<core::ToolOptionsGroup>& groups, core::ToolContext& context);
} // namespace SelectionOptionGroup

namespace MarqueeOptionGroups {
std::vector<core::ToolOptionsGroup> groups(core::SettingsStore& settings, bool showsAntiAlias,
                                           core::ToolContext& context);
}
namespace LassoOptionGroups {
std::vector<core::ToolOptionsGroup> groups(core::SettingsStore& settings, core::ToolContext& context);
}
namespace WandOptionGroups {
std::vector<core::ToolOptionsGroup> groups(core::SettingsStore& settings, core::ToolContext& context);
}

/// The whole bar of a tool as one view.
core::ViewRequest selectionOptionsView(std::vector<core::ToolOptionsGroup> groups, core::ToolContext& context);

namespace SelectSubject {
/// Runs "ai.selectSubject" in the window; cancellation is silent, other failures are reported.
core::Task<void> perform(core::ToolContext* context);
} // namespace SelectSubject

} // namespace tavrin::selection
