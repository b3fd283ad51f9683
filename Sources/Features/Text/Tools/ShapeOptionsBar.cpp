#include "Features/Text/Tools/ShapeOptionsBar.h"

#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/PacedGroup.h"

#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tavrin::text {

using ColorSource = ShapeToolOptions::ColorSource;

core::ViewRequest widgetRequest(std::function<QWidget*()> make)
{
    // The program builds every request of this identifier by calling its function.
    return core::ViewRequest("core.sheet", std::move(make));
}

namespace {

QString shapeBarText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

} // namespace

// ------------------------------------------------------------ pop-up

ColorSourcePopUpButton::ColorSourcePopUpButton(ColorSourceBinding selection, bool includeNone,
                                               QString accessibilityTitle, QWidget* parent)
    : QComboBox(parent), selection_(std::move(selection)), accessibilityTitle_(std::move(accessibilityTitle))
{
    std::vector<ColorSource> sources{ColorSource::foreground, ColorSource::background};
    if (includeNone) sources.push_back(ColorSource::none);
    for (ColorSource s : sources) addItem(title(s), QString::fromLatin1(rawValue(s).data()));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, &ColorSourcePopUpButton::selected);
    refresh();
}

QString ColorSourcePopUpButton::title(ColorSource source)
{
    switch (source) {
    case ColorSource::foreground: return shapeBarText("text.shape.source.foreground", "Foreground Color");
    case ColorSource::background: return shapeBarText("text.shape.source.background", "Background Color");
    case ColorSource::none: break;
    }
    return shapeBarText("text.shape.source.none", "None");
}

void ColorSourcePopUpButton::refresh()
{
    // Writes go to the binding as it is now.
    onSelect = [binding = selection_](ColorSource source) { binding.set(source); };
    const int index = findData(QString::fromLatin1(rawValue(selection_.get()).data()));
    if (index >= 0 && index != currentIndex()) setCurrentIndex(index);
    setAccessibleName(accessibilityTitle_);
}

void ColorSourcePopUpButton::selected(int index)
{
    if (index < 0 || index >= count()) return;
    const QVariant data = itemData(index);
    if (!data.isValid()) return;
    const auto source = colorSource(data.toString().toStdString());
    if (!source) return;
    if (onSelect) onSelect(*source);
}

ColorSourcePopUp::ColorSourcePopUp(const QString& title, ColorSourceBinding selection, bool includeNone,
                                   QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(title, this);
    // The pop-up carries the title for assistive technology.
    label->setAccessibleName(QString());
    row->addWidget(label, 0, Qt::AlignVCenter);
    button_ = new ColorSourcePopUpButton(std::move(selection), includeNone, title, this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
}

// ------------------------------------------------------------ group views

ShapeOptionsGroupView::ShapeOptionsGroupView(Kind kind, std::shared_ptr<ShapeToolOptions> options, QWidget* parent)
    : QWidget(parent), kind_(kind), options_(std::move(options))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    paced_ = new PacedGroup([this] { return build(); }, this);
    row->addWidget(paced_);
    // Every view bound to the options follows their changes, whoever made them.
    const auto follow = [this] { this->follow(); };
    ShapeToolOptions& o = *options_;
    subscriptions_.push_back(o.fill.observe(follow));
    subscriptions_.push_back(o.stroke.observe(follow));
    subscriptions_.push_back(o.strokeWidth.observe(follow));
    subscriptions_.push_back(o.cornerRadius.observe(follow));
    subscriptions_.push_back(o.lineWidth.observe(follow));
    subscriptions_.push_back(o.lineColor.observe(follow));
    subscriptions_.push_back(o.antiAlias.observe(follow));
}

ShapeOptionsGroupView::~ShapeOptionsGroupView() = default;

