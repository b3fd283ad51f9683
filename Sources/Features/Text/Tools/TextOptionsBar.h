#pragma once
// The type tool's options bar: font family and face, size, alignment, colour,
// anti-aliasing, leading, automatic leading and tracking, and the session
// group with the missing-font warning, reset, discard and confirm. It comes
// as ten option groups that the window's bar thins out by priority, and as
// one row. Every control writes into the tool's options; the tool carries a
// change into a live session, and the controls hand the keyboard back to the
// in-canvas editor.
//
// Thread safety: main thread only.
#include "Features/Text/Editing/TextEditorController.h"
#include "Features/Text/Tools/TextToolOptions.h"

#include "Core/Extensibility/ToolProtocols.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;

namespace tavrin::text {

class AlignmentPicker;
class FontFacePicker;
class FontFamilyButton;
class LeadingAutoToggle;
class LeadingField;
class PacedGroup;
class PointField;
class TrackingField;
struct TextToolLink;

/// One option group of the type tool.
class TextOptionsGroupView : public QWidget {
    Q_OBJECT
public:
    enum class Kind : std::uint8_t { family, face, size, alignment, color, antiAlias, leading, leadingAuto, tracking,
                                     session };

    TextOptionsGroupView(Kind kind, std::shared_ptr<TextToolLink> tool, std::shared_ptr<TextToolOptions> options,
                         std::shared_ptr<ToolContextRef> context, QWidget* parent = nullptr);
    ~TextOptionsGroupView() override;

    Kind kind() const { return kind_; }
    PacedGroup* pacedGroup() const { return paced_; }
    FontFamilyButton* familyButton() const { return family_; }
    FontFacePicker* facePicker() const { return face_; }
    PointField* sizeField() const { return size_; }
    AlignmentPicker* alignmentPicker() const { return alignment_; }
    QToolButton* colorWell() const { return well_; }
    QCheckBox* antiAliasBox() const { return antiAlias_; }
    LeadingField* leadingField() const { return leading_; }
    LeadingAutoToggle* leadingAutoToggle() const { return leadingAuto_; }
    TrackingField* trackingField() const { return tracking_; }
    QLabel* warning() const { return warning_; }
    QToolButton* resetButton() const { return reset_; }
    QToolButton* discardButton() const { return discard_; }
    QToolButton* confirmButton() const { return confirm_; }

    /// The family picked in the family list: its default face, or nothing.
    static void pickFamily(TextToolOptions& options, const std::string& family);

private:
    std::vector<QWidget*> build();
    void follow();
    void returnFocus() const;
    void foregroundChanged();

    Kind kind_;
    std::shared_ptr<TextToolLink> tool_;
    std::shared_ptr<TextToolOptions> options_;
    std::shared_ptr<ToolContextRef> context_;
    PacedGroup* paced_ = nullptr;
    FontFamilyButton* family_ = nullptr;
    FontFacePicker* face_ = nullptr;
    PointField* size_ = nullptr;
    AlignmentPicker* alignment_ = nullptr;
    QToolButton* well_ = nullptr;
    QCheckBox* antiAlias_ = nullptr;
    LeadingField* leading_ = nullptr;
    LeadingAutoToggle* leadingAuto_ = nullptr;
    TrackingField* tracking_ = nullptr;
    QLabel* warning_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* discard_ = nullptr;
    QToolButton* confirm_ = nullptr;
    std::vector<core::Subscription> subscriptions_;
};

namespace TextOptionsBar {
/// "text.font" 20, "text.face" 19, "text.size" 15, "text.alignment" 10,
/// "text.color" 12, "text.antiAlias" 2, "text.leading" 1,
/// "text.leadingAuto" 1, "text.tracking" 0, "text.session" 30.
std::vector<core::ToolOptionsGroup> groups(std::shared_ptr<TextToolLink> tool,
                                           std::shared_ptr<TextToolOptions> options,
                                           std::shared_ptr<ToolContextRef> context);
/// The ten groups in one row, a divider after the colour.
QWidget* make(std::shared_ptr<TextToolLink> tool, std::shared_ptr<TextToolOptions> options,
              std::shared_ptr<ToolContextRef> context);
core::ViewRequest request(std::shared_ptr<TextToolLink> tool, std::shared_ptr<TextToolOptions> options,
                          std::shared_ptr<ToolContextRef> context);
} // namespace TextOptionsBar

} // namespace tavrin::text
