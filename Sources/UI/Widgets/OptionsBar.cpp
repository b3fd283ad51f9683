#include "UI/Widgets/OptionsBar.h"

#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/HostRelease.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"
#include "UI/Widgets/LeerlaufFrage.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>

namespace tavrin::ui {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int groupSpacing = 12;
constexpr int overflowRoom = 26;
constexpr auto firstBuildBudget = 8ms;
constexpr auto busyPass = 4ms;
constexpr auto slowStep = 16ms;

std::chrono::nanoseconds threadCPUTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

int total(const std::vector<int>& widths, const std::set<std::size_t>& visible)
{
    if (visible.empty()) return 0;
    int sum = 0;
    for (std::size_t i : visible) sum += widths[i];
    return sum + groupSpacing * static_cast<int>(visible.size() - 1);
}

} // namespace

// ---------------------------------------------------------------- host

std::chrono::nanoseconds OptionsHost::layoutTime{0};
std::int64_t OptionsHost::layoutCount = 0;

OptionsHost::OptionsHost(QWidget* rootView, QWidget* parent) : HostingView(rootView, parent)
{
    QFont small = font();
    small.setPointSizeF(11);
    setFont(small);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OptionsHost::measured()
{
    if (cachedSize) return *cachedSize;
    QSize size = sizeHint().expandedTo(minimumSizeHint()).expandedTo(QSize(0, 0));
    cachedSize = size;
    ++measureCount;
    return size;
}

bool OptionsHost::event(QEvent* event)
{
    if (event->type() != QEvent::LayoutRequest) return HostingView::event(event);
    // The content's size may have changed: measure again next time and tell the bar.
    const auto start = Clock::now();
    const bool handled = HostingView::event(event);
    layoutTime += Clock::now() - start;
    ++layoutCount;
    cachedSize.reset();
    if (onInvalidate) onInvalidate();
    return handled;
}

// ---------------------------------------------------------------- bar

std::vector<std::string>& OptionsBarView::usedToolIDs()
{
    static std::vector<std::string> ids;
    return ids;
}

std::set<std::string>& OptionsBarView::warmedToolIDs()
{
    static std::set<std::string> ids;
    return ids;
}

std::pair<std::chrono::nanoseconds, std::int64_t> OptionsBarView::takeGroupLayoutStats()
{
    const auto stats = std::make_pair(OptionsHost::layoutTime, OptionsHost::layoutCount);
    OptionsHost::layoutTime = {};
    OptionsHost::layoutCount = 0;
    return stats;
}

std::set<std::size_t> OptionsBarView::overflowedGroups(const std::vector<int>& widths,
                                                       const std::vector<std::int64_t>& priorities, int available)
{
    std::set<std::size_t> visible;
    for (std::size_t i = 0; i < widths.size(); ++i) visible.insert(i);
    if (available < total(widths, visible)) {
        std::vector<std::size_t> order(widths.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (priorities[a] != priorities[b]) return priorities[a] < priorities[b];
            return a > b;
        });
        for (std::size_t index : order) {
            if (visible.size() >= 2 && total(widths, visible) > available - overflowRoom) visible.erase(index);
        }
    }
    std::set<std::size_t> overflowed;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (!visible.contains(i)) overflowed.insert(i);
    return overflowed;
}

OptionsBarView::OptionsBarView(std::weak_ptr<OptionsBarController> controller, const core::FeatureRegistry& registry,
                               ViewMaker makeView, bool deferFirstTool, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), registry_(registry), makeView_(std::move(makeView))
{
    resize(800, barHeight);
    setFixedHeight(barHeight);
    icon_ = new QLabel(this);
    icon_->setScaledContents(false);
    nameLabel_ = new QLabel(this);
    QFont nameFont = nameLabel_->font();
    nameFont.setPointSizeF(11);
    nameFont.setWeight(QFont::DemiBold);
    nameLabel_->setFont(nameFont);
    QPalette namePalette = nameLabel_->palette();
    const QColor primary = DesignTokens::color("text.primary");
    namePalette.setColor(QPalette::WindowText, primary.isValid() ? primary : palette().color(QPalette::WindowText));
    nameLabel_->setPalette(namePalette);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    clip_ = new QWidget(this);
    overflowButton_ = new QToolButton(this);
    overflowButton_->setText(QStringLiteral("\u00BB"));
    QFont buttonFont = overflowButton_->font();
    buttonFont.setPointSizeF(13);
    buttonFont.setWeight(QFont::DemiBold);
    overflowButton_->setFont(buttonFont);
    overflowButton_->setAutoRaise(true);
    const QString more = internal::uiText("ui.options.more", "More Options");
    overflowButton_->setAccessibleName(more);
    overflowButton_->setToolTip(more);
    overflowButton_->hide();
    connect(overflowButton_, &QToolButton::clicked, this, &OptionsBarView::showOverflow);
    setAccessibleName(internal::uiText("ui.options.bar", "Tool Options"));

    if (auto c = controller_.lock()) {
        QPointer<OptionsBarView> self(this);
        c->setOnToolChanged([self] {
            if (self) self->showCurrentTool();
        });
    }
    if (!deferFirstTool) showCurrentTool();
}

