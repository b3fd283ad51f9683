// The Hue/Saturation editor: what to edit (Master or one of six colour
// ranges), the sliders of that choice (or of Colorize while it is on), the
// range's hue bar with a warning when its borders are out of order, and the
// Colorize switch. Which range is edited is state of the editor alone.
#include "Features/Effects/Editors/HueSaturationEditor.h"

#include "Core/Support/Localized.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>

namespace tavrin::effects {

// ---------------------------------------------------------------- range bar

namespace {
double hueSatWrapped(double angle)
{
    const double wrapped = std::fmod(angle, 360.0);
    return wrapped < 0 ? wrapped + 360.0 : wrapped;
}
} // namespace

HueRangeBar::HueRangeBar(HueSaturationRange range, HueSaturationRangeKind kind, QWidget* parent)
    : QWidget(parent), range_(range), kind_(kind)
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setRange(range, kind);
}

void HueRangeBar::setRange(const HueSaturationRange& range, HueSaturationRangeKind kind)
{
    range_ = range;
    kind_ = kind;
    setAccessibleName(QString::fromStdString(title(kind).resolved()));
    setAccessibleDescription(accessibleValue(range));
    update();
}

double HueRangeBar::weight(const HueSaturationRange& range, double angle)
{
    const auto offsets = range.offsets();
    if (!offsets) return 0;
    const auto [a, b, c] = *offsets;
    const double d = hueSatWrapped(angle - hueSatWrapped(range.beginRamp));
    if (d < a) return d / a;
    if (d <= b) return 1;
    if (d < c) return (c - d) / (c - b);
    return 0;
}

double HueRangeBar::lowerOpacity(const HueSaturationRange& range, double angle)
{
    return 0.12 + 0.88 * weight(range, angle);
}

int HueRangeBar::columns(double width) { return std::max(1, int(width)); }

QString HueRangeBar::accessibleValue(const HueSaturationRange& range)
{
    const std::string text = EffectsStrings::s("effects.hueSat.rangeBarValue",
                                               "Range %1$.0f\u00B0 to %2$.0f\u00B0, falloff from %3$.0f\u00B0 to "
                                               "%4$.0f\u00B0");
    return QString::fromStdString(core::formatted(text, {std::to_string(range.beginRange), std::to_string(range.endRange),
                                                         std::to_string(range.beginRamp),
                                                         std::to_string(range.endRamp)}));
}

void HueRangeBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(shape);
    const int n = columns(width());
    const double half = height() / 2.0;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        QColor color = QColor::fromHsvF(float(std::min(t, 0.999999)), 1, 1);
        painter.fillRect(QRectF(i, 0, 1, half), color);
        color.setAlphaF(float(lowerOpacity(range_, 360.0 * t)));
        painter.fillRect(QRectF(i, half, 1, height() - half), color);
    }
    painter.setClipping(false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

// ---------------------------------------------------------------- editor

namespace {

const QString hueSatDegrees = QStringLiteral("\u00B0");

struct HueSatRow {
    const char* key;
    const char* english;
    double lower, upper;
    QString unit;
    double reset;
    std::int64_t stage;
};

EffectSlider* hueSatSlider(EditorPanel* panel, EffectGrid* grid, ui::DoubleBinding value, const HueSatRow& row,
                           const EditorEnvironment& environment)
{
    EffectSliderSpec spec;
    spec.title = EditorRows::text(row.key, row.english);
    spec.value = std::move(value);
    spec.range = spec.limit = {row.lower, row.upper};
    spec.unit = row.unit;
    spec.defaultValue = row.reset;
    spec.stage = row.stage;
    EffectSlider* slider = grid->addSlider(std::move(spec), environment);
    panel->addRefresh([slider] { slider->refresh(); });
    return slider;
}

} // namespace

QWidget* HueSaturationAdjustment::makeEditor(ParameterBinding<HueSaturationParameters> parameters,
                                             std::shared_ptr<core::EditorContext>)
{
    using P = HueSaturationParameters;
    using Border = HueSaturationRange::Border;
    return stagedEditor(
        "effects.hueSaturation", 150, 3, EditorEnvironment{},
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            // 0 is Master, 1 … 6 the ranges in their order; kept while Colorize is on.
            auto target = std::make_shared<int>(0);
            const auto effective = [binding, target] { return binding.get().colorize ? 0 : *target; };

            const std::vector<int> targets{0, 1, 2, 3, 4, 5, 6};
            const std::function<QString(int)> label = [](int value) {
                if (value == 0) return EditorRows::text("effects.hueSat.master", "Master");
                return QString::fromStdString(title(hueSaturationRangeKinds[std::size_t(value - 1)]).resolved());
            };
            EffectPicker* picker = makePicker<int>(
                EditorRows::text("effects.hueSat.edit", "Edit"), targets, label,
                [effective]() -> std::optional<int> { return effective(); },
                [target, panel](int chosen) {
                    *target = chosen;
                    panel->refresh();
                });
            picker->setParent(panel);
            panel->addRow(picker);

            auto* grid = new EffectGrid(panel);
            std::vector<std::pair<int, EffectSlider*>> rows; // set (−1 colorize, 0 master, 1 … 6) and row
            const auto field = [binding](double P::*member) { return fieldBinding(binding, member); };
            for (EffectSlider* s :
                 {hueSatSlider(panel, grid, field(&P::colorizeHue),
                               {"effects.param.hue", "Hue", 0, 360, hueSatDegrees, 0, 1}, environment),
                  hueSatSlider(panel, grid, field(&P::colorizeSaturation),
                               {"effects.param.saturation", "Saturation", 0, 100, {}, 25, 2}, environment),
                  hueSatSlider(panel, grid, field(&P::lightness),
                               {"effects.param.lightness", "Lightness", -100, 100, {}, 0, 3}, environment)})
                rows.emplace_back(-1, s);
            for (EffectSlider* s :
                 {hueSatSlider(panel, grid, field(&P::hue),
                               {"effects.param.hue", "Hue", -180, 180, hueSatDegrees, 0, 1}, environment),
                  hueSatSlider(panel, grid, field(&P::saturation),
                               {"effects.param.saturation", "Saturation", -100, 100, {}, 0, 2}, environment),
                  hueSatSlider(panel, grid, field(&P::lightness),
                               {"effects.param.lightness", "Lightness", -100, 100, {}, 0, 3}, environment)})
                rows.emplace_back(0, s);
            for (std::size_t k = 0; k < hueSaturationRangeKinds.size(); ++k) {
                const HueSaturationRangeKind kind = hueSaturationRangeKinds[k];
                const HueSaturationRange defaults(kind);
                const auto rangeField = [binding, kind](double HueSaturationRange::*member) -> ui::DoubleBinding {
                    return {[binding, kind, member] { return binding.get()[kind].*member; },
                            [binding, kind, member](double value) {
                                P record = binding.get();
                                record[kind].*member = value;
                                binding.set(std::move(record));
                            }};
                };
                // Every value reaching a border passes its neighbours' limits first.
                const auto border = [binding, kind](Border which) -> ui::DoubleBinding {
                    return {[binding, kind, which] { return binding.get()[kind][which]; },
                            [binding, kind, which](double value) {
                                P record = binding.get();
                                const double stored = record[kind].constrained(which, value);
                                if (stored == record[kind][which]) return;
                                record[kind][which] = stored;
                                binding.set(std::move(record));
                            }};
                };
                const int set = int(k) + 1;
                const HueSatRow rangeRows[] = {
                    {"effects.param.hue", "Hue", -180, 180, hueSatDegrees, 0, 1},
                    {"effects.param.saturation", "Saturation", -100, 100, {}, 0, 2},
                    {"effects.param.lightness", "Lightness", -100, 100, {}, 0, 3}};
                double HueSaturationRange::*const changes[] = {&HueSaturationRange::hue,
                                                               &HueSaturationRange::saturation,
                                                               &HueSaturationRange::lightness};
                for (std::size_t i = 0; i < 3; ++i)
                    rows.emplace_back(set, hueSatSlider(panel, grid, rangeField(changes[i]), rangeRows[i], environment));
                const struct {
                    const char* key;
                    const char* english;
                    Border which;
                } borders[] = {{"effects.hueSat.beginRamp", "Falloff Start", Border::beginRamp},
                               {"effects.hueSat.beginRange", "Range Start", Border::beginRange},
                               {"effects.hueSat.endRange", "Range End", Border::endRange},
                               {"effects.hueSat.endRamp", "Falloff End", Border::endRamp}};
                for (const auto& b : borders)
                    rows.emplace_back(set, hueSatSlider(panel, grid, border(b.which),
                                                        {b.key, b.english, 0, 360, hueSatDegrees, defaults[b.which], 3},
                                                        environment));
            }
            panel->addRow(grid);

            auto* bar = new HueRangeBar(HueSaturationRange(HueSaturationRangeKind::reds), HueSaturationRangeKind::reds,
                                        panel);
            panel->addRow(bar);
            auto* warning =
                new QLabel(QString::fromStdString(EditorRows::localizedByKey("effects.hueSat.rangeOrder")), panel);
            warning->setObjectName("rangeOrder");
            warning->setWordWrap(true);
            QFont caption = warning->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            warning->setFont(caption);
            warning->setStyleSheet(QStringLiteral("color: orange;"));
            panel->addRow(warning);
            panel->addRow(EditorRows::makeToggle(panel, binding, &P::colorize, "effects.param.colorize"));

            panel->addRefresh([=] {
                const P record = binding.get();
                const int shown = record.colorize ? -1 : effective();
                for (const auto& [set, row] : rows) row->setVisible(set == shown);
                picker->refresh();
                picker->setEnabled(!record.colorize);
                picker->setToolTip(QString::fromStdString(EditorRows::localizedByKey(
                    record.colorize ? "effects.hueSat.colorizeOnlyMaster" : "effects.hueSat.editHelp")));
                const bool onRange = shown > 0;
                bar->setVisible(onRange);
                if (onRange) {
                    const HueSaturationRangeKind kind = hueSaturationRangeKinds[std::size_t(shown - 1)];
                    bar->setRange(record[kind], kind);
                }
                warning->setVisible(onRange && !bar->range().offsets());
            });
            return panel;
        });
}

} // namespace tavrin::effects
