// The crop tool's options bar.
#include "Features/Transform/UI/CropOptionsBar.h"

#include "Core/Settings/Settings.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Tools/CropTool.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"
#include "Features/Transform/UI/OptionControls.h"
#include "UI/Widgets/OptionRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QActionGroup>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace tavrin::transform::CropOptionsBar {

namespace {

struct CropGroupRow {
    Group group;
    std::string_view raw;
    std::int64_t priority;
};

constexpr std::array<CropGroupRow, groupCount> cropGroupRows{{
    {Group::aspect, "transform.crop.aspect", 20},
    {Group::ratioWidth, "transform.crop.ratioWidth", 20},
    {Group::ratioSwap, "transform.crop.ratioSwap", 20},
    {Group::ratioHeight, "transform.crop.ratioHeight", 20},
    {Group::ratioClear, "transform.crop.ratioClear", 20},
    {Group::straighten, "transform.crop.straighten", 10},
    {Group::angle, "transform.crop.angle", 10},
    {Group::autoStraighten, "transform.crop.autoStraighten", 10},
    {Group::rect, "transform.crop.rect", 1},
    {Group::overlay, "transform.crop.overlay", 0},
    {Group::deleteCropped, "transform.crop.deleteCropped", 29},
    {Group::commit, "transform.crop.commit", 30},
}};

using S = TransformStrings;

QString cropText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(S::s(key, english));
}

/// A group's control: keeps its session subscriptions as long as it lives.
class CropGroupView : public QWidget {
public:
    explicit CropGroupView(std::shared_ptr<CropSession> session) : session_(std::move(session))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
    }
    void add(QWidget* control) { static_cast<QHBoxLayout*>(layout())->addWidget(control); }
    /// Runs `refresh` now and after every change of the session.
    void follow(std::function<void()> refresh)
    {
        refresh();
        subscriptions_ = session_->observeAll(refresh);
    }
    CropSession& session() { return *session_; }

private:
    std::shared_ptr<CropSession> session_;
    std::vector<core::Subscription> subscriptions_;
};

/// A ratio or angle field that follows the session.
void cropNumberField(CropGroupView* group, const QString& label, const QString& a11y,
                     core::DocumentLimits::DoubleRange range, const QString& unit, int width, std::function<double()> get,
                     std::function<void(double)> set)
{
    auto made = OptionControls::numberField(label, a11y, range, unit, 2, width, std::move(get), std::move(set));
    group->add(made.view);
    group->follow(made.refresh);
}

/// The rectangle popover: four rows and "Set".
void cropShowRectPopover(QWidget* anchor, std::shared_ptr<CropSession> session)
{
    auto* popover = new QDialog(anchor, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(popover);
    form->setContentsMargins(12, 12, 12, 12);
    popover->setFixedWidth(240);
    const auto values = rectFieldValues(*session);
    const auto positions = session->positionRange();
    const std::array<core::DocumentLimits::DoubleRange, 4> ranges{positions, positions, TransformLimits::dimensionRange,
                                                                 TransformLimits::dimensionRange};
    const std::array<QString, 4> titles{cropText("transform.field.x", "X"), cropText("transform.field.y", "Y"),
                                        cropText("transform.field.w", "W"), cropText("transform.field.h", "H")};
    auto fields = std::make_shared<std::array<QLineEdit*, 4>>();
    for (std::size_t i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(OptionControls::number(values[i], 0));
        (*fields)[i] = field;
        form->addRow(titles[i] + QStringLiteral(" (px)"), field);
    }
    auto* set = new QPushButton(cropText("transform.crop.rect.set", "Set"));
    set->setDefault(true);
    form->addRow(set);
    QObject::connect(set, &QPushButton::clicked, popover, [session, fields, ranges] {
        std::array<double, 4> typed{};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto v = OptionControls::parse((*fields)[i]->text(), QString());
            typed[i] = v ? std::clamp(*v, ranges[i].lowerBound, ranges[i].upperBound) : std::nan("");
        }
        session->setRect(typed[0], typed[1], typed[2], typed[3]);
    });
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popover->show();
}

} // namespace

std::string_view rawValue(Group group) { return cropGroupRows[std::size_t(group)].raw; }