OptionsBarView::~OptionsBarView()
{
    if (!tornDown_) {
        if (auto c = controller_.lock()) c->setOnToolChanged({});
    }
    // Hosts built off-screen have no parent to free them.
    for (auto& [id, entry] : entries_)
        for (OptionsHost* host : entry.hosts)
            if (!host->parent()) delete host;
}

bool OptionsBarView::isShownToUser() const
{
    if (!parentWidget()) return true; // not placed in a window yet
    const QWidget* top = window();
    return top->isVisible() && !top->isMinimized();
}

void OptionsBarView::showCurrentTool()
{
    auto controller = controller_.lock();
    if (!controller || tornDown_) return;
    const std::optional<std::string> id = controller->effectiveToolID();
    if (id == currentID_) {
        relayout();
        return;
    }
    if (!isShownToUser()) {
        // Built when the window is shown again and its controller asks.
        deferredToolChange_ = true;
        return;
    }
    deferredToolChange_ = false;
    if (id) {
        auto& used = usedToolIDs();
        used.erase(std::remove(used.begin(), used.end(), *id), used.end());
        used.insert(used.begin(), *id);
    }
    if (currentID_) {
        if (auto old = entries_.find(*currentID_); old != entries_.end())
            for (OptionsHost* host : old->second.hosts) host->hide();
    }
    currentID_ = id;
    const core::ToolDescriptor* descriptor = id ? registry_.tool(*id) : nullptr;
    if (descriptor) {
        const QIcon symbol = internal::symbolIcon(descriptor->symbol, 16, nameLabel_->palette().color(QPalette::WindowText));
        icon_->setPixmap(symbol.isNull() ? QPixmap() : symbol.pixmap(16, 16));
        nameLabel_->setProperty("fullName", QString::fromStdString(descriptor->title.resolved()));
        if (stagesFirstBuild) {
            if (Entry* e = entry(*id, false)) {
                const auto start = Clock::now();
                while (!e->complete()) {
                    if (!e->hosts.empty() && Clock::now() - start >= firstBuildBudget) break;
                    addHost(*e, *id, true);
                }
                if (!e->complete()) scheduleCurrentCompletion();
            }
        } else {
            entry(*id, true);
        }
    } else {
        icon_->clear();
        nameLabel_->setProperty("fullName", QString());
    }
    relayout();
}

OptionsBarView::Entry* OptionsBarView::entry(const std::string& id, bool complete)
{
    if (auto found = entries_.find(id); found != entries_.end()) {
        if (complete)
            while (!found->second.complete()) addHost(found->second, id, true);
        return &found->second;
    }
    auto controller = controller_.lock();
    if (!controller) return nullptr;
    core::Tool* tool = controller->tool(id);
    if (!tool) return nullptr;
    Entry fresh;
    fresh.groups = tool->optionsGroups(controller->toolContext());
    Entry& stored = entries_[id] = std::move(fresh);
    ++buildCount_;
    if (complete)
        while (!stored.complete()) addHost(stored, id, true);
    return &stored;
}

OptionsHost* OptionsBarView::addHost(Entry& entry, const std::string& toolID, bool attach)
{
    const core::ToolOptionsGroup& group = entry.groups[entry.hosts.size()];
    QWidget* root = makeView_ ? makeView_(group.view) : nullptr;
    if (!root) root = new QWidget;
    auto* host = new OptionsHost(root);
    host->toolID = toolID;
    QPointer<OptionsBarView> self(this);
    host->onInvalidate = [self, toolID] {
        if (self) self->contentChanged(toolID);
    };
    if (attach) host->setParent(clip_);
    host->setVisible(attach && currentID_ == toolID);
    entry.hosts.push_back(host);
    return host;
}

void OptionsBarView::contentChanged(const std::string& toolID)
{
    auto found = entries_.find(toolID);
    if (found == entries_.end()) return;
    for (OptionsHost* host : found->second.hosts) host->cachedSize.reset();
    if (currentID_ == toolID) QTimer::singleShot(0, this, &OptionsBarView::relayout);
}

