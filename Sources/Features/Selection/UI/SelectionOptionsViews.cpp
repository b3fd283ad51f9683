#include "Features/Selection/UI/SelectionOptionsViews.h"

#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/UI/OptionNumberField.h"
#include "Features/Selection/UI/SelectionOptionControls.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SymbolImage.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

namespace {

using GroupBuilder = std::function<QWidget*()>;

/// A row of views centred vertically with `spacing` points between them.
QWidget* selectionRow(int spacing)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return box;
}

void addToSelectionRow(QWidget* row, QWidget* view)
{
    static_cast<QHBoxLayout*>(row->layout())->addWidget(view, 0, Qt::AlignVCenter);
}

/// Brings every bound control under `root` up to date after each change of
/// the store, for as long as both exist.
void followSettings(QWidget* root, core::SettingsStore& store, std::function<void()> extra = {})
{
    QPointer<QWidget> guard(root);
    const std::uint64_t token = store.addObserver([guard, extra](std::int64_t) {
        if (!guard) return;
        if (extra) extra();
        QList<QWidget*> views = guard->findChildren<QWidget*>();
        views.prepend(guard.data());
        for (QWidget* child : views) {
            refreshOptionControl(child);
            if (auto* field = dynamic_cast<OptionNumberField*>(child)) field->follow();
        }
    });
    std::weak_ptr<const void> lifetime = store.lifetime();
    core::SettingsStore* s = &store;
    QObject::connect(root, &QObject::destroyed, [s, token, lifetime] {
        if (!lifetime.expired()) s->removeObserver(token);
    });
}

core::ToolOptionsGroup selectionGroup(std::string id, GroupBuilder build)
{
    const std::int64_t priority = SelectionOptionGroup::priority(id);
    return {std::move(id), priority, core::ViewRequest("core.sheet", std::move(build))};
}

template <class Record, class Field>
OptionBinding<Field> narrowed(OptionBinding<Record> whole, Field Record::*member)
{
    return {[whole, member] { return whole.get().*member; },
            [whole, member](const Field& value) {
                Record record = whole.get();
                record.*member = value;
                whole.set(record);
            }};
}

OptionBinding<double> numberBinding(OptionBinding<double> b) { return b; }

OptionNumberField* featherField(OptionBinding<double> feather)
{
    return new OptionNumberField({SelectionStrings::r("selection.option.feather", "Feather"), std::nullopt, 0, 1000, 1,
                                  QStringLiteral("px"), 52},
                                 numberBinding(std::move(feather)));
}

template <class Record>
core::ToolOptionsGroup modeGroup(core::SettingsStore& settings, OptionBinding<Record> (*bind)(core::SettingsStore&))
{
    core::SettingsStore* s = &settings;
    return selectionGroup("selection.mode", [s, bind]() -> QWidget* {
        auto* view = new SelectionModeSegments(narrowed(bind(*s), &Record::mode));
        followSettings(view, *s);
        return view;
    });
}

template <class Record>
core::ToolOptionsGroup edgeGroup(core::SettingsStore& settings, OptionBinding<Record> (*bind)(core::SettingsStore&))
{
    core::SettingsStore* s = &settings;
    return selectionGroup("selection.edge", [s, bind]() -> QWidget* {
        auto* view = featherField(narrowed(bind(*s), &Record::feather));
        followSettings(view, *s);
        return view;
    });
}

core::ToolOptionsGroup toggleGroup(std::string id, core::LocalizedString title, core::SettingsStore& settings,
                                   std::function<OptionBinding<bool>()> isOn)
{
    core::SettingsStore* s = &settings;
    return selectionGroup(std::move(id), [s, title, isOn]() -> QWidget* {
        auto* view = new OptionCheckbox(title, isOn());
        followSettings(view, *s);
        return view;
    });
}

/// Shows `content` after 15 ms per stage; a placeholder of 0 × 1 points before.
QWidget* deferredOptionContent(int stage, std::function<QWidget*()> content)
{
    auto* box = selectionRow(12);
    auto* placeholder = new QWidget;
    placeholder->setFixedSize(0, 1);
    addToSelectionRow(box, placeholder);
    QTimer::singleShot(15 * std::max(stage, 1), box, [box, placeholder, content] {
        delete placeholder;
        addToSelectionRow(box, content());
        box->adjustSize();
        if (box->parentWidget()) box->parentWidget()->adjustSize();
    });
    return box;
}

