#include "UI/Widgets/ToolPalette.h"

#include "Core/IO/FeatureRegistry.h"
#include "UI/Widgets/ColorPairView.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"
#include "UI/Widgets/QuickMaskControl.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavrin::ui {

namespace {

std::map<std::string, ToolGroupButton::Texts>& textCache()
{
    static std::map<std::string, ToolGroupButton::Texts> cache;
    return cache;
}

const QString& selectedText()
{
    static const QString text = internal::uiText("ui.tool.selected", "selected");
    return text;
}

QString shortcutText(char32_t key)
{
    return QString::fromUcs4(&key, 1).toUpper();
}

} // namespace

// ---------------------------------------------------------------- group button

ToolGroupButton::ToolGroupButton(core::ToolGroupDescriptor group, std::vector<core::ToolDescriptor> tools,
                                 PaletteSelection& selection, QWidget* parent)
    : QAbstractButton(parent), group_(std::move(group)), tools_(std::move(tools)), selection_(selection)
{
    setFixedSize(tools_.empty() ? QSize(0, 0) : QSize(ToolPalette::columnWidth, 32));
    setCheckable(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto tool = shown()) selection_.activate(tool->id);
    });
    if (tools_.empty()) hide();
    selectionChanged();
}

std::optional<core::ToolDescriptor> ToolGroupButton::shown() const
{
    if (tools_.empty()) return std::nullopt;
    const std::string wanted = selection_.shownToolID(group_.id).value_or(tools_.front().id);
    for (const core::ToolDescriptor& tool : tools_)
        if (tool.id == wanted) return tool;
    return tools_.front();
}

bool ToolGroupButton::isActiveGroup() const
{
    return selection_.isActive(group_.id);
}

ToolGroupButton::Texts ToolGroupButton::texts(const core::ToolDescriptor& tool, const core::ToolGroupDescriptor& group)
{
    if (auto cached = textCache().find(tool.id); cached != textCache().end()) return cached->second;
    Texts made;
    made.title = QString::fromStdString(tool.title.resolved());
    if (group.shortcut) {
        const QString key = shortcutText(*group.shortcut);
        made.tooltip = made.title + QStringLiteral(" (") + key + u')';
        made.hint = internal::uiFormat("ui.tool.keyHint", "Key %@", {key.toStdString()});
    } else {
        made.tooltip = made.title;
    }
    textCache().emplace(tool.id, made);
    return made;
}

void ToolGroupButton::refreshTexts()
{
    const auto tool = shown();
    if (!tool) return;
    const Texts t = texts(*tool, group_);
    setToolTip(t.tooltip);
    setAccessibleName(t.title);
    setAccessibleDescription(t.hint);
}

void ToolGroupButton::selectionChanged()
{
    const auto tool = shown();
    const std::optional<std::string> shownID = tool ? std::optional(tool->id) : std::nullopt;
    const bool active = isActiveGroup();
    // Only the groups whose shown tool or highlight changed are drawn again.
    if (shownID != lastShown_ || bodyCount == 0) {
        ++bodyCount;
        lastShown_ = shownID;
        refreshTexts();
        update();
    }
    if (active != lastActive_) {
        lastActive_ = active;
        setChecked(active); // reported to assistive technology as the selected state
        setProperty("accessibilityValue", active ? selectedText() : QString());
        update();
    }
}

QMenu* ToolGroupButton::makeMenu()
{
    auto* menu = new QMenu(this);
    for (const core::ToolDescriptor& tool : tools_) {
        QIcon icon = internal::symbolIcon(tool.symbol, 16, palette().color(QPalette::WindowText));
        if (icon.isNull()) icon = internal::symbolIcon("tool.generic", 16, palette().color(QPalette::WindowText));
        QAction* item = menu->addAction(icon, texts(tool, group_).title);
        const std::string id = tool.id;
        connect(item, &QAction::triggered, this, [this, id] { selection_.activate(id); });
    }
    return menu;
}

