#pragma once
// The building blocks of every preset list (the brush and pattern pickers and
// the presets panels): a group section header with its disclosure button,
// name, count and context menu, and a grid of cells shown by an icon-mode
// list view with a delegate. The grid lays out as many columns of at least
// the minimum width as fit, grows as high as its rows need and sits inside
// the list's own scroll area, so only cells that scroll into view are painted
// and their thumbnails asked for.
//
// Thread safety: main thread only.
#include <QAbstractListModel>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tavrin::paint {

/// One cell of a grid.
struct PresetCell {
    QString key;
    QString name;
    /// Tooltip and spoken label.
    QString help;
    /// Asked for only when the cell is painted; a null image shows the fallback symbol.
    std::function<QImage()> thumbnail;
    std::string fallbackSymbol;
    /// A swatch cell's colour, already in sRGB.
    std::optional<QColor> fill;
    /// The orange triangle of a tile, or the orange dot of a swatch.
    bool marked = false;
};

/// How a cell draws itself.
enum class PresetCellStyle {
    /// 40-point thumbnail over a one-line name.
    tile,
    /// 40-point thumbnail over a name of up to two lines.
    patternTile,
    /// A 20-point colour square.
    swatch,
    /// A 64 × 14 preview strip beside the name, one per row.
    gradientRow,
};

class PresetGridModel : public QAbstractListModel {
public:
    explicit PresetGridModel(std::vector<PresetCell> cells, QObject* parent = nullptr);
    /// `count` cells, each made by `make` the first time it is needed (painted, looked at).
    PresetGridModel(int count, std::function<PresetCell(int row)> make, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const PresetCell& cell(int row) const;
    /// The cell drawn as selected; none for no cell.
    void setSelectedKey(const std::optional<QString>& key);
    bool isSelected(int row) const;
    /// The cell whose name is edited in place, and its text.
    void setRenaming(const std::optional<QString>& key) { renaming_ = key; }
    int row(const QString& key) const;
    /// Thumbnails asked for so far, for tests.
    int thumbnailRequests() const { return thumbnailRequests_; }
    QImage thumbnail(int row) const;

private:
    int count_ = 0;
    std::function<PresetCell(int)> make_;
    mutable std::vector<std::optional<PresetCell>> cells_;
    std::optional<QString> selected_;
    std::optional<QString> renaming_;
    mutable int thumbnailRequests_ = 0;
};

class PresetGridDelegate : public QStyledItemDelegate {
public:
    PresetGridDelegate(PresetCellStyle style, QSize cell, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    /// The rename field's text and Return in it.
    std::function<QString()> renameText;
    std::function<void(const QString&)> renameEdited;
    std::function<void()> renameCommitted;
    /// Called for every preview strip painted.
    std::function<QImage(int row, QSize size)> strip;

private:
    PresetCellStyle style_;
    QSize cell_;
};

/// The grid of one group: adaptive columns, no scroll bars of its own.
class PresetGridView : public QListView {
public:
    PresetGridView(PresetCellStyle style, std::vector<PresetCell> cells, int minimumColumn, QSize cell, int spacing,
                   QWidget* parent = nullptr);
    /// A grid over a model of its own, taken over.
    PresetGridView(PresetCellStyle style, PresetGridModel* model, int minimumColumn, QSize cell, int spacing,
                   QWidget* parent = nullptr);

    PresetGridModel* gridModel() const { return model_; }
    PresetGridDelegate* gridDelegate() const { return delegate_; }
    /// Columns shown at the current width.
    int columns() const { return columns_; }
    /// Columns of at least `minimum` wide with `spacing` between them in `width`, at least one.
    static int columnsFor(int width, int minimum, int spacing);

    /// A click on a cell.
    std::function<void(int row)> onClick;
    /// The context menu of a cell; empty for none.
    std::function<void(int row, QMenu& menu)> onMenu;

    /// Opens the in-place editor on the cell.
    void editCell(int row);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void relayout(int width);

    PresetGridModel* model_;
    PresetGridDelegate* delegate_;
    PresetCellStyle style_;
    int minimum_;
    QSize cell_;
    int spacing_;
    int columns_ = 1;
};

/// A group's header row: disclosure button, name or rename field, count.
class PresetSectionHeader : public QWidget {
public:
    struct Options {
        QString name;
        int count = 0;
        /// None: no disclosure button.
        std::optional<bool> expanded;
        QString collapseLabel;
        QString expandLabel;
        bool renaming = false;
        QString renameText;
        /// The name in the callout font at medium weight (else plain).
        bool emphasised = true;
        bool showsCount = true;
    };
    explicit PresetSectionHeader(const Options& options, QWidget* parent = nullptr);

    std::function<void()> onToggle;
    std::function<void(QMenu& menu)> onMenu;
    std::function<void(const QString&)> onRenameEdited;
    std::function<void()> onRenameCommitted;

    QToolButton* disclosure() const { return disclosure_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* countLabel() const { return count_; }
    QLineEdit* renameField() const { return rename_; }
    /// Builds the context menu as a right click would, for tests.
    void fillMenu(QMenu& menu) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QToolButton* disclosure_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* rename_ = nullptr;
};

namespace PresetText {
/// A symbol in one colour (symbols are black artwork; the interface is dark).
QIcon symbol(const std::string& name, int size, const QColor& colour);
/// The same in the primary or secondary text colour.
QIcon symbol(const std::string& name, int size, bool secondary = false);
/// A caption in the secondary colour, wrapping.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
/// The red failure line of at most `lines` lines; hidden while empty.
QLabel* errorLine(int lines, QWidget* parent = nullptr);
/// Shows a message in the failure line, cut to its lines; none hides it.
void showError(QLabel* line, const std::optional<QString>& message, int lines);
/// The message of a failure: the program's own localized text, else what the library said.
QString message(const std::exception& error);
} // namespace PresetText

} // namespace tavrin::paint
