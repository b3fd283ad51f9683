// The move tool's options bar and the free transform bar.
#include "Features/Transform/UI/MoveOptionsBar.h"

#include "Core/Extensibility/EffectTypes.h"
#include "Core/Settings/Settings.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Tools/MoveTool.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"
#include "Features/Transform/UI/OptionControls.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

namespace tavrin::transform {

namespace {

using S = TransformStrings;

QString moveBarText(std::string_view key, std::string_view english) { return QString::fromStdString(S::s(key, english)); }

QFrame* moveBarDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(18);
    return line;
}

/// Holds subscriptions for as long as the view lives.
class MoveBarHost : public QWidget {
public:
    MoveBarHost()
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    std::vector<core::Subscription> subscriptions;
    std::shared_ptr<void> keep;
};

} // namespace

// ------------------------------------------------------------ move bar

core::LocalizedString MoveOptionsBar::alignTitle(TransformOps::AlignEdge edge)
{
    using E = TransformOps::AlignEdge;
    switch (edge) {
    case E::left: return S::r("transform.align.left", "Align Left Edges");
    case E::horizontalCenter: return S::r("transform.align.hcenter", "Align Horizontal Centers");
    case E::right: return S::r("transform.align.right", "Align Right Edges");
    case E::top: return S::r("transform.align.top", "Align Top Edges");
    case E::verticalCenter: return S::r("transform.align.vcenter", "Align Vertical Centers");
    case E::bottom: return S::r("transform.align.bottom", "Align Bottom Edges");
    }
    return S::r("transform.align.left", "Align Left Edges");
}

QWidget* MoveOptionsBar::moveOptions(MoveTool& tool, core::ToolContext& context)
{
    static constexpr std::array<const char*, 6> symbols{"align.horizontal.left",  "align.horizontal.center",
                                                        "align.horizontal.right", "align.vertical.top",
                                                        "align.vertical.center",  "align.vertical.bottom"};
    core::ToolContext* ctx = &context;
    std::weak_ptr<MoveTool> weak = tool.weak_from_this();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("transform.move.options"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* autoSelect = new QCheckBox(moveBarText("transform.move.autoSelect", "Auto-Select"));
    autoSelect->setFont(ui::OptionControls::smallFont());
    autoSelect->setChecked(ctx->settings().get(TransformSettings::autoSelect));
    auto* target = new QComboBox;
    target->setFont(ui::OptionControls::smallFont());
    target->addItem(moveBarText("transform.move.autoSelect.layer", "Layer"), false);
    target->addItem(moveBarText("transform.move.autoSelect.group", "Group"), true);
    ui::OptionControls::axLabel(target, moveBarText("transform.move.autoSelect.kind", "Auto-Select Target"));
    target->setCurrentIndex(ctx->settings().get(TransformSettings::autoSelectGroups) ? 1 : 0);
    target->setEnabled(autoSelect->isChecked());
    QObject::connect(autoSelect, &QCheckBox::clicked, autoSelect, [ctx, target](bool on) {
        ctx->settings().set(TransformSettings::autoSelect, on);
        target->setEnabled(on);
    });
    QObject::connect(target, &QComboBox::activated, target, [ctx, target](int index) {
        ctx->settings().set(TransformSettings::autoSelectGroups, target->itemData(index).toBool());
    });
    layout->addWidget(autoSelect);
    layout->addWidget(target);
    layout->addWidget(moveBarDivider());

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("transform.align"));
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    for (std::size_t i = 0; i < alignButtonOrder.size(); ++i) {
        const auto edge = alignButtonOrder[i];
        auto* button =
            OptionControls::symbolButton(symbols[i], QString::fromStdString(alignTitle(edge).resolved()));
        QObject::connect(button, &QToolButton::clicked, button, [weak, ctx, edge] {
            if (const auto t = weak.lock()) t->align(edge, *ctx);
        });
        buttonRow->addWidget(button);
    }
    layout->addWidget(buttons);
    if (tool.moveToolModel().isPreparing()) {
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setFixedSize(16, 16);
        busy->setTextVisible(false);
        layout->addWidget(busy);
    }
    layout->addStretch(1);
    return row;
}