QWidget* marqueeStyleContent(core::SettingsStore& settings, MarqueeStyle style)
{
    auto* box = selectionRow(12);
    core::SettingsStore* s = &settings;
    if (style == MarqueeStyle::fixedRatio) {
        addToSelectionRow(box, deferredOptionContent(1, [s] {
            return new OptionNumberField(
                {SelectionStrings::r("selection.option.widthShort", "W"),
                 SelectionStrings::r("selection.option.ratioWidth", "Ratio Width"), 0.001, 1000, 3, std::nullopt, 52},
                narrowed(SelectionOptionBindings::marquee(*s), &MarqueeOptions::ratioWidth));
        }));
        addToSelectionRow(box, deferredOptionContent(2, [s] {
            return new OptionNumberField(
                {SelectionStrings::r("selection.option.heightShort", "H"),
                 SelectionStrings::r("selection.option.ratioHeight", "Ratio Height"), 0.001, 1000, 3, std::nullopt,
                 52},
                narrowed(SelectionOptionBindings::marquee(*s), &MarqueeOptions::ratioHeight));
        }));
    } else if (style == MarqueeStyle::fixedSize) {
        addToSelectionRow(box, deferredOptionContent(1, [s] {
            return new OptionNumberField(
                {SelectionStrings::r("selection.option.widthShort", "W"),
                 SelectionStrings::r("selection.option.fixedWidth", "Width in Pixels"), 1, 100000, 0,
                 QStringLiteral("px"), 64},
                SelectionOptionBindings::asDouble(
                    narrowed(SelectionOptionBindings::marquee(*s), &MarqueeOptions::fixedWidth)));
        }));
        addToSelectionRow(box, deferredOptionContent(2, [s] {
            return new OptionNumberField(
                {SelectionStrings::r("selection.option.heightShort", "H"),
                 SelectionStrings::r("selection.option.fixedHeight", "Height in Pixels"), 1, 100000, 0,
                 QStringLiteral("px"), 64},
                SelectionOptionBindings::asDouble(
                    narrowed(SelectionOptionBindings::marquee(*s), &MarqueeOptions::fixedHeight)));
        }));
    }
    return box;
}

QWidget* marqueeStyleGroup(core::SettingsStore& settings)
{
    core::SettingsStore* s = &settings;
    auto* box = selectionRow(12);
    const std::vector<MarqueeStyle> styles(allMarqueeStyles.begin(), allMarqueeStyles.end());
    auto* popUp = makeOptionPopUp<MarqueeStyle>(
        styles, [](MarqueeStyle v) { return title(v); }, SelectionStrings::r("selection.option.style", "Style"),
        narrowed(SelectionOptionBindings::marquee(settings), &MarqueeOptions::style));
    addToSelectionRow(box, labeledOptionPopUp(SelectionStrings::r("selection.option.style", "Style"), popUp));
    auto shown = std::make_shared<MarqueeStyle>(settings.get(SelectionSettings::marquee).sanitized().style);
    auto* content = marqueeStyleContent(settings, *shown);
    content->setObjectName(QStringLiteral("selection.style.content"));
    addToSelectionRow(box, content);
    QPointer<QWidget> guard(box);
    followSettings(box, settings, [guard, s, shown] {
        if (!guard) return;
        const MarqueeStyle style = s->get(SelectionSettings::marquee).sanitized().style;
        if (style == *shown) return;
        *shown = style;
        // A new style starts its fields again from their placeholders.
        if (auto* old = guard->findChild<QWidget*>(QStringLiteral("selection.style.content"))) delete old;
        auto* fresh = marqueeStyleContent(*s, style);
        fresh->setObjectName(QStringLiteral("selection.style.content"));
        addToSelectionRow(guard, fresh);
        guard->adjustSize();
    });
    return box;
}

QWidget* selectionActionsGroup(core::ToolContext& context, std::function<void()> reset)
{
    auto* box = selectionRow(12);
    if (context.registry().isRegistered(std::string(core::WellKnownID::Command::selectSubject))) {
        auto* subject = new QToolButton;
        subject->setObjectName(QStringLiteral("selection.selectSubject"));
        subject->setText(SelectionOptionTitles::string(SelectionStrings::r("selection.selectSubject", "Select Subject")));
        subject->setIcon(ui::symbolImage("sparkles", 14));
        subject->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        subject->setFont(ui::OptionControls::smallFont());
        subject->setToolTip(SelectionOptionTitles::string(
            SelectionStrings::r("selection.selectSubject.help", "Selects the most prominent subject in the image.")));
        core::ToolContext* ctx = &context;
        QObject::connect(subject, &QToolButton::clicked, [ctx] { core::startOnMain(SelectSubject::perform(ctx)); });
        addToSelectionRow(box, subject);
    }
    auto* resetButton = new QToolButton;
    resetButton->setObjectName(QStringLiteral("selection.resetOptions"));
    resetButton->setAutoRaise(true);
    resetButton->setIcon(ui::symbolImage("arrow.counterclockwise", 14));
    const QString help = SelectionOptionTitles::string(SelectionStrings::r("selection.option.reset", "Reset Tool Options"));
    resetButton->setToolTip(help);
    resetButton->setAccessibleName(help);
    QObject::connect(resetButton, &QToolButton::clicked, [reset] { reset(); });
    addToSelectionRow(box, resetButton);
    return box;
}

