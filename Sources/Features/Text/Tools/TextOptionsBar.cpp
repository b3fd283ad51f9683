#include "Features/Text/Tools/TextOptionsBar.h"

#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/PacedGroup.h"
#include "Features/Text/Tools/ShapeOptionsBar.h"
#include "Features/Text/Tools/TextOptionFields.h"
#include "Features/Text/Tools/TextTool.h"
#include "Features/Text/UI/FontPickers.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace tavrin::text {

namespace {

QString textBarText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

/// The colour profile of the bar's document; sRGB without one.
core::ColorProfile textBarProfile(const std::shared_ptr<ToolContextRef>& context)
{
    if (core::ToolContext* c = context ? context->get() : nullptr) return c->document().state().canvas.profile;
    return core::ColorProfile::sRGB();
}

/// A swatch of the text colour.
QIcon textBarSwatch(const QColor& color)
{
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0, 0, 0, 120));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    return QIcon(pixmap);
}

} // namespace

TextOptionsGroupView::TextOptionsGroupView(Kind kind, std::shared_ptr<TextToolLink> tool,
                                           std::shared_ptr<TextToolOptions> options,
                                           std::shared_ptr<ToolContextRef> context, QWidget* parent)
    : QWidget(parent), kind_(kind), tool_(std::move(tool)), options_(std::move(options)),
      context_(std::move(context))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (kind_ == Kind::session) {
        for (QWidget* w : build()) row->addWidget(w, 0, Qt::AlignVCenter);
    } else {
        paced_ = new PacedGroup([this] { return build(); }, this);
        row->addWidget(paced_);
    }
    const auto follow = [this] { this->follow(); };
    TextToolOptions& o = *options_;
    subscriptions_.push_back(o.font.observe(follow));
    subscriptions_.push_back(o.sizePt.observe(follow));
    subscriptions_.push_back(o.antiAlias.observe(follow));
    subscriptions_.push_back(o.alignment.observe(follow));
    subscriptions_.push_back(o.color.observe(follow));
    subscriptions_.push_back(o.leadingPt.observe(follow));
    subscriptions_.push_back(o.tracking.observe(follow));
    subscriptions_.push_back(o.isEditing.observe(follow));
    subscriptions_.push_back(o.fontWarning.observe(follow));
    if (kind_ == Kind::color)
        if (core::ToolContext* c = context_ ? context_->get() : nullptr)
            subscriptions_.push_back(c->colors().foregroundProperty().observe([this] { foregroundChanged(); }));
}

TextOptionsGroupView::~TextOptionsGroupView() = default;

void TextOptionsGroupView::pickFamily(TextToolOptions& options, const std::string& family)
{
    const std::optional<FontCatalog::Face> face = FontCatalog::defaultFace(family);
    if (!face) return;
    options.setFont({face->postScriptName, family, face->style});
}

void TextOptionsGroupView::returnFocus() const
{
    if (tool_ && tool_->tool && tool_->tool->session()) tool_->tool->session()->editor().focus();
}

void TextOptionsGroupView::foregroundChanged()
{
    // The text colour follows the foreground colour, silently, while no text is edited.
    core::ToolContext* c = context_ ? context_->get() : nullptr;
    if (!c || options_->isEditing.peek()) return;
    ++options_->suppress;
    options_->setColor(c->colors().foreground());
    --options_->suppress;
}