QWidget* MoveOptionsBar::make(MoveTool& tool, core::ToolContext& context)
{
    auto* host = new MoveBarHost;
    std::weak_ptr<MoveTool> weak = tool.weak_from_this();
    core::ToolContext* ctx = &context;
    QPointer<MoveBarHost> guard(host);
    auto rebuild = [guard, weak, ctx] {
        const auto t = weak.lock();
        if (!guard || !t) return;
        auto* layout = guard->layout();
        while (auto* item = layout->takeAt(0)) {
            if (auto* w = item->widget()) w->deleteLater();
            delete item;
        }
        const auto& session = t->moveToolModel().session();
        if (session) {
            auto controller = t->transformController();
            layout->addWidget(FreeTransformOptionsBar::make(
                session, ctx->settings(), [controller, ctx] { controller->apply(*ctx); },
                [controller, ctx] { controller->cancel(*ctx); }));
        } else {
            layout->addWidget(moveOptions(*t, *ctx));
        }
    };
    rebuild();
    host->subscriptions.push_back(tool.moveToolModel().sessionProperty().observe(rebuild));
    host->subscriptions.push_back(tool.moveToolModel().isPreparingProperty().observe(rebuild));
    return host;
}

core::ViewRequest MoveOptionsBar::view(MoveTool& tool, core::ToolContext& context)
{
    MoveTool* t = &tool;
    core::ToolContext* c = &context;
    return core::ViewRequest("core.sheet", std::function<QWidget*()>([t, c] { return make(*t, *c); }));
}

// ------------------------------------------------------------ free transform bar

core::LocalizedString FreeTransformOptionsBar::pivotTitle(int index)
{
    static constexpr std::array<std::array<const char*, 2>, 9> titles{{
        {"transform.anchor.topLeft", "Top Left"},
        {"transform.anchor.top", "Top"},
        {"transform.anchor.topRight", "Top Right"},
        {"transform.anchor.left", "Left"},
        {"transform.anchor.center", "Center"},
        {"transform.anchor.right", "Right"},
        {"transform.anchor.bottomLeft", "Bottom Left"},
        {"transform.anchor.bottom", "Bottom"},
        {"transform.anchor.bottomRight", "Bottom Right"},
    }};
    const auto& row = titles[std::size_t(std::clamp(index, 0, 8))];
    return S::r(row[0], row[1]);
}

void FreeTransformOptionsBar::movePivot(FreeTransformSession& session, int index)
{
    if (index < 0 || index > 8) return;
    const core::PointF unit{double(index % 3) * 0.5, double(index / 3) * 0.5};
    FreeTransformBox box = session.box();
    const core::RectF& b = box.bounds;
    const core::PointF at{b.minX() + unit.x * b.width, b.minY() + unit.y * b.height};
    box.pivotPosition = box.matrix().apply(at);
    box.pivotUnit = unit;
    session.setBox(box);
}

void FreeTransformOptionsBar::chooseInterpolation(FreeTransformSession& session, core::SettingsStore& settings,
                                                  core::Interpolation interpolation)
{
    session.setInterpolation(interpolation);
    settings.set(TransformSettings::transformInterpolation, std::string(core::rawValue(interpolation)));
}