std::vector<QWidget*> ShapeOptionsGroupView::build()
{
    std::shared_ptr<ShapeToolOptions> o = options_;
    const auto sourceBinding = [o](core::Observable<ColorSource> ShapeToolOptions::*property) {
        return ColorSourceBinding{[o, property] { return ((*o).*property).peek(); },
                                  [o, property](ColorSource s) { ((*o).*property).set(s); }};
    };
    const auto numberField = [&](std::string_view key, std::string_view english,
                                 core::Observable<double> ShapeToolOptions::*property, ui::DoubleRange range) {
        ui::DoubleBinding binding{[o, property] { return ((*o).*property).peek(); },
                                  [o, property](double v) { ((*o).*property).set(v); }};
        return new ui::NumberField(shapeBarText(key, english), std::move(binding), range, 1, 1, 0,
                                   QStringLiteral("px"), 52, true, true, std::nullopt, true);
    };
    std::vector<QWidget*> views;
    switch (kind_) {
    case Kind::fill:
        popUp_ = new ColorSourcePopUp(shapeBarText("text.shape.fill", "Fill"), sourceBinding(&ShapeToolOptions::fill),
                                      true);
        views.push_back(popUp_);
        break;
    case Kind::stroke:
        popUp_ = new ColorSourcePopUp(shapeBarText("text.shape.stroke", "Stroke"),
                                      sourceBinding(&ShapeToolOptions::stroke), true);
        field_ = numberField("text.shape.strokeWidth", "Stroke Width", &ShapeToolOptions::strokeWidth,
                             {ShapeToolOptions::minWidth, ShapeToolOptions::maxWidth});
        views = {popUp_, field_};
        break;
    case Kind::corner:
        field_ = numberField("text.shape.cornerRadius", "Corner Radius", &ShapeToolOptions::cornerRadius,
                             {0, ShapeToolOptions::maxCornerRadius});
        views.push_back(field_);
        break;
    case Kind::lineColor:
        popUp_ = new ColorSourcePopUp(shapeBarText("text.shape.lineColor", "Color"),
                                      sourceBinding(&ShapeToolOptions::lineColor), false);
        views.push_back(popUp_);
        break;
    case Kind::lineWeight:
        field_ = numberField("text.shape.lineWeight", "Weight", &ShapeToolOptions::lineWidth,
                             {ShapeToolOptions::minWidth, ShapeToolOptions::maxWidth});
        views.push_back(field_);
        break;
    case Kind::misc: {
        antiAlias_ = new QCheckBox(shapeBarText("text.options.antiAlias", "Anti-alias"));
        connect(antiAlias_, &QCheckBox::toggled, antiAlias_, [o](bool on) { o->antiAlias.set(on); });
        reset_ = new QToolButton;
        reset_->setAutoRaise(true);
        reset_->setIcon(ui::SystemSymbols::icon("arrow.counterclockwise"));
        reset_->setAccessibleName(shapeBarText("text.options.reset", "Reset Tool"));
        reset_->setToolTip(shapeBarText("text.options.reset.help", "Reset the tool options to their defaults"));
        connect(reset_, &QToolButton::clicked, reset_, [o] { o->resetToDefaults(); });
        views = {antiAlias_, reset_};
        break;
    }
    }
    follow();
    return views;
}

void ShapeOptionsGroupView::follow()
{
    if (popUp_) popUp_->button()->refresh();
    if (field_) {
        field_->valueChanged();
        // The stroke width means something only while the stroke has a colour.
        if (kind_ == Kind::stroke) field_->setVisible(options_->stroke.peek() != ColorSource::none);
    }
    if (antiAlias_ && antiAlias_->isChecked() != options_->antiAlias.peek())
        antiAlias_->setChecked(options_->antiAlias.peek());
}

// ------------------------------------------------------------ the bar

namespace ShapeOptionsBar {

std::vector<ShapeOptionsGroupView::Kind> groupKinds(ShapeLayerModel::Kind kind)
{
    using G = ShapeOptionsGroupView::Kind;
    switch (kind) {
    case ShapeLayerModel::Kind::rectangle: return {G::fill, G::stroke, G::corner, G::misc};
    case ShapeLayerModel::Kind::ellipse: return {G::fill, G::stroke, G::misc};
    case ShapeLayerModel::Kind::line: break;
    }
    return {G::lineColor, G::lineWeight, G::misc};
}

std::vector<core::ToolOptionsGroup> groups(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options)
{
    using G = ShapeOptionsGroupView::Kind;
    std::vector<core::ToolOptionsGroup> result;
    for (G g : groupKinds(kind)) {
        std::string id;
        std::int64_t priority = 0;
        switch (g) {
        case G::fill: id = "text.shape.fill", priority = 30; break;
        case G::stroke: id = "text.shape.stroke", priority = 20; break;
        case G::corner: id = "text.shape.corner", priority = 10; break;
        case G::lineColor: id = "text.shape.lineColor", priority = 30; break;
        case G::lineWeight: id = "text.shape.lineWeight", priority = 20; break;
        case G::misc: id = "text.shape.misc", priority = 0; break;
        }
        result.push_back({id, priority, widgetRequest([g, options] { return new ShapeOptionsGroupView(g, options); })});
    }
    return result;
}

QWidget* make(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (ShapeOptionsGroupView::Kind g : groupKinds(kind))
        row->addWidget(new ShapeOptionsGroupView(g, options, bar), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return bar;
}

core::ViewRequest request(ShapeLayerModel::Kind kind, std::shared_ptr<ShapeToolOptions> options)
{
    return widgetRequest([kind, options] { return make(kind, options); });
}

} // namespace ShapeOptionsBar

} // namespace tavrin::text
