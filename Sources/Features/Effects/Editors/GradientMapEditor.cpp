// The Gradient Map editor: a bar of the gradient, a colour well per stop with
// add and remove, a position slider per stop and a midpoint slider for every
// stop but the last of the list, and Reverse. The wells and sliders are
// rebuilt whenever the stops themselves (not their values) change.
#include "Features/Effects/Editors/GradientMapEditor.h"

#include "Core/Extensibility/Contexts.h"
#include "Features/Effects/Editors/EffectControls.h"
#include "Features/Effects/Editors/Internal/EditorRows.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin::effects {

// ---------------------------------------------------------------- operations

std::optional<GradientMapParameters> GradientMapEditor::adding(const GradientMapParameters& parameters)
{
    if (parameters.stops.size() >= maximumStops) return std::nullopt;
    const std::vector<GradientMapStop> sorted = parameters.resolvedStops();
    const std::size_t m = sorted.size() / 2;
    const double x = (sorted[m - 1].position + sorted[m].position) / 2;
    const ColorCube::RGB rgb = GradientMapAdjustment::color(sorted, float(x));
    GradientMapParameters next = parameters;
    next.stops.push_back({core::Uuid::random(), x, core::RGBAColor{rgb[0], rgb[1], rgb[2], 1}, 0.5});
    return next;
}

std::optional<GradientMapParameters> GradientMapEditor::removing(const GradientMapParameters& parameters,
                                                                 std::size_t index)
{
    if (parameters.stops.size() <= minimumStops || index >= parameters.stops.size()) return std::nullopt;
    GradientMapParameters next = parameters;
    next.stops.erase(next.stops.begin() + std::ptrdiff_t(index));
    return next;
}

GradientMapStop GradientMapEditor::stop(const GradientMapParameters& parameters, std::size_t index)
{
    if (index < parameters.stops.size()) return parameters.stops[index];
    return {core::Uuid::random(), 0, core::RGBAColor::black, 0.5};
}

std::optional<GradientMapParameters> GradientMapEditor::replacing(const GradientMapParameters& parameters,
                                                                  std::size_t index, const GradientMapStop& stop)
{
    if (index >= parameters.stops.size()) return std::nullopt;
    GradientMapParameters next = parameters;
    next.stops[index] = stop;
    return next;
}

std::size_t GradientMapEditor::barColumns(double width)
{
    const double whole = std::isfinite(width) ? std::floor(std::max(width, 0.0)) : 0;
    return whole < 3 ? 2 : std::size_t(whole);
}

double GradientMapEditor::barPosition(std::size_t column, std::size_t columns, bool reversed)
{
    const double t = columns > 1 ? double(column) / double(columns - 1) : 0;
    return reversed ? 1 - t : t;
}

// ---------------------------------------------------------------- editor

namespace {

class GradientMapBar final : public QWidget {
public:
    GradientMapBar(core::ColorProfile profile, QWidget* parent) : QWidget(parent), profile_(std::move(profile))
    {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QString());
    }
    void show(const GradientMapParameters& parameters)
    {
        stops_ = parameters.resolvedStops();
        reversed_ = parameters.isReversed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const std::size_t k = GradientMapEditor::barColumns(w);
        for (std::size_t c = 0; c < k; ++c) {
            const float t = float(GradientMapEditor::barPosition(c, k, reversed_));
            const ColorCube::RGB rgb = GradientMapAdjustment::color(stops_, t);
            const QColor color = ui::DocumentColors::qColor(core::RGBAColor{rgb[0], rgb[1], rgb[2], 1}, profile_);
            painter.fillRect(QRectF(w * double(c) / double(k), 0, w / double(k) + 1, height()), color);
        }
    }

private:
    core::ColorProfile profile_;
    std::vector<GradientMapStop> stops_;
    bool reversed_ = false;
};

struct GradientMapRows {
    std::vector<core::Uuid> ids;
    QPointer<QWidget> wells;
    QPointer<EffectGrid> grid;
    std::vector<EffectColorWell*> colorWells;
    std::vector<EffectSlider*> sliders;
};

std::vector<core::Uuid> gradientMapIds(const GradientMapParameters& parameters)
{
    std::vector<core::Uuid> ids;
    for (const auto& s : parameters.stops) ids.push_back(s.id);
    return ids;
}

} // namespace