std::optional<Group> groupFromRawValue(std::string_view raw)
{
    for (const auto& row : cropGroupRows)
        if (row.raw == raw) return row.group;
    return std::nullopt;
}

std::int64_t priority(Group group) { return cropGroupRows[std::size_t(group)].priority; }

std::array<double, 4> rectFieldValues(const CropSession& session)
{
    const core::RectF r = session.box().rect.standardized();
    return {std::round(r.minX()), std::round(r.minY()), std::round(r.width), std::round(r.height)};
}

QWidget* groupView(Group group, CropTool& tool, core::ToolContext& context)
{
    const std::shared_ptr<CropSession> session = tool.sharedSession();
    const std::weak_ptr<CropTool*> handle = tool.handle();
    core::ToolContext* ctx = &context;
    auto withTool = [handle, ctx](auto action) {
        return [handle, ctx, action] {
            if (const auto self = handle.lock(); self && *self) action(**self, *ctx);
        };
    };
    auto* view = new CropGroupView(session);
    view->setObjectName(QString::fromLatin1(rawValue(group).data(), qsizetype(rawValue(group).size())));
    CropSession* s = session.get();
    switch (group) {
    case Group::aspect: {
        auto* menu = new QComboBox;
        menu->setFont(ui::OptionControls::smallFont());
        for (const CropPreset preset : allCropPresets)
            menu->addItem(QString::fromStdString(title(preset).resolved()), int(preset));
        const QString tip = cropText("transform.crop.aspect", "Aspect Ratio");
        menu->setToolTip(tip);
        ui::OptionControls::axLabel(menu, tip);
        QObject::connect(menu, &QComboBox::activated, menu,
                         [s, menu](int index) { s->select(CropPreset(menu->itemData(index).toInt())); });
        view->add(menu);
        view->follow([s, menu] { menu->setCurrentIndex(int(s->preset())); });
        break;
    }
    case Group::ratioWidth:
        cropNumberField(view, cropText("transform.crop.ratioW", "W"),
                        cropText("transform.crop.ratioW.a11y", "Aspect ratio width"), TransformLimits::ratioRange, QString(), 48,
                        [s] { return s->ratioWidth(); }, [s](double v) { s->setCustomRatio(v, s->ratioHeight()); });
        break;
    case Group::ratioSwap: {
        auto* button = OptionControls::symbolButton("arrow.left.arrow.right", cropText("transform.crop.swap", "Swap Width and Height"));
        QObject::connect(button, &QToolButton::clicked, button, [s] { s->swapRatio(); });
        view->add(button);
        break;
    }
    case Group::ratioHeight:
        cropNumberField(view, cropText("transform.crop.ratioH", "H"),
                        cropText("transform.crop.ratioH.a11y", "Aspect ratio height"), TransformLimits::ratioRange, QString(), 48,
                        [s] { return s->ratioHeight(); }, [s](double v) { s->setCustomRatio(s->ratioWidth(), v); });
        break;
    case Group::ratioClear: {
        auto* button = new QPushButton(cropText("transform.crop.clear", "Clear"));
        button->setFont(ui::OptionControls::smallFont());
        QObject::connect(button, &QPushButton::clicked, button,
                         withTool([](CropTool& t, core::ToolContext& c) { t.cancel(c); }));
        view->add(button);
        break;
    }
    case Group::straighten: {
        auto* button = OptionControls::symbolButton("level", cropText("transform.crop.straighten", "Straighten"));
        button->setToolTip(cropText("transform.crop.straighten.help", "Straighten: draw a line along the horizon"));
        button->setCheckable(true);
        QObject::connect(button, &QToolButton::toggled, button, [s](bool on) { s->setStraightening(on); });
        view->add(button);
        view->follow([s, button] { button->setChecked(s->isStraightening()); });
        break;
    }
    case Group::angle:
        cropNumberField(view, cropText("transform.field.angle", "Angle"),
                        cropText("transform.crop.angle.a11y", "Straighten angle"), TransformLimits::angleRange, QStringLiteral("°"), 58,
                        [s] { return s->angle(); }, [s](double v) { s->setAngle(v); });
        break;
    case Group::autoStraighten: {
        auto* button = OptionControls::symbolButton("sparkles", cropText("transform.crop.autoStraighten", "Auto-Straighten"));
        button->setToolTip(cropText("transform.crop.autoStraighten.help",
                                    "Auto-Straighten (detects the horizon on this computer)"));
        QObject::connect(button, &QToolButton::clicked, button,
                         withTool([](CropTool& t, core::ToolContext& c) { t.autoStraighten(c); }));
        view->add(button);
        view->follow([s, button] { button->setEnabled(!s->isAnalyzing()); });
        break;
    }
    case Group::rect: {
        auto* button = OptionControls::symbolButton("square.dashed", cropText("transform.crop.rect", "Crop Size and Position"));
        QObject::connect(button, &QToolButton::clicked, button,
                         [button, session] { cropShowRectPopover(button, session); });
        view->add(button);
        break;
    }
    case Group::overlay: {
        // A pull-down behind the grid symbol; the current guide is checked.
        const QString tip = cropText("transform.crop.overlay", "Overlay");
        auto* button = OptionControls::symbolButton("squareshape.split.3x3", tip);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        auto* menu = new QMenu(button);
        menu->setTitle(tip);
        menu->addSection(tip);
        auto* choices = new QActionGroup(menu);
        for (const CropOverlay overlay : allCropOverlays) {
            QAction* action = menu->addAction(QString::fromStdString(title(overlay).resolved()));
            action->setCheckable(true);
            action->setData(int(overlay));
            choices->addAction(action);
            QObject::connect(action, &QAction::triggered, button, [s, ctx, overlay] {
                s->setOverlay(overlay);
                ctx->settings().set(TransformSettings::cropOverlay, std::string(transform::rawValue(overlay)));
                ctx->setNeedsOverlayUpdate();
            });
        }
        button->setMenu(menu);
        view->add(button);
        view->follow([s, choices, button, tip] {
            for (QAction* action : choices->actions()) action->setChecked(action->data().toInt() == int(s->overlay()));
            button->setAccessibleDescription(QString::fromStdString(title(s->overlay()).resolved()));
            button->setAccessibleName(tip);
        });
        break;
    }
    case Group::deleteCropped: {
        auto* box = new QCheckBox(cropText("transform.crop.deleteCropped", "Delete Cropped Pixels"));
        box->setFont(ui::OptionControls::smallFont());
        QObject::connect(box, &QCheckBox::clicked, box, [s, ctx](bool on) {
            s->setDeleteCroppedPixels(on);
            ctx->settings().set(TransformSettings::deleteCroppedPixels, on);
        });
        view->add(box);
        view->follow([s, box] { box->setChecked(s->deleteCroppedPixels()); });
        break;
    }
    case Group::commit: {
        view->add(OptionControls::commitButtons(
            s->isApplying(), withTool([](CropTool& t, core::ToolContext& c) { t.cancel(c); }),
            withTool([](CropTool& t, core::ToolContext& c) { t.commit(c); })));
        break;
    }
    }
    return view;
}

std::vector<core::ToolOptionsGroup> groups(CropTool& tool, core::ToolContext& context)
{
    std::vector<core::ToolOptionsGroup> all;
    for (const auto& row : cropGroupRows) {
        CropTool* t = &tool;
        core::ToolContext* c = &context;
        const Group group = row.group;
        all.push_back({std::string(row.raw), row.priority,
                       core::ViewRequest("core.sheet", std::function<QWidget*()>([t, c, group] {
                                             return groupView(group, *t, *c);
                                         }))});
    }
    return all;
}

core::ViewRequest view(CropTool& tool, core::ToolContext& context)
{
    CropTool* t = &tool;
    core::ToolContext* c = &context;
    return core::ViewRequest("core.sheet", std::function<QWidget*()>([t, c] {
                                 auto* row = new QWidget;
                                 auto* layout = new QHBoxLayout(row);
                                 layout->setContentsMargins(0, 0, 0, 0);
                                 layout->setSpacing(12);
                                 for (const auto& entry : cropGroupRows) layout->addWidget(groupView(entry.group, *t, *c));
                                 return row;
                             }));
}

} // namespace tavrin::transform::CropOptionsBar