void ToolGroupButton::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ToolGroupButton::paintEvent(QPaintEvent*)
{
    const auto tool = shown();
    if (!tool) return;
    ++glyphCount;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActiveGroup();
    const QRectF glyph(6, 0, 32, 32);
    if (active) {
        QPainterPath background;
        background.addRoundedRect(glyph, 4, 4);
        painter.fillPath(background, DesignTokens::nsColor("surface.toolSelected"));
        // The accent bar stands in the column's left margin, 2 points from its edge.
        QPainterPath bar;
        bar.addRoundedRect(QRectF(glyph.left() - 4, glyph.center().y() - 10, 2, 20), 1, 1);
        painter.fillPath(bar, palette().color(QPalette::Active, QPalette::Highlight));
    }
    const QColor ink = DesignTokens::nsColor(active ? "text.primary" : "text.secondary");
    // A symbol the table does not know still shows a picture, never a letter.
    if (!internal::paintSymbol(painter, glyph, tool->symbol, 15, ink))
        internal::paintSymbol(painter, glyph, "tool.generic", 15, ink);
    if (hasMenu()) {
        const QRectF corner(glyph.right() - 6 - 2, glyph.bottom() - 6 - 2, 6, 6);
        internal::paintSymbol(painter, corner, "arrowtriangle.right.fill", 4, DesignTokens::nsColor("text.tertiary"));
    }
}

// ---------------------------------------------------------------- palette

ToolPalette::ToolPalette(const core::FeatureRegistry& registry, PaletteSelection& selection, core::ColorState& colors,
                         QuickMaskControl* quickMask, std::function<std::optional<core::ColorProfile>()> profile,
                         QWidget* parent)
    : QWidget(parent), registry_(registry), selection_(selection)
{
    setFixedWidth(columnWidth);
    setAutoFillBackground(true);
    QPalette chrome = palette();
    chrome.setColor(QPalette::Window, DesignTokens::nsColor("surface.chrome"));
    setPalette(chrome);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("qv.toolPalette.groups");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 6, 0, 6);
    stack->setSpacing(2);
    for (const core::ToolGroupDescriptor& group : registry.sortedToolGroups()) {
        auto* button = new ToolGroupButton(group, registry.tools(group.id), selection, list);
        button->setObjectName(QString::fromStdString(group.id.rawValue));
        stack->addWidget(button, 0, Qt::AlignHCenter);
        buttons_.push_back(button);
    }
    stack->addStretch(1);
    scroll_->setWidget(list);
    column->addWidget(scroll_, 1);

    column->addSpacing(4);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    column->addSpacing(4);

    colorPair_ = new ColorPairView(colors, std::move(profile), this);
    column->addWidget(colorPair_, 0, Qt::AlignHCenter);
    if (quickMask) {
        column->addSpacing(4);
        column->addWidget(new QuickMaskButton(*quickMask, this), 0, Qt::AlignHCenter);
    }
    column->addSpacing(6);
    // A newly shown palette starts at the top of the list, whichever group is active.
    lastActiveGroup_ = activeGroupID();
}

std::optional<std::string> ToolPalette::activeGroupID() const
{
    const auto active = selection_.activeToolID();
    if (!active) return std::nullopt;
    const core::ToolDescriptor* tool = registry_.tool(*active);
    if (!tool) return std::nullopt;
    return tool->group.rawValue;
}

void ToolPalette::selectionChanged()
{
    for (ToolGroupButton* button : buttons_) button->selectionChanged();
    const auto group = activeGroupID();
    if (group != lastActiveGroup_) {
        lastActiveGroup_ = group;
        if (group) {
            for (ToolGroupButton* button : buttons_)
                if (button->group().id.rawValue == *group) scroll_->ensureWidgetVisible(button, 0, 0);
        }
    }
}

void ToolPalette::colorsChanged()
{
    colorPair_->refresh();
}

} // namespace tavrin::ui