QWidget* GradientMapAdjustment::makeEditor(ParameterBinding<GradientMapParameters> parameters,
                                           std::shared_ptr<core::EditorContext> context)
{
    using P = GradientMapParameters;
    const EditorEnvironment documentEnvironment =
        EditorEnvironment{}.withDocumentColorProfile(context ? context->document() : nullptr);
    return stagedEditor(
        "effects.gradientMap", 160, 2, documentEnvironment,
        [source = std::move(parameters)](const EditorEnvironment& environment) -> QWidget* {
            EditorPanel* panel = EditorRows::makePanel(source);
            const auto binding = EditorRows::echoing(source, panel);
            auto* bar = new GradientMapBar(environment.profile, panel);
            panel->addRow(bar);

            auto* head = new QWidget(panel);
            auto* headRow = new QHBoxLayout(head);
            headRow->setContentsMargins(0, 0, 0, 0);
            headRow->setSpacing(8);
            auto* wellSlot = new QHBoxLayout;
            wellSlot->setContentsMargins(0, 0, 0, 0);
            headRow->addLayout(wellSlot);
            headRow->addSpacing(8);
            headRow->addStretch();
            const auto button = [head](const char* symbol, const char* fallback, const char* key,
                                       const char* english) {
                auto* b = new QToolButton(head);
                const QIcon icon = ui::SystemSymbols::icon(symbol);
                if (icon.isNull())
                    b->setText(QString::fromUtf8(fallback));
                else
                    b->setIcon(icon);
                b->setAutoRaise(true);
                const QString title = EditorRows::text(key, english);
                b->setToolTip(title);
                b->setAccessibleName(title);
                b->setObjectName(key);
                return b;
            };
            QToolButton* add = button("plus.circle", "+", "effects.gradientMap.addStop", "Add Stop");
            QToolButton* remove = button("minus.circle", "\u2212", "effects.gradientMap.removeStop", "Remove Stop");
            headRow->addWidget(add);
            headRow->addWidget(remove);
            panel->addRow(head);
            QObject::connect(add, &QToolButton::clicked, add, [binding] {
                if (auto next = GradientMapEditor::adding(binding.get())) binding.set(std::move(*next));
            });
            QObject::connect(remove, &QToolButton::clicked, remove, [binding] {
                const P record = binding.get();
                if (record.stops.empty()) return;
                if (auto next = GradientMapEditor::removing(record, record.stops.size() - 1))
                    binding.set(std::move(*next));
            });

            auto* gridSlot = new QWidget(panel);
            auto* gridLayout = new QVBoxLayout(gridSlot);
            gridLayout->setContentsMargins(0, 0, 0, 0);
            panel->addRow(gridSlot);
            panel->addRow(EditorRows::makeToggle(panel, binding, &P::isReversed, "effects.gradientMap.reverse"));

            auto rows = std::make_shared<GradientMapRows>();
            const QString percent = QStringLiteral("%");
            const auto rebuild = [=] {
                const P record = binding.get();
                rows->ids = gradientMapIds(record);
                if (rows->wells) rows->wells->deleteLater();
                if (rows->grid) rows->grid->deleteLater();
                rows->colorWells.clear();
                rows->sliders.clear();
                auto* wells = new QWidget(head);
                auto* wellsRow = new QHBoxLayout(wells);
                wellsRow->setContentsMargins(0, 0, 0, 0);
                wellsRow->setSpacing(8);
                auto* grid = new EffectGrid(gridSlot);
                for (std::size_t i = 0; i < record.stops.size(); ++i) {
                    ui::DocumentColors::ColorBinding color{
                        [binding, i] { return GradientMapEditor::stop(binding.get(), i).color; },
                        [binding, i](core::RGBAColor value) {
                            const P current = binding.get();
                            GradientMapStop changed = GradientMapEditor::stop(current, i);
                            changed.color = value;
                            if (auto next = GradientMapEditor::replacing(current, i, changed))
                                binding.set(std::move(*next));
                        }};
                    auto* well = new EffectColorWell(EditorRows::text("effects.param.color", "Color"),
                                                     std::move(color), environment.profile, wells);
                    for (QWidget* label : well->findChildren<QLabel*>()) label->hide();
                    wellsRow->addWidget(well);
                    rows->colorWells.push_back(well);

                    const auto stopValue = [binding, i](double GradientMapStop::*member, double lower,
                                                        double upper) -> ui::DoubleBinding {
                        return {[binding, i, member] { return GradientMapEditor::stop(binding.get(), i).*member * 100; },
                                [binding, i, member, lower, upper](double v) {
                                    const P current = binding.get();
                                    GradientMapStop changed = GradientMapEditor::stop(current, i);
                                    if (std::isnan(v)) return;
                                    changed.*member = std::clamp(v / 100, lower, upper);
                                    if (auto next = GradientMapEditor::replacing(current, i, changed))
                                        binding.set(std::move(*next));
                                }};
                    };
                    EffectSliderSpec position;
                    position.title = EditorRows::text("effects.gradientMap.position", "Stop Position");
                    position.value = stopValue(&GradientMapStop::position, 0, 1);
                    position.range = position.limit = {0, 100};
                    position.unit = percent;
                    position.defaultValue = i == 0 ? 0 : 100;
                    position.stage = 1;
                    rows->sliders.push_back(grid->addSlider(std::move(position), environment));
                    if (i + 1 < record.stops.size()) {
                        EffectSliderSpec midpoint;
                        midpoint.title = EditorRows::text("effects.param.midpoint", "Midpoint");
                        midpoint.value = stopValue(&GradientMapStop::midpoint, 0.05, 0.95);
                        midpoint.range = midpoint.limit = {5, 95};
                        midpoint.unit = percent;
                        midpoint.defaultValue = 50;
                        midpoint.stage = 1;
                        rows->sliders.push_back(grid->addSlider(std::move(midpoint), environment));
                    }
                }
                wellSlot->addWidget(wells);
                gridLayout->addWidget(grid);
                rows->wells = wells;
                rows->grid = grid;
            };
            panel->addRefresh([=] {
                const P record = binding.get();
                if (gradientMapIds(record) != rows->ids || !rows->grid) rebuild();
                for (EffectColorWell* well : rows->colorWells) well->refresh();
                for (EffectSlider* slider : rows->sliders) slider->refresh();
                bar->show(record);
                add->setEnabled(record.stops.size() < GradientMapEditor::maximumStops);
                remove->setEnabled(record.stops.size() > GradientMapEditor::minimumStops);
            });
            return panel;
        });
}

} // namespace tavrin::effects
