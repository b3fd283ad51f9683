#include "App/Windows/WindowPools.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "UI/Canvas/DemoReport.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/LeerlaufFrage.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/SymbolImage.h"
#include "UI/Widgets/ToolPalette.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tavrin::app {

namespace {

std::string millisText(std::chrono::steady_clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

/// Lets pending layout requests run, so a part built off screen is laid out
/// as it would be when shown.
void settleLayout(QWidget* widget)
{
    if (QLayout* layout = widget->layout()) layout->activate();
    widget->ensurePolished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

// ---------------------------------------------------------------- idle work

namespace IdleWork {

std::function<bool()> userIsGivingInput = [] { return ui::LeerlaufFrage::nutzerEingabeLaeuft(); };

void after(double seconds, std::function<void()> body)
{
    QTimer::singleShot(std::chrono::milliseconds(std::llround(seconds * 1000)), qApp, [body = std::move(body)] {
        core::assertMainThread();
        body();
    });
}

} // namespace IdleWork

// ---------------------------------------------------------------- document window pool

DocumentWindow::DocumentWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1400, 900);
}

DocumentWindow::~DocumentWindow()
{
    *closingDown_ = true;
}

namespace DocumentWindowPool {

namespace {

// The spare is a plain owned window: it never leaves the pool shown.
std::unique_ptr<DocumentWindow>& spare()
{
    static std::unique_ptr<DocumentWindow> window;
    return window;
}
bool refillScheduled = false;
// Bumped by reset so that a refill scheduled before it does nothing.
std::uint64_t generation = 0;

void refill(std::uint64_t scheduledIn)
{
    if (scheduledIn != generation) return;
    refillScheduled = false;
    if (spare()) return;
    if (IdleWork::userIsGivingInput()) {
        refillWhenIdle(0.25);
        return;
    }
    spare() = std::make_unique<DocumentWindow>();
}

} // namespace

void refillWhenIdle(double seconds)
{
    if (spare() || refillScheduled) return;
    refillScheduled = true;
    const std::uint64_t scheduledIn = generation;
    IdleWork::after(seconds, [scheduledIn] { refill(scheduledIn); });
}

DocumentWindow* take()
{
    std::unique_ptr<DocumentWindow> window = std::move(spare());
    if (!window) window = std::make_unique<DocumentWindow>();
    refillWhenIdle(1.0);
    return window.release();
}

bool hasSpare()
{
    return bool(spare());
}

bool refillPending()
{
    return refillScheduled;
}

void reset()
{
    spare().reset();
    refillScheduled = false;
    ++generation;
}

} // namespace DocumentWindowPool

// ---------------------------------------------------------------- panel hull pool

DialogPanel::DialogPanel(QWidget* parent) : QDialog(parent) {}

namespace PanelHullPool {

namespace {

std::optional<PanelHull>& spare()
{
    static std::optional<PanelHull> hull;
    return hull;
}
bool refillScheduled = false;
std::uint64_t generation = 0;

void refill(std::uint64_t scheduledIn)
{
    if (scheduledIn != generation) return;
    refillScheduled = false;
    if (!isEnabled() || spare()) return;
    if (IdleWork::userIsGivingInput()) {
        refillWhenIdle(0.25);
        return;
    }
    core::MainThreadWatchdog::shared().withContext("prebuild dialog hull", [] { spare() = makeHull(); });
}

} // namespace

bool isEnabled(const QStringList& arguments)
{
    return !arguments.contains(QStringLiteral("-QVPanelHullOff"));
}

bool isEnabled()
{
    static const bool enabled = isEnabled(QCoreApplication::arguments());
    return enabled;
}

PanelHull makeHull()
{
    auto* panel = new DialogPanel;
    panel->setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* host = new QWidget(panel);
    host->setAttribute(Qt::WA_TranslucentBackground);
    host->setFixedSize(380, 220);
    layout->addWidget(host);
    settleLayout(panel);
    return {host, panel};
}

void refillWhenIdle(double seconds)
{
    if (!isEnabled() || spare() || refillScheduled) return;
    refillScheduled = true;
    const std::uint64_t scheduledIn = generation;
    IdleWork::after(seconds, [scheduledIn] { refill(scheduledIn); });
}

std::optional<PanelHull> take()
{
    if (!isEnabled()) return std::nullopt;
    std::optional<PanelHull> hull = std::move(spare());
    spare().reset();
    return hull;
}

bool hasSpare()
{
    return spare().has_value();
}

void reset()
{
    if (spare()) delete spare()->panel;
    spare().reset();
    refillScheduled = false;
    ++generation;
}

} // namespace PanelHullPool

// ---------------------------------------------------------------- warm-up

namespace DocumentWindowWarmup {

namespace {

struct Step {
    std::string name;
    std::function<void()> run;
};

/// A throwaway status bar needs something to show.
class WarmupStatusModels : public ui::StatusBarModels {
public:
    explicit WarmupStatusModels(core::CanvasInfo canvas) : canvas_(std::move(canvas)) {}
    double zoom() const override { return 1; }
    void setZoom(double) override {}
    core::CanvasInfo canvas() const override { return canvas_; }
    std::optional<core::PointF> documentLocation() const override { return std::nullopt; }

private:
    core::CanvasInfo canvas_;
};

struct State {
    bool started = false;
    std::vector<Step> steps;
    std::unique_ptr<DocumentWindow> scratch;
    std::uint64_t generation = 0;
};

State& state()
{
    static State s;
    return s;
}

DocumentWindow& scratch()
{
    std::unique_ptr<DocumentWindow>& window = state().scratch;
    if (!window) {
        // Far off every screen; it is never shown.
        window = std::make_unique<DocumentWindow>();
        window->move(-20000, 0);
    }
    return *window;
}

void setScratchContent(QWidget* content)
{
    DocumentWindow& window = scratch();
    window.setCentralWidget(content);
    settleLayout(&window);
}

/// A small control in a plain 300 × 30 container as the scratch content.
void buildControl(QWidget* control)
{
    auto* container = new QWidget;
    container->resize(300, 30);
    control->setParent(container);
    control->resize(control->sizeHint());
    setScratchContent(container);
    (void)container->grab();
}

std::vector<Step> makeSteps(AppServices& services)
{
    AppServices* s = &services;
    std::vector<Step> steps;
    steps.push_back({"Symbole", [s] {
                         for (const char* name : {"sparkles", "sidebar.right", "arrowtriangle.right.fill",
                                                  "arrow.triangle.swap", "circle.lefthalf.filled"})
                             (void)ui::symbolImage(name);
                         for (const core::ToolbarItemDescriptor& item : s->registry->toolbarItems())
                             (void)ui::symbolImage(item.symbol);
                         for (const core::ToolGroupDescriptor& group : s->registry->sortedToolGroups())
                             for (const core::ToolDescriptor& tool : s->registry->tools(group.id))
                                 (void)ui::symbolImage(tool.symbol);
                     }});
    steps.push_back({"Werkzeugleiste", [s] {
                         if (!s->toolSelection) return;
                         auto* host = new QWidget;
                         host->resize(44, 700);
                         auto* layout = new QVBoxLayout(host);
                         layout->setContentsMargins(0, 0, 0, 0);
                         auto* palette = new ui::ToolPalette(*s->registry, *s->toolSelection, *s->colors, nullptr,
                                                             [] { return std::optional<core::ColorProfile>(); }, host);
                         layout->addWidget(palette);
                         setScratchContent(host);
                         (void)palette->sizeHint();
                     }});
    steps.push_back({"Statusleiste", [s] {
                         auto session = core::DocumentSession::make(
                             TavrinDocument::defaultState({16, 16}, core::RGBAColor::white), s->registry, s->jobs,
                             nullptr, "Warmup");
                         auto* host = new QWidget;
                         host->resize(1000, 22);
                         auto models = std::make_shared<WarmupStatusModels>(session->state().canvas);
                         auto* bar = new ui::StatusBar(*models, *s->jobs, host);
                         bar->setFixedHeight(22);
                         auto* layout = new QHBoxLayout(host);
                         layout->setContentsMargins(0, 0, 0, 0);
                         layout->addWidget(bar);
                         setScratchContent(host);
                         (void)bar->sizeHint();
                         // The bar reads its models until it goes: both go now.
                         scratch().setCentralWidget(new QWidget);
                     }});
    steps.push_back({"Symbolleiste", [s] {
                         auto* toolbar = new QToolBar(QStringLiteral("qv.warmup.toolbar"));
                         toolbar->setObjectName(QStringLiteral("qv.warmup.toolbar"));
                         toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
                         auto add = [toolbar](const QString& id, const QString& label, const std::string& symbol) {
                             QAction* action = toolbar->addAction(ui::symbolImage(symbol), label);
                             action->setObjectName(id);
                             action->setToolTip(label);
                         };
                         for (const core::ToolbarItemDescriptor& item : s->registry->toolbarItems())
                             add(QString::fromStdString(item.id), QString::fromStdString(item.title.resolved()),
                                 item.symbol);
                         add(QStringLiteral("qv.jobs"), QStringLiteral("AI"), "sparkles");
                         add(QStringLiteral("qv.sidebar"), QStringLiteral("Panels"), "sidebar.right");
                         scratch().addToolBar(toolbar);
                         settleLayout(&scratch());
                     }});
    steps.push_back({"Split-Ansicht", [] {
                         auto* split = new QSplitter(Qt::Horizontal);
                         auto* sidebar = new QWidget;
                         sidebar->setAutoFillBackground(true);
                         QPalette chrome = sidebar->palette();
                         chrome.setColor(QPalette::Window, ui::DesignTokens::surfaceChrome());
                         sidebar->setPalette(chrome);
                         sidebar->setMinimumWidth(44);
                         sidebar->setMaximumWidth(44);
                         auto* content = new QWidget;
                         content->resize(800, 600);
                         content->setMinimumWidth(400);
                         auto* inspector = new QWidget;
                         inspector->setMinimumWidth(248);
                         inspector->setMaximumWidth(480);
                         split->addWidget(sidebar);
                         split->addWidget(content);
                         split->addWidget(inspector);
                         split->setCollapsible(0, true);
                         split->setCollapsible(1, false);
                         split->setCollapsible(2, true);
                         setScratchContent(split);
                         scratch().setCentralWidget(new QWidget);
                     }});
    steps.push_back({"Bedienelemente Segmente", [] {
                         auto* segments = new QWidget;
                         auto* row = new QHBoxLayout(segments);
                         row->setContentsMargins(0, 0, 0, 0);
                         row->setSpacing(0);
                         for (const char* symbol : {"square", "plus.square", "minus.square", "square.on.square"}) {
                             auto* button = new QToolButton(segments);
                             button->setCheckable(true);
                             button->setIcon(ui::symbolImage(symbol, 11));
                             row->addWidget(button);
                         }
                         buildControl(segments);
                     }});
    steps.push_back({"Bedienelemente Menü", [] {
                         auto* menu = new QComboBox;
                         menu->addItems({QStringLiteral("Normal"), QStringLiteral("Feste Größe")});
                         buildControl(menu);
                     }});
    steps.push_back({"Bedienelemente Checkbox", [] { buildControl(new QCheckBox(QStringLiteral("Glätten"))); }});
    steps.push_back({"Bedienelemente Feld", [] { buildControl(new QLineEdit(QStringLiteral("0"))); }});
    steps.push_back({"Aufräumen", [] {
                         State& st = state();
                         if (st.scratch) {
                             for (QToolBar* toolbar : st.scratch->findChildren<QToolBar*>()) {
                                 st.scratch->removeToolBar(toolbar);
                                 delete toolbar;
                             }
                             st.scratch->close();
                         }
                         st.scratch.reset();
                     }});
    return steps;
}

bool aDocumentWindowExists()
{
    AppServices* services = AppServices::shared;
    if (!services) return false;
    for (const auto& document : services->documents.documents())
        if (document->windowController()) return true;
    return false;
}

void next(std::uint64_t scheduledIn)
{
    State& st = state();
    if (scheduledIn != st.generation || st.steps.empty()) return;
    // A real window has built everything already: only the clean-up is left.
    if (aDocumentWindowExists() && st.steps.size() > 1) st.steps.erase(st.steps.begin(), st.steps.end() - 1);
    if (IdleWork::userIsGivingInput()) {
        IdleWork::after(0.25, [scheduledIn] { next(scheduledIn); });
        return;
    }
    Step step = std::move(st.steps.front());
    st.steps.erase(st.steps.begin());
    const auto begin = std::chrono::steady_clock::now();
    core::MainThreadWatchdog::shared().withContext("warmup " + step.name, [&] {
        step.run();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    ui::DemoReport::append("warmup " + step.name + ": " + millisText(std::chrono::steady_clock::now() - begin));
    if (!st.steps.empty()) IdleWork::after(0.05, [scheduledIn] { next(scheduledIn); });
}

} // namespace

void startWhenIdle(AppServices& services, double seconds)
{
    State& st = state();
    if (st.started) return;
    st.started = true;
    st.steps = makeSteps(services);
    const std::uint64_t scheduledIn = st.generation;
    IdleWork::after(seconds, [scheduledIn] { next(scheduledIn); });
}

bool isStarted()
{
    return state().started;
}

std::vector<std::string> remainingSteps()
{
    std::vector<std::string> names;
    for (const Step& step : state().steps) names.push_back(step.name);
    return names;
}

bool hasScratchWindow()
{
    return bool(state().scratch);
}

void reset()
{
    State& st = state();
    st.started = false;
    st.steps.clear();
    st.scratch.reset();
    ++st.generation;
}

} // namespace DocumentWindowWarmup

// ---------------------------------------------------------------- options bars

std::vector<std::string> optionsBarPrebuildOrder(const core::FeatureRegistry& registry,
                                                 const std::unordered_map<core::ToolGroupID, std::string>& lastToolInGroup)
{
    std::vector<std::string> order, rest;
    for (const core::ToolGroupDescriptor& group : registry.sortedToolGroups()) {
        const std::vector<core::ToolDescriptor> tools = registry.tools(group.id);
        if (tools.empty()) continue;
        const auto last = lastToolInGroup.find(group.id);
        order.push_back(last != lastToolInGroup.end() ? last->second : tools.front().id);
        for (const core::ToolDescriptor& tool : tools) rest.push_back(tool.id);
    }
    const std::vector<std::string> current = order;
    for (const std::string& id : rest)
        if (std::find(current.begin(), current.end(), id) == current.end()) order.push_back(id);
    return order;
}

// ---------------------------------------------------------------- start phases

StartPhases::StartPhases(std::string name)
    : name_(std::move(name)), last_(std::chrono::steady_clock::now()), token_(begin("start " + name_))
{
}

void StartPhases::mark(const std::string& label)
{
    ui::DemoReport::append("start " + name_ + " · " + label + ": " + millisText(std::chrono::steady_clock::now() - last_));
    core::MainThreadWatchdog::shared().endContext(token_);
    token_ = begin("start " + name_ + " nach " + label);
    last_ = std::chrono::steady_clock::now();
}

std::uint64_t StartPhases::begin(const std::string& label)
{
    const std::uint64_t token = core::MainThreadWatchdog::shared().beginContext(label);
    // Ends at the latest when the main queue next runs its queued work; a
    // later end by `mark` then does nothing.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, qApp, [token] { core::MainThreadWatchdog::shared().endContext(token); });
    return token;
}

} // namespace tavrin::app