QWidget* FreeTransformOptionsBar::make(std::shared_ptr<FreeTransformSession> session, core::SettingsStore& settings,
                                       std::function<void()> apply, std::function<void()> cancel)
{
    auto* row = new MoveBarHost;
    row->setObjectName(QStringLiteral("transform.free.options"));
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    layout->setSpacing(10);
    FreeTransformSession* s = session.get();
    auto linked = std::make_shared<bool>(true);
    std::vector<std::function<void()>> refreshers;

    auto* pivot = OptionControls::symbolButton("dot.squareshape.split.2x2",
                                               moveBarText("transform.pivot", "Reference Point"));
    pivot->setObjectName(QStringLiteral("transform.pivot"));
    pivot->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(pivot);
    for (int i = 0; i < 9; ++i)
        menu->addAction(QString::fromStdString(pivotTitle(i).resolved()), pivot, [session, i] { movePivot(*session, i); });
    pivot->setMenu(menu);
    layout->addWidget(pivot);

    auto field = [&](const char* key, const char* english, const char* spokenKey, const char* spokenEnglish,
                     core::DocumentLimits::DoubleRange range, const QString& unit, int digits,
                     std::function<double()> get, std::function<void(double)> set, const char* name) {
        auto made = OptionControls::numberField(moveBarText(key, english), moveBarText(spokenKey, spokenEnglish), range,
                                                unit, digits, 58, std::move(get), std::move(set));
        made.field->setObjectName(QString::fromLatin1(name));
        refreshers.push_back(made.refresh);
        layout->addWidget(made.view);
    };
    const auto positions = s->positionRange();
    field("transform.field.x", "X", "transform.field.x.a11y", "Reference point X", positions, QStringLiteral("px"), 1,
          [s] { return s->pivotX(); }, [s](double v) { s->setPivotX(v); }, "x");
    field("transform.field.y", "Y", "transform.field.y.a11y", "Reference point Y", positions, QStringLiteral("px"), 1,
          [s] { return s->pivotY(); }, [s](double v) { s->setPivotY(v); }, "y");
    layout->addWidget(moveBarDivider());
    field("transform.field.w", "W", "transform.field.w.a11y", "Width", TransformLimits::scalePercentRange,
          QStringLiteral("%"), 1, [s] { return s->widthPercent(); },
          [s, linked](double v) { s->setWidth(v, *linked); }, "w");
    auto* link = OptionControls::symbolButton("link", moveBarText("transform.field.link", "Maintain Aspect Ratio"));
    link->setObjectName(QStringLiteral("transform.field.link"));
    link->setCheckable(true);
    link->setChecked(true);
    QObject::connect(link, &QToolButton::toggled, link, [linked, link](bool on) {
        *linked = on;
        link->setIcon(ui::SystemSymbols::icon(on ? "link" : "link.badge.plus"));
        link->setAccessibleDescription(on ? moveBarText("transform.on", "On") : moveBarText("transform.off", "Off"));
    });
    layout->addWidget(link);
    field("transform.field.h", "H", "transform.field.h.a11y", "Height", TransformLimits::scalePercentRange,
          QStringLiteral("%"), 1, [s] { return s->heightPercent(); },
          [s, linked](double v) { s->setHeight(v, *linked); }, "h");
    layout->addWidget(moveBarDivider());
    field("transform.field.angle", "Angle", "transform.field.angle.a11y", "Rotation angle", {-360, 360},
          QStringLiteral("°"), 2, [s] { return s->angleDegrees(); }, [s](double v) { s->setAngleDegrees(v); }, "angle");

    if (!s->transformsSelectionMask()) {
        auto* picker = new QComboBox;
        picker->setObjectName(QStringLiteral("transform.field.interpolation"));
        picker->setFont(ui::OptionControls::smallFont());
        const QString title = moveBarText("transform.field.interpolation", "Interpolation");
        picker->setToolTip(title);
        ui::OptionControls::axLabel(picker, title);
        for (const auto mode : {core::Interpolation::nearest, core::Interpolation::bilinear,
                                core::Interpolation::bicubic, core::Interpolation::lanczos})
            picker->addItem(QString::fromStdString(TransformStrings::interpolationTitle(mode).resolved()), int(mode));
        core::SettingsStore* store = &settings;
        QObject::connect(picker, &QComboBox::activated, picker, [session, store, picker](int index) {
            chooseInterpolation(*session, *store, core::Interpolation(picker->itemData(index).toInt()));
        });
        refreshers.push_back([s, picker] { picker->setCurrentIndex(int(s->interpolation())); });
        layout->addWidget(picker);
    }
    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(OptionControls::commitButtons(s->isApplying(), std::move(cancel), std::move(apply)));

    auto refreshAll = [refreshers] {
        for (const auto& refresh : refreshers) refresh();
    };
    refreshAll();
    row->subscriptions.push_back(s->boxProperty().observe(refreshAll));
    row->subscriptions.push_back(s->interpolationProperty().observe(refreshAll));
    // The fields write to the session as long as the bar lives.
    row->keep = session;
    return row;
}

} // namespace tavrin::transform
