#include "Features/Paint/UI/PresetGrid.h"

#include "Core/Support/Error.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <tuple>

namespace tavrin::paint {

namespace {

QColor presetAccent(const QPalette& palette)
{
    QColor accent = palette.color(QPalette::Highlight);
    accent.setAlphaF(0.25);
    return accent;
}

/// Draws the image scaled to fit the square, centred; a template image
/// (black ink on transparency) takes the text colour.
void drawPresetThumbnail(QPainter& painter, const QImage& image, const QRectF& frame, const QColor& ink,
                         bool tinted)
{
    QSizeF size = image.size();
    size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                        size.height());
    if (!tinted) {
        painter.drawImage(target, image);
        return;
    }
    QImage tintedImage = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&tintedImage);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tintedImage.rect(), ink);
    tint.end();
    painter.drawImage(target, tintedImage);
}

/// Draws a symbol centred in the frame in one colour, as symbols are drawn in text.
void drawPresetSymbol(QPainter& painter, const std::string& symbol, const QRectF& frame, int size, const QColor& colour)
{
    const QIcon icon = ui::SystemSymbols::icon(symbol);
    if (icon.isNull()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap picture = icon.pixmap(QSize(size, size), ratio);
    QPainter tint(&picture);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(picture.rect(), colour);
    tint.end();
    const QRect box(int(frame.center().x()) - size / 2, int(frame.center().y()) - size / 2, size, size);
    painter.drawPixmap(box, picture);
}

} // namespace

// ------------------------------------------------------------ model

PresetGridModel::PresetGridModel(std::vector<PresetCell> cells, QObject* parent)
    : QAbstractListModel(parent), count_(int(cells.size()))
{
    cells_.reserve(cells.size());
    for (PresetCell& c : cells) cells_.emplace_back(std::move(c));
}

PresetGridModel::PresetGridModel(int count, std::function<PresetCell(int row)> make, QObject* parent)
    : QAbstractListModel(parent), count_(std::max(count, 0)), make_(std::move(make)), cells_(std::size_t(count_))
{
}

const PresetCell& PresetGridModel::cell(int row) const
{
    std::optional<PresetCell>& c = cells_[std::size_t(row)];
    if (!c) c = make_ ? make_(row) : PresetCell{};
    return *c;
}

int PresetGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

QVariant PresetGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count_) return {};
    const PresetCell& c = cell(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.name;
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return c.help;
    case Qt::EditRole:
        return c.name;
    default:
        return {};
    }
}

Qt::ItemFlags PresetGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.isValid() && renaming_ && cell(index.row()).key == *renaming_) f |= Qt::ItemIsEditable;
    return f;
}

void PresetGridModel::setSelectedKey(const std::optional<QString>& key)
{
    if (key == selected_) return;
    const int before = selected_ ? row(*selected_) : -1;
    selected_ = key;
    const int after = selected_ ? row(*selected_) : -1;
    for (int r : {before, after})
        if (r >= 0) Q_EMIT dataChanged(index(r), index(r));
}

bool PresetGridModel::isSelected(int r) const
{
    return selected_ && r >= 0 && r < count_ && cell(r).key == *selected_;
}

int PresetGridModel::row(const QString& key) const
{
    for (int i = 0; i < count_; ++i)
        if (cell(i).key == key) return i;
    return -1;
}

QImage PresetGridModel::thumbnail(int r) const
{
    const PresetCell& c = cell(r);
    if (!c.thumbnail) return {};
    ++thumbnailRequests_;
    return c.thumbnail();
}

// ------------------------------------------------------------ delegate

PresetGridDelegate::PresetGridDelegate(PresetCellStyle style, QSize cell, QObject* parent)
    : QStyledItemDelegate(parent), style_(style), cell_(cell)
{
}

QSize PresetGridDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return cell_; }

void PresetGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const PresetGridModel*>(index.model());
    const PresetCell& c = model->cell(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    const QColor ink = option.palette.color(QPalette::WindowText);

    if (style_ == PresetCellStyle::swatch) {
        const QRectF square(r.center().x() - 10, r.center().y() - 10, 20, 20);
        QPainterPath path;
        path.addRoundedRect(square, 3, 3);
        painter->fillPath(path, c.fill.value_or(Qt::transparent));
        QColor outline = ui::DesignTokens::textSecondary();
        outline.setAlphaF(0.4);
        painter->setPen(QPen(outline, 0.5));
        painter->drawPath(path);
        if (c.marked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(255, 149, 0));
            painter->drawEllipse(QRectF(square.right() - 2.5 + 1, square.bottom() - 2.5 + 1, 5, 5));
        }
        painter->restore();
        return;
    }

    if (style_ == PresetCellStyle::gradientRow) {
        const QRectF strip(r.left() + 2, r.center().y() - 7, 64, 14);
        if (this->strip) painter->drawImage(strip, this->strip(index.row(), QSize(64, 14)));
        QColor border = ui::DesignTokens::textSecondary();
        border.setAlphaF(0.4);
        painter->setPen(QPen(border, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(strip.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->setPen(ink);
        const QRectF text(strip.right() + 6, r.top(), r.right() - strip.right() - 6, r.height());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(c.name, Qt::ElideRight, int(text.width())));
        painter->restore();
        return;
    }

    if (model->isSelected(index.row())) {
        QPainterPath back;
        back.addRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
        painter->fillPath(back, presetAccent(option.palette));
    }
    const QRectF thumb(r.center().x() - 20, r.top() + 3, 40, 40);
    const QImage image = model->thumbnail(index.row());
    if (!image.isNull())
        drawPresetThumbnail(*painter, image, thumb, ink, style_ == PresetCellStyle::tile);
    else
        drawPresetSymbol(*painter, c.fallbackSymbol, thumb, 20, ink);
    if (c.marked)
        drawPresetSymbol(*painter, "exclamationmark.triangle.fill", QRectF(r.right() - 12, r.top(), 12, 12), 9,
                         QColor(255, 149, 0));

    QFont small = option.font;
    small.setPointSizeF(7);
    painter->setFont(small);
    painter->setPen(ink);
    const QFontMetrics metrics(small);
    const QRectF nameBox(r.left() + 1, thumb.bottom() + 2, r.width() - 2, r.bottom() - thumb.bottom() - 2);
    if (style_ == PresetCellStyle::patternTile) {
        // Two lines at most: the first breaks where it fits, the second is cut in the middle.
        const int width = int(nameBox.width());
        QString first = c.name, second;
        if (metrics.horizontalAdvance(c.name) > width) {
            int cut = c.name.size();
            while (cut > 1 && metrics.horizontalAdvance(c.name.left(cut)) > width) --cut;
            const int space = c.name.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0) cut = space + 1;
            first = c.name.left(cut).trimmed();
            second = metrics.elidedText(c.name.mid(cut).trimmed(), Qt::ElideMiddle, width);
        }
        painter->drawText(QRectF(nameBox.left(), nameBox.top(), nameBox.width(), metrics.height()),
                          Qt::AlignHCenter | Qt::AlignTop, first);
        if (!second.isEmpty())
            painter->drawText(QRectF(nameBox.left(), nameBox.top() + metrics.height(), nameBox.width(),
                                     metrics.height()),
                              Qt::AlignHCenter | Qt::AlignTop, second);
    } else {
        painter->drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop,
                          metrics.elidedText(c.name, Qt::ElideMiddle, int(nameBox.width())));
    }
    painter->restore();
}

QWidget* PresetGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* field = new QLineEdit(parent);
    field->setText(renameText ? renameText() : QString());
    field->setAccessibleName(QString());
    connect(field, &QLineEdit::textEdited, field, [this](const QString& t) {
        if (renameEdited) renameEdited(t);
    });
    connect(field, &QLineEdit::returnPressed, field, [this] {
        if (renameCommitted) renameCommitted();
    });
    return field;
}

void PresetGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    const QRect r = option.rect;
    editor->setGeometry(r.left(), r.center().y() - 11, std::max(r.width(), 64), 22);
}

// ------------------------------------------------------------ grid view

PresetGridView::PresetGridView(PresetCellStyle style, std::vector<PresetCell> cells, int minimumColumn, QSize cell,
                               int spacing, QWidget* parent)
    : PresetGridView(style, new PresetGridModel(std::move(cells)), minimumColumn, cell, spacing, parent)
{
}

PresetGridView::PresetGridView(PresetCellStyle style, PresetGridModel* model, int minimumColumn, QSize cell,
                               int spacing, QWidget* parent)
    : QListView(parent), style_(style), minimum_(minimumColumn), cell_(cell), spacing_(spacing)
{
    model_ = model;
    model_->setParent(this);
    delegate_ = new PresetGridDelegate(style, cell, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setUniformItemSizes(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    if (style == PresetCellStyle::gradientRow) {
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
    } else {
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
    }
    setSpacing(0);
    setGridSize(QSize(minimum_ + spacing_, cell_.height() + spacing_));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && onClick) onClick(index.row());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid() || !onMenu) return;
        QMenu menu(this);
        onMenu(index.row(), menu);
        if (!menu.isEmpty()) menu.exec(viewport()->mapToGlobal(pos));
    });
    relayout(std::max(width(), minimum_));
}

int PresetGridView::columnsFor(int width, int minimum, int spacing)
{
    if (minimum <= 0) return 1;
    return std::max(1, (width + spacing) / (minimum + spacing));
}

int PresetGridView::heightForWidth(int width) const
{
    const int n = model_->rowCount();
    if (style_ == PresetCellStyle::gradientRow) return n * (cell_.height() + spacing_);
    const int cols = columnsFor(width, minimum_, spacing_);
    const int rows = (n + cols - 1) / cols;
    return rows * (cell_.height() + spacing_);
}

QSize PresetGridView::sizeHint() const
{
    const int w = std::max(width(), minimum_);
    return {w, heightForWidth(w)};
}