core::ToolOptionsGroup actionsGroup(core::ToolContext& context, std::function<void()> reset)
{
    core::ToolContext* ctx = &context;
    return selectionGroup("selection.actions", [ctx, reset] { return selectionActionsGroup(*ctx, reset); });
}

core::ToolOptionsGroup antiAliasGroup(core::SettingsStore& settings, std::function<OptionBinding<bool>()> isOn)
{
    return toggleGroup("selection.antiAlias", SelectionStrings::r("selection.option.antiAlias", "Anti-alias"), settings,
                       std::move(isOn));
}

} // namespace

// ------------------------------------------------------------ bindings

OptionBinding<MarqueeOptions> SelectionOptionBindings::marquee(core::SettingsStore& settings)
{
    core::SettingsStore* s = &settings;
    return {[s] { return s->get(SelectionSettings::marquee); },
            [s](const MarqueeOptions& v) { s->set(SelectionSettings::marquee, v.sanitized()); }};
}

OptionBinding<LassoOptions> SelectionOptionBindings::lasso(core::SettingsStore& settings)
{
    core::SettingsStore* s = &settings;
    return {[s] { return s->get(SelectionSettings::lasso); },
            [s](const LassoOptions& v) {
                LassoOptions record = v;
                record.feather = std::clamp(record.feather, 0.0, 1000.0);
                s->set(SelectionSettings::lasso, record);
            }};
}

OptionBinding<WandOptions> SelectionOptionBindings::wand(core::SettingsStore& settings)
{
    core::SettingsStore* s = &settings;
    return {[s] { return s->get(SelectionSettings::wand); },
            [s](const WandOptions& v) {
                WandOptions record = v;
                record.tolerance = std::clamp<std::int64_t>(record.tolerance, 0, 255);
                s->set(SelectionSettings::wand, record);
            }};
}

OptionBinding<double> SelectionOptionBindings::asDouble(OptionBinding<std::int64_t> binding)
{
    return {[binding] { return double(binding.get()); },
            [binding](const double& v) {
                if (!std::isfinite(v)) return;
                const double clamped = std::clamp(std::round(v), -9.0e15, 9.0e15);
                binding.set(std::int64_t(clamped));
            }};
}

// ------------------------------------------------------------ groups

std::int64_t SelectionOptionGroup::priority(std::string_view id)
{
    if (id == "selection.mode") return 50;
    if (id == "selection.edge" || id == "selection.tolerance") return 40;
    if (id == "selection.style" || id == "selection.sampleSize") return 30;
    if (id == "selection.antiAlias" || id == "selection.contiguous" || id == "selection.sampleAllLayers") return 20;
    return 10;
}

QWidget* SelectionOptionGroup::row(const std::vector<core::ToolOptionsGroup>& groups, core::ToolContext&)
{
    auto* box = selectionRow(12);
    for (const core::ToolOptionsGroup& group : groups) {
        const auto* build = std::any_cast<std::function<QWidget*()>>(&group.view.state);
        if (!build || !*build) continue;
        QWidget* view = (*build)();
        if (!view) continue;
        view->setObjectName(QString::fromStdString(group.id));
        addToSelectionRow(box, view);
    }
    static_cast<QHBoxLayout*>(box->layout())->addStretch(1);
    return box;
}

core::ViewRequest selectionOptionsView(std::vector<core::ToolOptionsGroup> groups, core::ToolContext& context)
{
    core::ToolContext* ctx = &context;
    return core::ViewRequest("core.sheet", std::function<QWidget*()>([groups = std::move(groups), ctx] {
                                 return SelectionOptionGroup::row(groups, *ctx);
                             }));
}

