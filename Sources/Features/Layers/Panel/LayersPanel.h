#pragma once
// The layers panel of a document window: from top to bottom a header (blend
// mode, opacity and locks of the active layer), the list of layers at a
// height the user drags with the handle below it, and a footer of layer
// buttons. Without a document the panel shows only a short notice.
//
// The list height is one value for the whole program, a plain number in the
// user defaults ("qv.layers.listHeight", 300 by default), shown limited to
// 120…900 points; only the handle rewrites it.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contributions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace tavrin::core {
class FeatureRegistry;
class PanelContext;
class UserDefaults;
} // namespace tavrin::core

namespace tavrin::layers {

class LayerOutlineController;
class LayersFooter;
class LayersHeader;

/// The rules of the list's height.
namespace LayerListHeight {
inline constexpr const char* key = "qv.layers.listHeight";
inline constexpr double defaultHeight = 300;
inline constexpr double minimum = 120;
inline constexpr double maximum = 900;
/// A height limited to 120…900; NaN gives 300.
double shown(double stored);
/// The stored value shown limited; 300 when nothing is stored.
double read(const core::UserDefaults& defaults);
void store(core::UserDefaults& defaults, double height);
/// The height after a drag of `translation` points (down is taller) from `start`.
double dragged(double start, double translation);
/// One accessibility step of 36 points up or down from `shown`.
double adjusted(double shown, bool increment);
/// "300 pt": the shown height truncated to a whole number.
QString accessibilityValue(double shown);
} // namespace LayerListHeight

/// The thin bar under the list that sets the list's height by dragging.
class ListResizeHandle : public QWidget {
public:
    explicit ListResizeHandle(core::UserDefaults& defaults, QWidget* parent = nullptr);

    /// Called with the new shown height after every change.
    std::function<void(double)> onHeightChanged;
    /// Applies a vertical drag translation as the gesture does; the first
    /// call of a drag takes the shown height as its start.
    void dragChanged(double translation);
    void dragEnded();
    void accessibilityAdjust(bool increment);
    bool isDragging() const { return dragStart_.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void set(double height);

    core::UserDefaults& defaults_;
    std::optional<double> dragStart_;
    std::optional<double> pressY_;
    bool moved_ = false;
};

/// The panel with a document: header, list, handle, footer.
class LayersPanelContent : public QWidget {
public:
    LayersPanelContent(core::PanelContext& context, std::unique_ptr<LayerOutlineController> controller,
                       core::UserDefaults& defaults, QWidget* parent = nullptr);
    ~LayersPanelContent() override;

    LayerOutlineController& controller() const { return *controller_; }
    LayersHeader& header() const { return *header_; }
    LayersFooter& footer() const { return *footer_; }
    ListResizeHandle& handle() const { return *handle_; }
    /// The list's fixed height.
    int listHeight() const;

private:
    std::unique_ptr<LayerOutlineController> controller_;
    LayersHeader* header_ = nullptr;
    LayersFooter* footer_ = nullptr;
    ListResizeHandle* handle_ = nullptr;
};

class LayersPanel : public QWidget {
public:
    /// `defaults` null: the program's standard user defaults.
    explicit LayersPanel(core::PanelContext& context, QWidget* parent = nullptr,
                         core::UserDefaults* defaults = nullptr);
    ~LayersPanel() override;

    /// None without a document.
    LayerOutlineController* controller() const;
    /// None without a document.
    LayersPanelContent* content() const { return content_; }
    /// The notice shown without a document, else none.
    QLabel* notice() const { return notice_; }

    /// The descriptor of the panel "layers.panel" (F7).
    static core::PanelDescriptor descriptor();

private:
    LayersPanelContent* content_ = nullptr;
    QLabel* notice_ = nullptr;
};

} // namespace tavrin::layers