QSize PresetGridView::minimumSizeHint() const { return {minimum_, heightForWidth(std::max(width(), minimum_))}; }

void PresetGridView::relayout(int width)
{
    if (style_ == PresetCellStyle::gradientRow) {
        setGridSize(QSize(std::max(width, 1), cell_.height() + spacing_));
    } else {
        columns_ = columnsFor(width, minimum_, spacing_);
        const int columnWidth = std::max(minimum_, (width - spacing_ * (columns_ - 1)) / columns_);
        setGridSize(QSize(columnWidth + spacing_, cell_.height() + spacing_));
    }
    const int h = heightForWidth(width);
    if (h != height()) setFixedHeight(h);
}

void PresetGridView::resizeEvent(QResizeEvent* event)
{
    relayout(event->size().width());
    QListView::resizeEvent(event);
}

void PresetGridView::wheelEvent(QWheelEvent* event)
{
    // The grid never scrolls itself: the wheel belongs to the list around it.
    event->ignore();
}

void PresetGridView::editCell(int row)
{
    if (row < 0 || row >= model_->rowCount()) return;
    openPersistentEditor(model_->index(row));
    if (auto* field = qobject_cast<QLineEdit*>(indexWidget(model_->index(row)))) field->setFocus();
}

// ------------------------------------------------------------ section header

PresetSectionHeader::PresetSectionHeader(const Options& options, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(4);
    if (options.expanded) {
        disclosure_ = new QToolButton(this);
        disclosure_->setAutoRaise(true);
        disclosure_->setFixedWidth(12);
        disclosure_->setIconSize(QSize(10, 10));
        disclosure_->setIcon(PresetText::symbol(*options.expanded ? "chevron.down" : "chevron.right", 10, true));
        disclosure_->setAccessibleName(*options.expanded ? options.collapseLabel : options.expandLabel);
        disclosure_->setToolTip(disclosure_->accessibleName());
        connect(disclosure_, &QToolButton::clicked, this, [this] {
            if (onToggle) onToggle();
        });
        row->addWidget(disclosure_);
    }
    if (options.renaming) {
        rename_ = new QLineEdit(options.renameText, this);
        connect(rename_, &QLineEdit::textEdited, this, [this](const QString& t) {
            if (onRenameEdited) onRenameEdited(t);
        });
        connect(rename_, &QLineEdit::returnPressed, this, [this] {
            if (onRenameCommitted) onRenameCommitted();
        });
        row->addWidget(rename_, 1);
    } else {
        name_ = new QLabel(this);
        QFont font = name_->font();
        if (options.emphasised) font.setWeight(QFont::Medium);
        name_->setFont(font);
        name_->setText(name_->fontMetrics().elidedText(options.name, Qt::ElideRight, 220));
        name_->setTextFormat(Qt::PlainText);
        row->addWidget(name_);
        if (options.showsCount) {
            count_ = PresetText::caption(QString::number(options.count), this);
            count_->setWordWrap(false);
            row->addWidget(count_);
        }
        row->addStretch(1);
    }
    setAccessibleName(options.name + QStringLiteral(", ") + QString::number(options.count));
}

void PresetSectionHeader::fillMenu(QMenu& menu) const
{
    if (onMenu) onMenu(menu);
}

void PresetSectionHeader::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    fillMenu(menu);
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

// ------------------------------------------------------------ texts

namespace PresetText {

QIcon symbol(const std::string& name, int size, const QColor& colour)
{
    // Each list draws the same few symbols again and again: draw each once.
    // Main thread only, so the cache needs no lock; it holds a handful of icons.
    static std::map<std::tuple<std::string, int, QRgb>, QIcon> drawn;
    const auto key = std::make_tuple(name, size, colour.rgba());
    if (const auto it = drawn.find(key); it != drawn.end()) return it->second;
    const QIcon icon = ui::SystemSymbols::icon(name);
    if (icon.isNull()) return icon;
    QPixmap picture = icon.pixmap(QSize(size, size), 2.0);
    QPainter tint(&picture);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(picture.rect(), colour);
    tint.end();
    return drawn.emplace(key, QIcon(picture)).first->second;
}

QIcon symbol(const std::string& name, int size, bool secondary)
{
    return symbol(name, size, secondary ? ui::DesignTokens::textSecondary() : ui::DesignTokens::textPrimary());
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(std::max(font.pointSizeF() - 2, 7.0));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::DesignTokens::textSecondary());
    label->setPalette(palette);
    return label;
}

QLabel* errorLine(int lines, QWidget* parent)
{
    auto* label = caption(QString(), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    label->setPalette(palette);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->hide();
    return label;
}

void showError(QLabel* line, const std::optional<QString>& message, int)
{
    if (!line) return;
    line->setText(message.value_or(QString()));
    line->setToolTip(message.value_or(QString()));
    line->setVisible(message.has_value());
}

QString message(const std::exception& error) { return QString::fromStdString(error.what()); }

} // namespace PresetText

} // namespace tavrin::paint
