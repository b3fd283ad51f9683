#pragma once
// What the properties panel shows for a text layer: the text, font, size
// and colour, alignment, spacing and smoothing of its model, every change
// going through the text editor of the view's inspector editors (shown live,
// one "Change Text Style" entry per burst). Sizes show in points of the
// placed text at the document's resolution. While the layer is edited on
// the canvas only the header, a missing-font warning and a note show. The
// controls are built in three steps 15 ms apart so the header shows at once.
//
// Thread safety: main thread only.
#include "Features/Text/UI/InspectorEditors.h"
#include "Features/Text/UI/InspectorDocumentWatch.h"

#include "Core/Editing/DocumentSession.h"

#include "Core/Support/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tavrin::core {
class DocumentSession;
}

namespace tavrin::text {

class AlignmentPicker;
class FontFacePicker;
class FontFamilyButton;
class InspectorColorWell;
class LeadingField;
class PointField;
class TrackingField;

class TextInspector : public QWidget {
    Q_OBJECT
public:
    enum class Stage : int { header = 0, text = 1, style = 2, all = 3 };

    TextInspector(std::shared_ptr<core::PanelContext> context, core::LayerID layerID, QWidget* parent = nullptr);
    /// The view the properties panel shows; the panel's context outlives its views.
    static TextInspector* forPanel(core::PanelContext& context, const core::LayerID& layerID);
    ~TextInspector() override;

    /// Points shown for a stored length: x × scale × 72 ÷ dpi (a dpi of 1 or less counts as 1).
    static double pointsFromStored(double stored, double scale, double dpi);
    /// The stored length for entered points: v × dpi ÷ 72 ÷ scale.
    static double storedFromPoints(double points, double scale, double dpi);

    /// The model the controls show: the open live edit's, else the layer's.
    std::optional<TextLayerModel> shownModel();
    /// Re-reads the model and updates what is shown.
    void refresh();
    void change(bool immediate, const std::function<void(TextLayerModel&)>& change);
    /// Takes the text field's draft: a text with something besides white
    /// space changes the layer's text at once; otherwise the field shows the
    /// layer's text again.
    void applyDraft();

    Stage stage() const { return stage_; }
    /// Builds every stage at once (as the staged timer would within 45 ms).
    void finishStages();
    bool isEditedOnCanvas() const;

    QLabel* headerLabel() const { return header_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* busyLabel() const { return busy_; }
    QLabel* unreadableLabel() const { return unreadable_; }
    QPlainTextEdit* textField() const { return textField_; }
    PointField* sizeField() const { return size_; }
    InspectorColorWell* colorWell() const { return color_; }
    LeadingField* leadingField() const { return leading_; }
    TrackingField* trackingField() const { return tracking_; }
    QCheckBox* antiAliasBox() const { return antiAlias_; }
    QPushButton* typeToolButton() const { return typeTool_; }
    QWidget* textGroup() const { return textGroup_; }
    QWidget* styleGroup() const { return styleGroup_; }
    QWidget* allGroup() const { return allGroup_; }
    const std::shared_ptr<InspectorEditors>& editors() const { return holder_.current(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<InspectorEditors> currentEditors();
    void build();
    void restartStages();
    void syncDraft(const std::string& text);
    double dpi() const;
    double scale() const;

    std::weak_ptr<core::PanelContext> context_;
    std::shared_ptr<core::PanelContext> panelContext_;
    // Follows the document's changes (live applications, commits, undo) while shown.
    InspectorDocumentWatch watch_;
    core::LayerID layerID_;
    InspectorEditorsHolder holder_;
    TextLayerModel shown_;
    std::string draft_;
    std::optional<std::string> draftSource_;
    Stage stage_ = Stage::header;
    QTimer* stageTimer_ = nullptr;
    core::Subscription editingSubscription_;
    bool refreshing_ = false;

    QVBoxLayout* layout_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* busy_ = nullptr;
    QLabel* unreadable_ = nullptr;
    QWidget* textGroup_ = nullptr;
    QWidget* styleGroup_ = nullptr;
    QWidget* allGroup_ = nullptr;
    QPlainTextEdit* textField_ = nullptr;
    FontFamilyButton* family_ = nullptr;
    FontFacePicker* face_ = nullptr;
    PointField* size_ = nullptr;
    InspectorColorWell* color_ = nullptr;
    AlignmentPicker* alignment_ = nullptr;
    LeadingField* leading_ = nullptr;
    TrackingField* tracking_ = nullptr;
    QCheckBox* antiAlias_ = nullptr;
    QPushButton* typeTool_ = nullptr;
};

} // namespace tavrin::text