bool OptionsBarView::attachIfPending(OptionsHost* host)
{
    if (host->parent() == clip_) return true;
    if (host->parent()) return false;
    auto found = entries_.find(host->toolID);
    if (found == entries_.end()) return false;
    const auto& hosts = found->second.hosts;
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return false;
    host->setParent(clip_);
    host->setVisible(currentID_ == host->toolID);
    return true;
}

void OptionsBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OptionsBarView::relayout()
{
    if (laying_) return;
    laying_ = true;
    const int W = width();
    const int H = barHeight;
    icon_->setGeometry(10, (H - 16) / 2, 16, 16);
    const QString fullName = nameLabel_->property("fullName").toString();
    const QFontMetrics metrics(nameLabel_->font());
    const int nameWidth = std::min(static_cast<int>(std::ceil(metrics.horizontalAdvance(fullName))) + 4, 180);
    nameLabel_->setText(metrics.elidedText(fullName, Qt::ElideRight, nameWidth));
    nameLabel_->setGeometry(32, (H - 16) / 2, nameWidth, 16);
    divider_->setGeometry(nameWidth + 42, (H - 18) / 2, 1, 18);

    auto found = currentID_ ? entries_.find(*currentID_) : entries_.end();
    if (found == entries_.end()) {
        clip_->setGeometry(0, 0, 0, 0);
        overflowButton_->hide();
        laying_ = false;
        return;
    }
    Entry& e = found->second;
    if (!e.complete()) {
        if (stagesFirstBuild) {
            if (e.hosts.empty()) addHost(e, *currentID_, true);
            scheduleCurrentCompletion();
        } else {
            while (!e.complete()) addHost(e, *currentID_, true);
        }
    }
    for (OptionsHost* host : e.hosts)
        if (!host->parent()) attachIfPending(host);

    std::vector<int> widths;
    std::vector<std::int64_t> priorities;
    for (std::size_t i = 0; i < e.hosts.size(); ++i) {
        widths.push_back(e.hosts[i]->measured().width());
        priorities.push_back(e.groups[i].priority);
    }
    const int x0 = nameWidth + 53;
    const int available = std::max(W - x0 - 10, 0);
    e.overflowed = overflowedGroups(widths, priorities, available);
    std::set<std::size_t> visible;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (!e.overflowed.contains(i)) visible.insert(i);
    const int content = total(widths, visible);
    const bool showButton = !e.overflowed.empty() || available < content;
    clip_->setGeometry(x0, 0, showButton ? std::max(available - overflowRoom, 0) : available, H);
    int x = 0;
    for (std::size_t i = 0; i < e.hosts.size(); ++i) {
        OptionsHost* host = e.hosts[i];
        if (!visible.contains(i)) {
            host->hide();
            continue;
        }
        const int h = std::min(std::max(host->measured().height(), 22), H);
        host->setGeometry(x, (H - h) / 2, widths[i], h);
        host->show();
        x += widths[i] + groupSpacing;
    }
    overflowButton_->setVisible(showButton);
    overflowButton_->setGeometry(W - 32, (H - 22) / 2, 26, 22);
    overflowButton_->raise();
    laying_ = false;
}

void OptionsBarView::showOverflow()
{
    if (tornDown_ || !controller_.lock() || !currentID_) return;
    auto found = entries_.find(*currentID_);
    if (found == entries_.end()) return;
    if (popover_) popover_->close();
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    QFont small = popup->font();
    small.setPointSizeF(11);
    popup->setFont(small);
    for (std::size_t index : found->second.overflowed) {
        // The hosted widget stays in the bar; the pop-over shows the group anew.
        QWidget* view = makeView_ ? makeView_(found->second.groups[index].view) : nullptr;
        if (!view) view = new QWidget;
        view->setObjectName(QString::fromStdString(found->second.groups[index].id));
        column->addWidget(view, 0, Qt::AlignLeft);
    }
    popup->adjustSize();
    popup->move(overflowButton_->mapToGlobal(QPoint(0, overflowButton_->height())));
    popup->show();
    popover_ = popup;
}

std::vector<OptionsHost*> OptionsBarView::hosts(const std::string& toolID) const
{
    auto found = entries_.find(toolID);
    return found == entries_.end() ? std::vector<OptionsHost*>{} : found->second.hosts;
}

std::string OptionsBarView::stepLabel(const std::string& prefix, const std::string& toolID) const
{
    return prefix + " (Paket " + core::PackagePrefix::owner(toolID).value_or("?") + ")";
}