std::vector<QWidget*> TextOptionsGroupView::build()
{
    const std::shared_ptr<TextToolOptions> o = options_;
    const auto focusBack = [this] { returnFocus(); };
    const OptionalDoubleBinding leadingBinding{[o] { return o->leadingPt.peek(); },
                                               [o](std::optional<double> v) { o->setLeadingPt(v); }};
    std::vector<QWidget*> views;
    switch (kind_) {
    case Kind::family:
        family_ = new FontFamilyButton(
            o->font.peek().family, [o](const std::string& family) { pickFamily(*o, family); }, focusBack);
        views.push_back(family_);
        break;
    case Kind::face:
        face_ = new FontFacePicker(o->font.peek().family, o->font.peek().postScriptName,
                                   [this, o](const FontCatalog::Face& face) {
                                       o->setFont({face.postScriptName, o->font.peek().family, face.style});
                                       returnFocus();
                                   });
        views.push_back(face_);
        break;
    case Kind::size:
        size_ = new PointField(textBarText("text.options.size", "Size"),
                               ui::DoubleBinding{[o] { return o->sizePt.peek(); }, [o](double v) { o->setSizePt(v); }},
                               {TextLayerModel::minSize, TextLayerModel::maxSize}, PointField::sizePresets(), true,
                               focusBack);
        views.push_back(size_);
        break;
    case Kind::alignment:
        alignment_ = new AlignmentPicker(AlignmentBinding{[o] { return o->alignment.peek(); },
                                                          [this, o](TextLayerModel::Alignment a) {
                                                              o->setAlignment(a);
                                                              returnFocus();
                                                          }});
        views.push_back(alignment_);
        break;
    case Kind::color: {
        well_ = new QToolButton;
        well_->setAutoRaise(true);
        well_->setAccessibleName(textBarText("text.options.color.a11y", "Text Color"));
        well_->setToolTip(textBarText("text.options.color.help", "Text color"));
        const std::shared_ptr<ToolContextRef> context = context_;
        connect(well_, &QToolButton::clicked, well_, [this, o, context] {
            const core::ColorProfile profile = textBarProfile(context);
            auto* dialog = new QColorDialog(ui::DocumentColors::qColor(o->color.peek(), profile), well_);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            connect(dialog, &QColorDialog::colorSelected, well_, [this, o, profile](const QColor& picked) {
                if (const auto c = ui::DocumentColors::documentColor(picked, profile)) o->setColor(*c);
                returnFocus();
            });
            dialog->open();
        });
        views.push_back(well_);
        break;
    }
    case Kind::antiAlias:
        antiAlias_ = new QCheckBox(textBarText("text.options.antiAlias", "Anti-alias"));
        antiAlias_->setToolTip(textBarText("text.options.antiAlias.help", "Smooth the edges of the characters"));
        connect(antiAlias_, &QCheckBox::clicked, antiAlias_, [this, o](bool on) {
            o->setAntiAlias(on);
            returnFocus();
        });
        views.push_back(antiAlias_);
        break;
    case Kind::leading:
        leading_ = new LeadingField(leadingBinding, o->sizePt.peek() * 1.2, true, false, focusBack);
        views.push_back(leading_);
        break;
    case Kind::leadingAuto:
        leadingAuto_ = new LeadingAutoToggle(leadingBinding, o->sizePt.peek() * 1.2);
        views.push_back(leadingAuto_);
        break;
    case Kind::tracking:
        tracking_ = new TrackingField(
            ui::DoubleBinding{[o] { return o->tracking.peek(); }, [o](double v) { o->setTracking(v); }}, true,
            focusBack);
        views.push_back(tracking_);
        break;
    case Kind::session: {
        warning_ = new QLabel;
        warning_->setPixmap(ui::SystemSymbols::icon("exclamationmark.triangle.fill").pixmap(16, 16));
        warning_->setAccessibleName(textBarText("text.options.fontMissing", "Font missing"));
        reset_ = new QToolButton;
        reset_->setAutoRaise(true);
        reset_->setIcon(ui::SystemSymbols::icon("arrow.counterclockwise"));
        reset_->setAccessibleName(textBarText("text.options.reset", "Reset Tool"));
        reset_->setToolTip(textBarText("text.options.reset.help", "Reset the tool options to their defaults"));
        connect(reset_, &QToolButton::clicked, reset_, [o] { o->resetToDefaults(); });
        const std::shared_ptr<TextToolLink> tool = tool_;
        const std::shared_ptr<ToolContextRef> context = context_;
        discard_ = new QToolButton;
        discard_->setIcon(ui::SystemSymbols::icon("xmark"));
        discard_->setToolTip(textBarText("text.options.cancel.help", "Discard (Esc)"));
        discard_->setAccessibleName(textBarText("text.options.cancel", "Discard Text"));
        discard_->setObjectName("text.session.discard");
        connect(discard_, &QToolButton::clicked, discard_, [tool, context] {
            core::ToolContext* c = context ? context->get() : nullptr;
            if (tool->tool && c) tool->tool->cancel(*c);
        });
        confirm_ = new QToolButton;
        confirm_->setIcon(ui::SystemSymbols::icon("checkmark"));
        confirm_->setToolTip(textBarText("text.options.commit.help", "Confirm (Ctrl+Return)"));
        confirm_->setAccessibleName(textBarText("text.options.commit", "Confirm Text"));
        confirm_->setObjectName("text.session.confirm");
        connect(confirm_, &QToolButton::clicked, confirm_, [tool, context] {
            core::ToolContext* c = context ? context->get() : nullptr;
            if (tool->tool && c) tool->tool->commitSession(*c);
        });
        views = {warning_, reset_, discard_, confirm_};
        break;
    }
    }
    follow();
    return views;
}

