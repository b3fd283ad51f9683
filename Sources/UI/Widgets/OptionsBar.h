#pragma once
// The bar under a document window's title: the effective tool's icon and
// name, a divider, and the tool's option groups side by side. When the window
// is too narrow, the least important groups move into a pop-over behind a
// "»" button.
//
// Building the groups' widgets is the expensive part of a tool switch, so the
// bar keeps the hosting views of every tool it has shown or prebuilt and only
// hides and shows them; the first tool may be built in stages, and other
// tools are prebuilt ahead of use, one small step per idle event-loop pass.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ToolProtocols.h"
#include "UI/Widgets/HostingView.h"
#include "UI/Widgets/ViewMaker.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QToolButton;

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::ui {

/// What the bar needs of the window's canvas controller.
class OptionsBarController {
public:
    virtual ~OptionsBarController() = default;
    /// The temporary tool while one is pushed, otherwise the palette's tool.
    virtual std::optional<std::string> effectiveToolID() const = 0;
    /// The canvas's own tool object for the id; null for an unknown id.
    virtual core::Tool* tool(const std::string& id) = 0;
    /// The context handed to a tool's `optionsGroups`.
    virtual core::ToolContext& toolContext() = 0;
    /// Installs (or, with an empty function, removes) the callback run after every tool change.
    virtual void setOnToolChanged(std::function<void()> callback) = 0;
    /// The document session is busy.
    virtual bool isSessionBusy() const { return false; }
    /// The display renderer has a composite running or uploads in flight.
    virtual bool isRendererBusy() const { return false; }
};

/// The hosting view of one option group.
class OptionsHost : public HostingView {
    Q_OBJECT
public:
    explicit OptionsHost(QWidget* rootView, QWidget* parent = nullptr);

    std::string toolID;
    std::function<void()> onInvalidate;
    std::optional<QSize> cachedSize;
    std::int64_t measureCount = 0;

    /// The cached size, or the fitting size measured now and cached.
    QSize measured();

    static std::chrono::nanoseconds layoutTime;
    static std::int64_t layoutCount;

protected:
    bool event(QEvent* event) override;
};

class OptionsBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 34;

    OptionsBarView(std::weak_ptr<OptionsBarController> controller, const core::FeatureRegistry& registry,
                   ViewMaker makeView, bool deferFirstTool, QWidget* parent = nullptr);
    ~OptionsBarView() override;

    /// Brings the bar to the controller's effective tool.
    void showCurrentTool();
    /// Whether the user can see the bar: true without a window; false while
    /// the window is hidden or minimized.
    bool isShownToUser() const;
    bool deferredToolChange() const { return deferredToolChange_; }
    bool stagesFirstBuild = false;

    /// Queues tools for prebuilding; never builds anything at once.
    void prebuild(const std::vector<std::string>& toolIDs, bool force);
    void cancelPrebuild();
    /// Builds the rest of the current tool's hosting views now.
    void completeCurrentTool();
    /// Ends the bar: queues emptied, hosting views released in batches of 6.
    void tearDown();

    struct DebugState {
        double contentWidth = 0;
        double available = 0;
        bool overflowVisible = false;
        int overflowedGroups = 0;
    };
    DebugState debugState();
    int pendingPrebuildCount() const;
    int detachedHostCount() const;
    std::int64_t measureCount() const;
    std::int64_t buildCount() const { return buildCount_; }
    const std::vector<std::pair<std::string, std::chrono::nanoseconds>>& prebuildSteps() const
    {
        return prebuildSteps_;
    }
    const std::vector<std::chrono::nanoseconds>& prebuildStepCPU() const { return prebuildStepCPU_; }
    /// The accumulated layout time and count of all option hosts; resets both.
    static std::pair<std::chrono::nanoseconds, std::int64_t> takeGroupLayoutStats();
    /// Tool ids, most recently shown first, across all bars.
    static std::vector<std::string>& usedToolIDs();
    /// Tools that went through a prebuild step in any bar.
    static std::set<std::string>& warmedToolIDs();

    /// Which group indices overflow: with too little room, groups leave by
    /// ascending priority, later groups first among equals, while at least
    /// two remain and the rest is wider than the room less the button.
    static std::set<std::size_t> overflowedGroups(const std::vector<int>& widths,
                                                  const std::vector<std::int64_t>& priorities, int available);

    QToolButton* overflowButton() const { return overflowButton_; }
    QLabel* nameLabel() const { return nameLabel_; }
    std::optional<std::string> currentID() const { return currentID_; }
    /// The hosting views of a tool, in group order.
    std::vector<OptionsHost*> hosts(const std::string& toolID) const;
    /// The overflow pop-over while it is open.
    QWidget* popover() const { return popover_; }
    /// Opens the overflow pop-over (the "»" button's action).
    void showOverflow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        std::vector<core::ToolOptionsGroup> groups;
        std::vector<OptionsHost*> hosts;
        std::set<std::size_t> overflowed;
        bool complete() const { return hosts.size() >= groups.size(); }
    };

    Entry* entry(const std::string& id, bool complete);
    OptionsHost* addHost(Entry& entry, const std::string& toolID, bool attach);
    void contentChanged(const std::string& toolID);
    bool attachIfPending(OptionsHost* host);
    void relayout();
    void scheduleCurrentCompletion();
    void schedulePrebuild();
    void prebuildPass();
    std::string stepLabel(const std::string& prefix, const std::string& toolID) const;

    std::weak_ptr<OptionsBarController> controller_;
    const core::FeatureRegistry& registry_;
    ViewMaker makeView_;
    QLabel* icon_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QFrame* divider_ = nullptr;
    QToolButton* overflowButton_ = nullptr;
    QWidget* clip_ = nullptr;
    std::map<std::string, Entry> entries_;
    std::optional<std::string> currentID_;
    std::vector<std::string> prebuildQueue_;
    std::set<std::string> lowPriority_;
    std::vector<QPointer<OptionsHost>> warmQueue_;
    std::vector<std::string> groupQueue_;
    bool prebuildScheduled_ = false;
    std::int64_t busyPassRetries_ = 0;
    bool currentLowPriority_ = false;
    QPointer<QWidget> popover_;
    bool deferredToolChange_ = false;
    std::int64_t buildCount_ = 0;
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> prebuildSteps_;
    std::vector<std::chrono::nanoseconds> prebuildStepCPU_;
    bool completionScheduled_ = false;
    bool tornDown_ = false;
    bool laying_ = false;
};

} // namespace tavrin::ui