void OptionsBarView::scheduleCurrentCompletion()
{
    if (completionScheduled_) return;
    completionScheduled_ = true;
    core::RunLoopPass::install();
    QTimer::singleShot(1, this, [this] {
        completionScheduled_ = false;
        if (tornDown_ || !currentID_) return;
        auto found = entries_.find(*currentID_);
        if (found == entries_.end() || found->second.complete() || !controller_.lock()) return;
        if (core::RunLoopPass::elapsed() > busyPass && busyPassRetries_ <= 9) {
            ++busyPassRetries_;
            completionScheduled_ = true;
            QTimer::singleShot(5, this, [this] {
                completionScheduled_ = false;
                scheduleCurrentCompletion();
            });
            return;
        }
        busyPassRetries_ = 0;
        Entry& e = found->second;
        const std::string label = stepLabel("options complete " + *currentID_ + " " +
                                                std::to_string(e.hosts.size() + 1) + "/" +
                                                std::to_string(e.groups.size()),
                                            *currentID_);
        core::MainThreadWatchdog::shared().withContext(label, [&] {
            addHost(e, *currentID_, true);
            relayout();
        });
        if (!e.complete()) scheduleCurrentCompletion();
    });
}

void OptionsBarView::completeCurrentTool()
{
    if (!currentID_) return;
    auto found = entries_.find(*currentID_);
    if (found == entries_.end() || found->second.complete()) return;
    while (!found->second.complete()) addHost(found->second, *currentID_, true);
    relayout();
}

void OptionsBarView::prebuild(const std::vector<std::string>& toolIDs, bool force)
{
    if (tornDown_) return;
    std::vector<std::string> recent;
    for (const std::string& id : usedToolIDs())
        if (std::find(toolIDs.begin(), toolIDs.end(), id) != toolIDs.end()) recent.push_back(id);
    auto inRecent = [&](const std::string& id) { return std::find(recent.begin(), recent.end(), id) != recent.end(); };
    std::vector<std::string> fresh;
    std::vector<std::string> warmed;
    for (const std::string& id : toolIDs) {
        if (inRecent(id)) continue;
        if (force || !warmedToolIDs().contains(id))
            fresh.push_back(id);
        else
            warmed.push_back(id);
    }
    auto queue = [&](const std::vector<std::string>& ids, bool slow) {
        for (const std::string& id : ids) {
            if (entries_.contains(id) ||
                std::find(prebuildQueue_.begin(), prebuildQueue_.end(), id) != prebuildQueue_.end())
                continue;
            prebuildQueue_.push_back(id);
            if (slow) lowPriority_.insert(id);
        }
    };
    queue(recent, false);
    queue(fresh, false);
    queue(warmed, true);
    schedulePrebuild();
}

void OptionsBarView::cancelPrebuild()
{
    prebuildQueue_.clear();
    lowPriority_.clear();
    groupQueue_.clear();
    warmQueue_.clear();
}

void OptionsBarView::schedulePrebuild()
{
    if (prebuildScheduled_ || (prebuildQueue_.empty() && warmQueue_.empty() && groupQueue_.empty())) return;
    prebuildScheduled_ = true;
    core::RunLoopPass::install();
    QTimer::singleShot(1, this, &OptionsBarView::prebuildPass);
}

