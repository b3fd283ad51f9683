#pragma once
// The in-canvas text editor: a transparent host laid over the canvas on a
// document rectangle, and in it a text view placed over the layer's text box
// under the layer's matrix (position, scale and rotation). The view draws no
// glyphs (the live-rendered layer underneath shows them): only the caret, the
// selection and the underline of text an input method is composing. Every
// change of the text goes out as a new model; typing has its own undo stack,
// apart from the document's history.
//
// Qt widgets cannot rotate, so the text view covers the whole host and keeps
// its rotated frame as geometry of its own: it maps pointer and caret through
// it and takes the pointer only inside it (the host's mask).
//
// Thread safety: main thread only.
#include "Features/Text/Engine/TextLayoutEngine.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QUndoStack;

namespace tavrin::core {
class ToolContext;
}

namespace tavrin::text {

class TextEditorController;

/// The canvas a tool works on, as the editor and the session see it: the
/// tool clears it when it goes with its canvas, and a torn-down canvas
/// counts as gone.
struct ToolContextRef {
    core::ToolContext* context = nullptr;
    core::ToolContext* get() const;
};

/// The transparent view over the canvas; one host unit is one document pixel.
class TextEditorHostView : public QWidget {
    Q_OBJECT
public:
    explicit TextEditorHostView(QWidget* parent = nullptr);
    /// The part of the document the host covers; empty at creation.
    core::RectF documentRect;
    /// Widget point to document point and back.
    core::PointF documentPoint(QPointF widgetPoint) const;
    QPointF widgetPoint(core::PointF documentPoint) const;
};

/// The editing view: the text, the selection in UTF-16 units and the text an
/// input method is composing.
class TavrinTextView : public QWidget {
    Q_OBJECT
public:
    /// The frame in host coordinates (document pixels) and its rotation.
    struct Frame {
        core::PointF origin;
        core::SizeF size;
        double rotationDegrees = 0;
        bool operator==(const Frame&) const = default;
    };

    TavrinTextView(QString text, TextEditorHostView* host);

    /// The text with the composed part in it.
    QString string() const;
    /// The committed text without the composed part.
    const QString& committedText() const { return text_; }
    /// Selection start and end (UTF-16), start ≤ end.
    int selectionStart() const { return std::min(cursor_, anchor_); }
    int selectionEnd() const { return std::max(cursor_, anchor_); }
    void setSelectedRange(int start, int end);
    bool hasMarkedText() const { return !preedit_.isEmpty(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    QUndoStack* undoStack() const { return undo_; }

    Frame frame() const { return frame_; }
    void setFrame(const Frame& frame);
    core::SizeF boundsSize() const { return bounds_; }
    void setBoundsSize(core::SizeF size) { bounds_ = size; }

    /// Replaces the selection by `text` as one undoable typing step.
    void insertText(const QString& text);
    /// Puts the text back as an undo or redo step does.
    void restore(const QString& text, int cursor, int anchor);

    std::function<void()> onCommit;
    std::function<void()> onCancel;
    /// The controller laying the view out; cleared on removal.
    QPointer<TextEditorController> delegate;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();
    void moveCursor(int to, bool extend);
    void replaceSelection(const QString& text, bool mergeable);
    QRectF caretRect(int index) const;

    TextEditorHostView* host_;
    QString text_;
    QString preedit_;
    int cursor_ = 0;
    int anchor_ = 0;
    bool editable_ = true;
    QUndoStack* undo_ = nullptr;
    Frame frame_;
    core::SizeF bounds_;
};

class TextEditorController : public QObject {
    Q_OBJECT
public:
    explicit TextEditorController(TextLayerModel model);
    ~TextEditorController() override;

    TextEditorHostView* host() const { return host_; }
    TavrinTextView* textView() const { return textView_; }
    const TextLayerModel& model() const { return model_; }
    const TextGeometry& geometry() const { return geometry_; }
    bool usesSubstitute() const { return usesSubstitute_; }
    bool isShown() const { return context() != nullptr; }
    bool reshowScheduled() const { return reshowScheduled_; }
    /// How often the host was handed to the canvas again.
    int reshowCount() const { return reshowCount_; }

    /// Takes every value of `model` but its text (the view's text wins).
    void setModel(const TextLayerModel& model);
    /// Shows the host over the context's canvas.
    void show(const std::shared_ptr<ToolContextRef>& context);
    void focus();
    void placeCaret(core::PointF documentPoint);
    void remove();
    /// The document rectangle the host covers for a model.
    core::RectF hostRect(const TextLayerModel& model) const;
    /// The view's text copied into the model, the view laid out, `onTextChange` told.
    void textDidChange();
    /// The pointer reaches the view only over its box; elsewhere the canvas takes it.
    void updateMask();

    /// The document point of a point in layer units and back.
    core::PointF documentPoint(core::PointF layerPoint) const;
    core::PointF layerPoint(core::PointF documentPoint) const;

    std::function<void(const TextLayerModel&)> onTextChange;
    std::function<void()> onCommit;
    std::function<void()> onCancel;

    /// The canvas accessory's view identifier.
    static constexpr const char* accessoryID = "core.sheet";

private:
    void layoutTextView();
    void ensureHostCovers();
    void reshowHost();
    void placeHost();
    core::RectF mappedBox(double grow) const;

    QPointer<TextEditorHostView> host_;
    QPointer<TavrinTextView> textView_;
    TextLayerModel model_;
    TextGeometry geometry_;
    bool usesSubstitute_ = false;
    core::ToolContext* context() const;
    std::weak_ptr<ToolContextRef> context_;
    bool reshowScheduled_ = false;
    int reshowCount_ = 0;
};

} // namespace tavrin::text
