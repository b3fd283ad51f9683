#pragma once
// What the properties panel shows for a shape layer: its kind, its placed
// size, fill and stroke colours, stroke width, corner radius and smoothing.
// Every change goes through the shape editor of the view's inspector
// editors, shows on the canvas at once and lands as one "Change Shape"
// entry per burst; a waiting change is committed when the view goes away.
//
// Thread safety: main thread only.
#include "Features/Text/UI/InspectorEditors.h"
#include "Features/Text/UI/InspectorDocumentWatch.h"

#include "Core/Editing/DocumentSession.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace tavrin::core {
class DocumentSession;
}

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::text {

class InspectorColorWell;

class ShapeInspector : public QWidget {
    Q_OBJECT
public:
    ShapeInspector(std::shared_ptr<core::PanelContext> context, core::LayerID layerID, QWidget* parent = nullptr);
    /// The view the properties panel shows; the panel's context outlives its views.
    static ShapeInspector* forPanel(core::PanelContext& context, const core::LayerID& layerID);
    ~ShapeInspector() override;

    /// The placed size of the model's outline in whole pixels: "100 × 50 px".
    static std::string sizeText(const ShapeLayerModel& model);

    /// The model the controls show: the open live edit's, else the layer's.
    std::optional<ShapeLayerModel> shownModel();
    /// Rebuilds the controls from `shownModel()`.
    void refresh();
    /// Hands `change` to the shape editor, then keeps the stroke width
    /// meaningful: no stroke drops a negative width to 0, a stroke of width 0 gets 1.
    void change(bool immediate, const std::function<void(ShapeLayerModel&)>& change);

    QLabel* headerLabel() const { return header_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* unreadableLabel() const { return unreadable_; }
    QCheckBox* fillBox() const { return fillBox_; }
    QCheckBox* strokeBox() const { return strokeBox_; }
    InspectorColorWell* fillWell() const { return fillWell_; }
    InspectorColorWell* strokeWell() const { return strokeWell_; }
    ui::NumberField* strokeWidthField() const { return strokeWidth_; }
    ui::NumberField* cornerRadiusField() const { return cornerRadius_; }
    QCheckBox* antiAliasBox() const { return antiAlias_; }
    const std::shared_ptr<InspectorEditors>& editors() const { return holder_.current(); }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<InspectorEditors> currentEditors();
    core::RGBAColor foreground() const;
    void build();

    std::weak_ptr<core::PanelContext> context_;
    std::shared_ptr<core::PanelContext> panelContext_;
    // Follows the document's changes (live applications, commits, undo) while shown.
    InspectorDocumentWatch watch_;
    core::LayerID layerID_;
    InspectorEditorsHolder holder_;
    ShapeLayerModel shown_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* unreadable_ = nullptr;
    QWidget* fillRow_ = nullptr;
    QCheckBox* fillBox_ = nullptr;
    InspectorColorWell* fillWell_ = nullptr;
    QLabel* strokeTitle_ = nullptr;
    QCheckBox* strokeBox_ = nullptr;
    InspectorColorWell* strokeWell_ = nullptr;
    QWidget* strokeWidthRow_ = nullptr;
    ui::NumberField* strokeWidth_ = nullptr;
    ui::NumberField* lineWeight_ = nullptr;
    ui::NumberField* cornerRadius_ = nullptr;
    QCheckBox* antiAlias_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tavrin::text