void OptionsBarView::prebuildPass()
{
    prebuildScheduled_ = false;
    if (tornDown_) return;
    const bool busy = core::RunLoopPass::elapsed() > busyPass && busyPassRetries_ < 20;
    auto controller = controller_.lock();
    const bool defer = LeerlaufFrage::nutzerEingabeLaeuft() ||
                       (controller && (controller->isSessionBusy() || controller->isRendererBusy())) || busy;
    if (defer) {
        if (busy) ++busyPassRetries_;
        prebuildScheduled_ = true;
        QTimer::singleShot(busy ? 50 : 250, this, [this] {
            prebuildScheduled_ = false;
            schedulePrebuild();
        });
        return;
    }
    busyPassRetries_ = 0;
    const auto wallStart = Clock::now();
    const auto cpuStart = threadCPUTime();
    std::string label;
    if (!warmQueue_.empty()) {
        QPointer<OptionsHost> host = warmQueue_.front();
        warmQueue_.erase(warmQueue_.begin());
        label = stepLabel("prebuild layout " + (host ? host->toolID : std::string()), host ? host->toolID : "");
        core::MainThreadWatchdog::shared().withContext(label, [&] {
            if (host && attachIfPending(host)) {
                const QSize size = host->measured();
                if (host->size() != size) host->resize(size);
                if (host->layout()) host->layout()->activate();
            }
        });
    } else if (!groupQueue_.empty()) {
        const std::string id = groupQueue_.front();
        auto found = entries_.find(id);
        const std::size_t hostCount = found == entries_.end() ? 0 : found->second.hosts.size();
        const std::size_t groupCount = found == entries_.end() ? 0 : found->second.groups.size();
        label = stepLabel("prebuild group " + id + " " + std::to_string(hostCount + 1) + "/" +
                              std::to_string(found == entries_.end() ? 0 : groupCount),
                          id);
        core::MainThreadWatchdog::shared().withContext(label, [&] {
            if (found != entries_.end() && !found->second.complete() && controller) {
                const bool attach = currentID_ == id;
                OptionsHost* host = addHost(found->second, id, attach);
                if (!attach) {
                    const QSize size = host->measured();
                    host->resize(size);
                    if (host->layout()) host->layout()->activate();
                    warmQueue_.emplace_back(host);
                }
                if (found->second.complete()) groupQueue_.erase(groupQueue_.begin());
            } else {
                groupQueue_.erase(groupQueue_.begin());
            }
        });
    } else if (!prebuildQueue_.empty()) {
        const std::string id = prebuildQueue_.front();
        prebuildQueue_.erase(prebuildQueue_.begin());
        currentLowPriority_ = lowPriority_.erase(id) > 0;
        label = stepLabel("prebuild " + id, id);
        core::MainThreadWatchdog::shared().withContext(label, [&] {
            if (!entries_.contains(id) && controller) {
                if (Entry* e = entry(id, false); e && !e->complete()) groupQueue_.push_back(id);
            }
            warmedToolIDs().insert(id);
        });
    }
    const auto wall = Clock::now() - wallStart;
    prebuildSteps_.emplace_back(label, std::chrono::duration_cast<std::chrono::nanoseconds>(wall));
    prebuildStepCPU_.push_back(threadCPUTime() - cpuStart);
    if (wall > slowStep) {
        const double ms = std::chrono::duration<double, std::milli>(wall).count();
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::info,
                                   "Vorbau-Schritt " + label + ": " + std::to_string(ms) +
                                       " ms (> 16 ms – Leiste in mehrere optionsGroups teilen)");
    }
    if (prebuildQueue_.empty() && warmQueue_.empty() && groupQueue_.empty()) return;
    prebuildScheduled_ = true;
    QTimer::singleShot(currentLowPriority_ ? 150 : 50, this, [this] {
        prebuildScheduled_ = false;
        schedulePrebuild();
    });
}

void OptionsBarView::tearDown()
{
    if (tornDown_) return;
    tornDown_ = true;
    cancelPrebuild();
    if (popover_) popover_->close();
    std::vector<QWidget*> released;
    for (auto& [id, e] : entries_)
        for (OptionsHost* host : e.hosts) {
            host->onInvalidate = nullptr;
            released.push_back(host);
        }
    entries_.clear();
    currentID_.reset();
    if (auto controller = controller_.lock()) controller->setOnToolChanged({});
    controller_.reset();
    HostRelease::release(released, 6);
}

OptionsBarView::DebugState OptionsBarView::debugState()
{
    completeCurrentTool();
    if (!currentID_) return {};
    auto found = entries_.find(*currentID_);
    if (found == entries_.end()) return {};
    DebugState state;
    for (OptionsHost* host : found->second.hosts) state.contentWidth += host->measured().width();
    state.contentWidth += groupSpacing * std::max<int>(static_cast<int>(found->second.hosts.size()) - 1, 0);
    state.available = std::max(width() - clip_->x() - 10, 0);
    state.overflowVisible = !overflowButton_->isHidden();
    state.overflowedGroups = static_cast<int>(found->second.overflowed.size());
    return state;
}

int OptionsBarView::pendingPrebuildCount() const
{
    int count = static_cast<int>(prebuildQueue_.size() + warmQueue_.size() + groupQueue_.size());
    if (currentID_) {
        auto found = entries_.find(*currentID_);
        if (found != entries_.end() && !found->second.complete()) ++count;
    }
    return count;
}

int OptionsBarView::detachedHostCount() const
{
    int count = 0;
    for (const auto& [id, e] : entries_)
        for (const OptionsHost* host : e.hosts)
            if (!host->parent()) ++count;
    return count;
}

std::int64_t OptionsBarView::measureCount() const
{
    std::int64_t count = 0;
    for (const auto& [id, e] : entries_)
        for (const OptionsHost* host : e.hosts) count += host->measureCount;
    return count;
}

} // namespace tavrin::ui