std::vector<core::ToolOptionsGroup> MarqueeOptionGroups::groups(core::SettingsStore& settings, bool showsAntiAlias,
                                                                core::ToolContext& context)
{
    std::vector<core::LocalizedString> checkboxes;
    if (showsAntiAlias) checkboxes.push_back(SelectionStrings::r("selection.option.antiAlias", "Anti-alias"));
    SelectionOptionWarmup::prepare({{title(MarqueeStyle::normal), title(MarqueeStyle::fixedRatio),
                                     title(MarqueeStyle::fixedSize)}},
                                   checkboxes);
    core::SettingsStore* s = &settings;
    std::vector<core::ToolOptionsGroup> result;
    result.push_back(modeGroup<MarqueeOptions>(settings, &SelectionOptionBindings::marquee));
    result.push_back(edgeGroup<MarqueeOptions>(settings, &SelectionOptionBindings::marquee));
    if (showsAntiAlias)
        result.push_back(antiAliasGroup(settings, [s] {
            return narrowed(SelectionOptionBindings::marquee(*s), &MarqueeOptions::antiAlias);
        }));
    result.push_back(selectionGroup("selection.style", [s] { return marqueeStyleGroup(*s); }));
    result.push_back(actionsGroup(context, [s] { s->reset(SelectionSettings::marquee); }));
    return result;
}

std::vector<core::ToolOptionsGroup> LassoOptionGroups::groups(core::SettingsStore& settings, core::ToolContext& context)
{
    SelectionOptionWarmup::prepare({}, {SelectionStrings::r("selection.option.antiAlias", "Anti-alias")});
    core::SettingsStore* s = &settings;
    std::vector<core::ToolOptionsGroup> result;
    result.push_back(modeGroup<LassoOptions>(settings, &SelectionOptionBindings::lasso));
    result.push_back(edgeGroup<LassoOptions>(settings, &SelectionOptionBindings::lasso));
    result.push_back(antiAliasGroup(
        settings, [s] { return narrowed(SelectionOptionBindings::lasso(*s), &LassoOptions::antiAlias); }));
    result.push_back(actionsGroup(context, [s] { s->reset(SelectionSettings::lasso); }));
    return result;
}

std::vector<core::ToolOptionsGroup> WandOptionGroups::groups(core::SettingsStore& settings, core::ToolContext& context)
{
    const core::LocalizedString contiguous = SelectionStrings::r("selection.option.contiguous", "Contiguous");
    const core::LocalizedString allLayers =
        SelectionStrings::r("selection.option.sampleAllLayers", "Sample All Layers");
    SelectionOptionWarmup::prepare({{title(WandSampleSize::point), title(WandSampleSize::threeByThree),
                                     title(WandSampleSize::fiveByFive)}},
                                   {SelectionStrings::r("selection.option.antiAlias", "Anti-alias"), contiguous, allLayers});
    core::SettingsStore* s = &settings;
    std::vector<core::ToolOptionsGroup> result;
    result.push_back(modeGroup<WandOptions>(settings, &SelectionOptionBindings::wand));
    result.push_back(selectionGroup("selection.sampleSize", [s]() -> QWidget* {
        const std::vector<WandSampleSize> sizes(allWandSampleSizes.begin(), allWandSampleSizes.end());
        const core::LocalizedString label = SelectionStrings::r("selection.option.sampleSize", "Sample Size");
        auto* popUp = makeOptionPopUp<WandSampleSize>(sizes, [](WandSampleSize v) { return title(v); }, label,
                                                      narrowed(SelectionOptionBindings::wand(*s), &WandOptions::sampleSize));
        auto* view = labeledOptionPopUp(label, popUp);
        followSettings(view, *s);
        return view;
    }));
    result.push_back(selectionGroup("selection.tolerance", [s]() -> QWidget* {
        auto* view = new OptionNumberField(
            {SelectionStrings::r("selection.option.tolerance", "Tolerance"), std::nullopt, 0, 255, 0, std::nullopt, 44},
            SelectionOptionBindings::asDouble(narrowed(SelectionOptionBindings::wand(*s), &WandOptions::tolerance)));
        followSettings(view, *s);
        return view;
    }));
    result.push_back(antiAliasGroup(
        settings, [s] { return narrowed(SelectionOptionBindings::wand(*s), &WandOptions::antiAlias); }));
    result.push_back(toggleGroup("selection.contiguous", contiguous, settings, [s] {
        return narrowed(SelectionOptionBindings::wand(*s), &WandOptions::contiguous);
    }));
    result.push_back(toggleGroup("selection.sampleAllLayers", allLayers, settings, [s] {
        return narrowed(SelectionOptionBindings::wand(*s), &WandOptions::sampleAllLayers);
    }));
    result.push_back(actionsGroup(context, [s] { s->reset(SelectionSettings::wand); }));
    return result;
}

core::Task<void> SelectSubject::perform(core::ToolContext* context)
{
    try {
        co_await context->perform(std::string(core::WellKnownID::Command::selectSubject));
    } catch (const core::CancellationError&) {
    } catch (const std::exception& e) {
        if (!context->isTornDown()) context->report(e);
    }
}

} // namespace tavrin::selection