void TextOptionsGroupView::follow()
{
    const TextToolOptions& o = *options_;
    if (family_) family_->setFamily(o.font.peek().family);
    if (face_) face_->setFace(o.font.peek().family, o.font.peek().postScriptName);
    if (size_) size_->refresh();
    if (alignment_) alignment_->segments()->refresh();
    if (well_) {
        const core::ColorProfile profile = textBarProfile(context_);
        well_->setIcon(textBarSwatch(ui::DocumentColors::qColor(o.color.peek(), profile)));
        well_->setAccessibleDescription(QString::fromStdString(o.color.peek().hexString()));
    }
    if (antiAlias_) antiAlias_->setChecked(o.antiAlias.peek());
    if (leading_) {
        leading_->setAutoValue(o.sizePt.peek() * 1.2);
        leading_->refresh();
    }
    if (leadingAuto_) {
        leadingAuto_->setAutoValue(o.sizePt.peek() * 1.2);
        leadingAuto_->refresh();
    }
    if (tracking_) tracking_->refresh();
    if (warning_) {
        const std::optional<std::string>& text = o.fontWarning.peek();
        warning_->setVisible(text.has_value());
        warning_->setToolTip(text ? QString::fromStdString(*text) : QString());
        warning_->setAccessibleDescription(text ? QString::fromStdString(*text) : QString());
    }
    // Discard and confirm exist only while a text is edited.
    if (discard_) discard_->setVisible(o.isEditing.peek());
    if (confirm_) confirm_->setVisible(o.isEditing.peek());
}

namespace TextOptionsBar {

namespace {

using GroupKind = TextOptionsGroupView::Kind;

struct TextBarGroup {
    GroupKind kind;
    const char* id;
    std::int64_t priority;
};

constexpr TextBarGroup textBarGroups[] = {
    {GroupKind::family, "text.font", 20},          {GroupKind::face, "text.face", 19},
    {GroupKind::size, "text.size", 15},            {GroupKind::alignment, "text.alignment", 10},
    {GroupKind::color, "text.color", 12},          {GroupKind::antiAlias, "text.antiAlias", 2},
    {GroupKind::leading, "text.leading", 1},       {GroupKind::leadingAuto, "text.leadingAuto", 1},
    {GroupKind::tracking, "text.tracking", 0},     {GroupKind::session, "text.session", 30},
};

} // namespace

std::vector<core::ToolOptionsGroup> groups(std::shared_ptr<TextToolLink> tool,
                                           std::shared_ptr<TextToolOptions> options,
                                           std::shared_ptr<ToolContextRef> context)
{
    std::vector<core::ToolOptionsGroup> result;
    for (const TextBarGroup& g : textBarGroups)
        result.push_back({g.id, g.priority, widgetRequest([g, tool, options, context] {
                              return new TextOptionsGroupView(g.kind, tool, options, context);
                          })});
    return result;
}

QWidget* make(std::shared_ptr<TextToolLink> tool, std::shared_ptr<TextToolOptions> options,
              std::shared_ptr<ToolContextRef> context)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const TextBarGroup& g : textBarGroups) {
        row->addWidget(new TextOptionsGroupView(g.kind, tool, options, context, bar), 0, Qt::AlignVCenter);
        if (g.kind == GroupKind::color) {
            auto* divider = new QFrame(bar);
            divider->setFrameShape(QFrame::VLine);
            divider->setFixedHeight(18);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
    }
    row->addStretch(1);
    return bar;
}

core::ViewRequest request(std::shared_ptr<TextToolLink> tool, std::shared_ptr<TextToolOptions> options,
                          std::shared_ptr<ToolContextRef> context)
{
    return widgetRequest([tool, options, context] { return make(tool, options, context); });
}

} // namespace TextOptionsBar

} // namespace tavrin::text
