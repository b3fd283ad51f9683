#include "Features/Text/Editing/TextEditorController.h"

#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/TextStrings.h"
#include "Features/Text/Tools/ShapeOptionsBar.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::text {

core::ToolContext* ToolContextRef::get() const
{
    return context && !context->isTornDown() ? context : nullptr;
}

// ------------------------------------------------------------ host

TextEditorHostView::TextEditorHostView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QString());
}

core::PointF TextEditorHostView::documentPoint(QPointF p) const
{
    const double sx = width() > 0 && documentRect.width > 0 ? documentRect.width / width() : 1;
    const double sy = height() > 0 && documentRect.height > 0 ? documentRect.height / height() : 1;
    return {documentRect.x + p.x() * sx, documentRect.y + p.y() * sy};
}

QPointF TextEditorHostView::widgetPoint(core::PointF p) const
{
    const double sx = width() > 0 && documentRect.width > 0 ? width() / documentRect.width : 1;
    const double sy = height() > 0 && documentRect.height > 0 ? height() / documentRect.height : 1;
    return {(p.x - documentRect.x) * sx, (p.y - documentRect.y) * sy};
}

// ------------------------------------------------------------ typing steps

namespace {

/// One step of the editor's own undo: the text and selection before and after.
class EditorTypingStep : public QUndoCommand {
public:
    struct Snapshot {
        QString text;
        int cursor = 0, anchor = 0;
    };
    EditorTypingStep(TavrinTextView* view, Snapshot before, Snapshot after, bool mergeable)
        : view_(view), before_(std::move(before)), after_(std::move(after)), mergeable_(mergeable)
    {
    }
    void redo() override
    {
        if (std::exchange(first_, false)) return;
        view_->restore(after_.text, after_.cursor, after_.anchor);
    }
    void undo() override { view_->restore(before_.text, before_.cursor, before_.anchor); }
    int id() const override { return mergeable_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const EditorTypingStep*>(other);
        if (!next->mergeable_ || next->before_.text != after_.text) return false;
        after_ = next->after_;
        return true;
    }

private:
    TavrinTextView* view_;
    Snapshot before_, after_;
    bool mergeable_;
    bool first_ = true;
};

/// The position before the character that ends at `i` (a surrogate pair counts once).
int editorPrevious(const QString& s, int i)
{
    if (i <= 0) return 0;
    return i >= 2 && s[i - 1].isLowSurrogate() && s[i - 2].isHighSurrogate() ? i - 2 : i - 1;
}

int editorNext(const QString& s, int i)
{
    if (i >= s.size()) return int(s.size());
    return i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

QColor editorAccent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

} // namespace

// ------------------------------------------------------------ text view

TavrinTextView::TavrinTextView(QString text, TextEditorHostView* host)
    : QWidget(host), host_(host), text_(std::move(text)), cursor_(int(text_.size())), anchor_(cursor_)
{
    undo_ = new QUndoStack(this);
    undo_->setObjectName("textUndoStack");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(QString::fromStdString(TextStrings::s("text.editor.a11y", "Text of the text layer")));
    setAccessibleDescription(QString::fromStdString(TextStrings::s(
        "text.editor.a11yHelp", "Return starts a new line. Ctrl+Return confirms, Escape discards.")));
}

QString TavrinTextView::string() const
{
    if (preedit_.isEmpty()) return text_;
    QString s = text_;
    s.insert(std::clamp(cursor_, 0, int(s.size())), preedit_);
    return s;
}

void TavrinTextView::setSelectedRange(int start, int end)
{
    const int n = int(text_.size());
    anchor_ = std::clamp(start, 0, n);
    cursor_ = std::clamp(end, anchor_, n);
    update();
}

void TavrinTextView::setFrame(const Frame& frame)
{
    frame_ = frame;
    update();
}

void TavrinTextView::changed()
{
    update();
    if (delegate) delegate->textDidChange();
}

void TavrinTextView::restore(const QString& text, int cursor, int anchor)
{
    text_ = text;
    preedit_.clear();
    cursor_ = std::clamp(cursor, 0, int(text_.size()));
    anchor_ = std::clamp(anchor, 0, int(text_.size()));
    changed();
}

void TavrinTextView::replaceSelection(const QString& text, bool mergeable)
{
    const EditorTypingStep::Snapshot before{text_, cursor_, anchor_};
    const int start = selectionStart();
    text_.replace(start, selectionEnd() - start, text);
    cursor_ = anchor_ = start + int(text.size());
    undo_->push(new EditorTypingStep(this, before, {text_, cursor_, anchor_}, mergeable));
}

void TavrinTextView::insertText(const QString& text)
{
    if (!editable_) return;
    replaceSelection(text, !text.contains(u'\n') && selectionStart() == selectionEnd());
    changed();
}

void TavrinTextView::moveCursor(int to, bool extend)
{
    cursor_ = std::clamp(to, 0, int(text_.size()));
    if (!extend) anchor_ = cursor_;
    update();
}

bool TavrinTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys that edit the text stay here instead of reaching the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Alt with a letter stays a menu mnemonic.
        const bool plainText = !key->text().isEmpty() && key->text()[0].isPrint() &&
                               !(mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier));
        static const int editingKeys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,   Qt::Key_Right,
                                          Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End,
                                          Qt::Key_Return,    Qt::Key_Enter,  Qt::Key_Escape, Qt::Key_Tab};
        const bool editing = std::find(std::begin(editingKeys), std::end(editingKeys), key->key()) !=
                             std::end(editingKeys);
        const bool clipboard = key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
                               key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste);
        const bool history = (key->matches(QKeySequence::Undo) && undo_->canUndo()) ||
                             (key->matches(QKeySequence::Redo) && undo_->canRedo());
        if (plainText || editing || clipboard || history) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TavrinTextView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool commits = (key == Qt::Key_Return && mods == Qt::ControlModifier) ||
                         (key == Qt::Key_Enter && (mods == Qt::ControlModifier || mods == Qt::NoModifier));
    if (commits) {
        // With no one listening (committing began) the key is swallowed.
        if (onCommit) onCommit();
        return;
    }
    if (key == Qt::Key_Escape && preedit_.isEmpty()) {
        if (onCancel) onCancel();
        return;
    }
    event->accept();
    if (!editable_) return;
    const bool extend = mods & Qt::ShiftModifier;
    if (event->matches(QKeySequence::Undo)) {
        undo_->undo();
    } else if (event->matches(QKeySequence::Redo)) {
        undo_->redo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        setSelectedRange(0, int(text_.size()));
    } else if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (selectionStart() == selectionEnd()) return;
        QApplication::clipboard()->setText(text_.mid(selectionStart(), selectionEnd() - selectionStart()));
        if (event->matches(QKeySequence::Cut)) insertText(QString());
    } else if (event->matches(QKeySequence::Paste)) {
        QString pasted = QApplication::clipboard()->text();
        pasted.replace("\r\n", "\n").replace(u'\r', u'\n');
        if (!pasted.isEmpty()) insertText(pasted);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        insertText(QStringLiteral("\n"));
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (selectionStart() == selectionEnd()) {
            if (key == Qt::Key_Backspace && cursor_ == 0) return;
            if (key == Qt::Key_Delete && cursor_ == text_.size()) return;
            anchor_ = key == Qt::Key_Backspace ? editorPrevious(text_, cursor_) : editorNext(text_, cursor_);
        }
        insertText(QString());
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (!extend && selectionStart() != selectionEnd())
            moveCursor(key == Qt::Key_Left ? selectionStart() : selectionEnd(), false);
        else
            moveCursor(key == Qt::Key_Left ? editorPrevious(text_, cursor_) : editorNext(text_, cursor_), extend);
    } else if (key == Qt::Key_Home || key == Qt::Key_End) {
        if (key == Qt::Key_Home) {
            const int lineStart = cursor_ == 0 ? -1 : int(text_.lastIndexOf(u'\n', cursor_ - 1));
            moveCursor(lineStart + 1, extend);
        } else {
            const qsizetype lineEnd = text_.indexOf(u'\n', cursor_);
            moveCursor(lineEnd < 0 ? int(text_.size()) : int(lineEnd), extend);
        }
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && delegate) {
        TextLayerModel m = delegate->model();
        m.text = text_.toStdString();
        const TextLayoutEngine::Caret c = TextLayoutEngine::caret(m, cursor_);
        const double y = c.top.y + c.height * (key == Qt::Key_Up ? -0.5 : 1.5);
        moveCursor(TextLayoutEngine::index(m, {c.top.x, y}), extend);
    } else if (!event->text().isEmpty() && event->text()[0].isPrint() &&
               !(mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        insertText(event->text());
    }
}

void TavrinTextView::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    if (!editable_) return;
    const QString commit = event->commitString();
    preedit_.clear();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            anchor_ = std::clamp(cursor_ + event->replacementStart(), 0, int(text_.size()));
            cursor_ = std::clamp(anchor_ + event->replacementLength(), anchor_, int(text_.size()));
        }
        replaceSelection(commit, false);
    } else if (!event->preeditString().isEmpty() && selectionStart() != selectionEnd()) {
        // The composition takes the selection's place.
        replaceSelection(QString(), false);
    }
    preedit_ = event->preeditString();
    changed();
}

QVariant TavrinTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return editable_;
    case Qt::ImCursorRectangle: return caretRect(cursor_ + int(preedit_.size()));
    case Qt::ImCursorPosition: return cursor_;
    case Qt::ImAnchorPosition: return anchor_;
    case Qt::ImSurroundingText: return text_;
    case Qt::ImCurrentSelection: return text_.mid(selectionStart(), selectionEnd() - selectionStart());
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QWidget::inputMethodQuery(query);
    }
}

QRectF TavrinTextView::caretRect(int index) const
{
    if (!delegate) return {};
    const TextLayerModel& m = delegate->model();
    const TextLayoutEngine::Caret c = TextLayoutEngine::caret(m, index);
    const QPointF a = host_->widgetPoint(delegate->documentPoint(c.top));
    const QPointF b = host_->widgetPoint(delegate->documentPoint({c.top.x, c.top.y + c.height}));
    return QRectF(a, b).normalized().adjusted(-1, 0, 1, 0);
}

void TavrinTextView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (!editable_ || !delegate || !preedit_.isEmpty()) return;
    TextLayerModel m = delegate->model();
    const core::PointF layer = delegate->layerPoint(host_->documentPoint(event->position()));
    moveCursor(TextLayoutEngine::index(m, layer), event->modifiers() & Qt::ShiftModifier);
}

void TavrinTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !editable_ || !delegate || !preedit_.isEmpty()) return;
    const core::PointF layer = delegate->layerPoint(host_->documentPoint(event->position()));
    moveCursor(TextLayoutEngine::index(delegate->model(), layer), true);
}

void TavrinTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (delegate) delegate->updateMask();
}

void TavrinTextView::paintEvent(QPaintEvent*)
{
    if (!delegate || !editable_) return;
    const TextLayerModel& m = delegate->model();
    const std::vector<TextLayoutEngine::Caret> carets = TextLayoutEngine::carets(m);
    if (carets.empty()) return;
    const auto at = [&](int i) { return carets[std::size_t(std::clamp(i, 0, int(carets.size()) - 1))]; };
    const auto map = [&](core::PointF layer) { return host_->widgetPoint(delegate->documentPoint(layer)); };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection: one band per line, between the first and the last caret on it.
    if (selectionStart() != selectionEnd() && preedit_.isEmpty()) {
        QColor band = QApplication::palette().color(QPalette::Highlight);
        band.setAlphaF(0.45f);
        int i = selectionStart();
        while (i < selectionEnd()) {
            int j = i;
            while (j < selectionEnd() && at(j + 1).top.y == at(i).top.y) ++j;
            const TextLayoutEngine::Caret a = at(i), b = at(std::max(j, i));
            double right = b.top.x;
            if (j == i) right = a.top.x + m.size * 0.3; // a line break: a short band
            const QPolygonF quad{map(a.top), map({right, a.top.y}), map({right, a.top.y + a.height}),
                                 map({a.top.x, a.top.y + a.height})};
            QPainterPath path;
            path.addPolygon(quad);
            painter.fillPath(path, band);
            i = std::max(j, i + 1);
        }
    }
    // The composition's underline, at the baseline of its characters.
    if (!preedit_.isEmpty()) {
        painter.setPen(QPen(editorAccent(), 1.5));
        const int start = cursor_, end = cursor_ + int(preedit_.size());
        const TextLayoutEngine::Caret a = at(start), b = at(end);
        const double depth = a.height * 0.85;
        painter.drawLine(map({a.top.x, a.top.y + depth}), map({b.top.x, b.top.y + depth}));
    }
    if (selectionStart() == selectionEnd()) {
        const TextLayoutEngine::Caret c = at(cursor_ + int(preedit_.size()));
        painter.setPen(QPen(editorAccent(), 1.5));
        painter.drawLine(map(c.top), map({c.top.x, c.top.y + c.height}));
    }
}

// ------------------------------------------------------------ controller

namespace {

/// The canvas's wrapper around the host: it gives the host back when the
/// canvas deletes it, so the editor's text and undo outlive a closing canvas.
class TextEditorAccessory : public QWidget {
public:
    explicit TextEditorAccessory(QPointer<TextEditorHostView> host) : host_(std::move(host))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (host_) {
            layout->addWidget(host_);
            host_->show();
        }
    }
    ~TextEditorAccessory() override
    {
        if (host_ && host_->parentWidget() == this) {
            host_->hide();
            host_->setParent(nullptr);
        }
    }

private:
    QPointer<TextEditorHostView> host_;
};

} // namespace

TextEditorController::TextEditorController(TextLayerModel model) : model_(std::move(model))
{
    host_ = new TextEditorHostView;
    auto* layout = new QVBoxLayout(host_);
    layout->setContentsMargins(0, 0, 0, 0);
    textView_ = new TavrinTextView(QString::fromStdString(model_.text), host_);
    layout->addWidget(textView_);
    textView_->delegate = this;
    usesSubstitute_ = FontCatalog::resolve(model_.font, model_.size).isSubstitute;
    layoutTextView();
}

TextEditorController::~TextEditorController()
{
    remove();
    delete host_;
}

core::ToolContext* TextEditorController::context() const
{
    const std::shared_ptr<ToolContextRef> ref = context_.lock();
    return ref ? ref->get() : nullptr;
}

core::PointF TextEditorController::documentPoint(core::PointF layerPoint) const
{
    return model_.transform.affine().apply(layerPoint);
}

core::PointF TextEditorController::layerPoint(core::PointF documentPoint) const
{
    return model_.transform.affine().inverted().apply(documentPoint);
}

void TextEditorController::setModel(const TextLayerModel& model)
{
    const TextLayerModel previous = model_;
    model_ = model;
    model_.text = textView_->string().toStdString();
    if (!(previous.font == model_.font) || previous.size != model_.size)
        usesSubstitute_ = FontCatalog::resolve(model_.font, model_.size).isSubstitute;
    layoutTextView();
}

core::RectF TextEditorController::mappedBox(double grow) const
{
    return model_.transform.affine().apply(geometry_.box.insetBy(-grow, -grow));
}

void TextEditorController::layoutTextView()
{
    geometry_ = TextLayoutEngine::geometry(model_, true);
    geometry_.usesSubstituteFont = usesSubstitute_;
    const ContentMatrix& t = model_.transform;
    double sx = std::hypot(t.a, t.b), sy = 1, rotation = 0;
    if (sx > 1e-12) {
        rotation = std::atan2(t.b, t.a);
        sy = std::max(std::abs(t.a * t.d - t.b * t.c) / sx, 1e-12);
    } else {
        sx = 1;
    }
    const core::PointF origin = documentPoint({geometry_.box.x, geometry_.box.y});
    textView_->setBoundsSize({geometry_.box.width, geometry_.box.height});
    textView_->setFrame({origin, {sx * geometry_.box.width, sy * geometry_.box.height}, rotation * 180 / std::numbers::pi});
    updateMask();
    textView_->update();
    ensureHostCovers();
}

void TextEditorController::updateMask()
{
    if (!host_ || host_->width() <= 0) return;
    QPolygonF polygon;
    const core::RectF grown = geometry_.box.insetBy(-2, -2);
    for (core::PointF p : {core::PointF{grown.minX(), grown.minY()}, core::PointF{grown.maxX(), grown.minY()},
                           core::PointF{grown.maxX(), grown.maxY()}, core::PointF{grown.minX(), grown.maxY()}})
        polygon << host_->widgetPoint(documentPoint(p));
    // Set on the host and on the canvas's wrapper around it: the wrapper's
    // mask lets the pointer through, the host's keeps the view painting.
    const QRegion region(polygon.toPolygon(), Qt::OddEvenFill);
    host_->setMask(region);
    if (QWidget* wrapper = host_->parentWidget()) wrapper->setMask(region);
}

core::RectF TextEditorController::hostRect(const TextLayerModel& model) const
{
    core::RectF rect = model.transform.affine().apply(TextLayoutEngine::geometry(model, true).box.insetBy(-2, -2));
    if (core::ToolContext* ctx = context()) {
        const core::CanvasInfo& canvas = ctx->document().state().canvas;
        rect = rect.united(core::RectF{0, 0, double(canvas.size.width), double(canvas.size.height)});
    }
    const double margin = std::max(4 * model.size, 64.0);
    rect = rect.insetBy(-margin, -margin);
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    return {x0, y0, std::ceil(rect.maxX()) - x0, std::ceil(rect.maxY()) - y0};
}

void TextEditorController::placeHost()
{
    core::ToolContext* ctx = context();
    if (!ctx) return;
    const core::RectF rect = hostRect(model_);
    if (rect.width > 0 && rect.height > 0) host_->documentRect = rect;
    QPointer<TextEditorHostView> host = host_;
    const core::ViewRequest request = widgetRequest([host]() -> QWidget* { return new TextEditorAccessory(host); });
    ctx->showCanvasAccessory(request, host_->documentRect);
    layoutTextView();
}

void TextEditorController::show(const std::shared_ptr<ToolContextRef>& context)
{
    context_ = context;
    placeHost();
}

void TextEditorController::ensureHostCovers()
{
    if (!context() || !(host_->documentRect.width > 0) || reshowScheduled_) return;
    const core::RectF box = mappedBox(2);
    const core::RectF& r = host_->documentRect;
    if (box.minX() >= r.minX() && box.minY() >= r.minY() && box.maxX() <= r.maxX() && box.maxY() <= r.maxY()) return;
    reshowScheduled_ = true;
    QTimer::singleShot(0, this, [this] { reshowHost(); });
}

void TextEditorController::reshowHost()
{
    reshowScheduled_ = false;
    if (!context()) return;
    const core::RectF box = mappedBox(2);
    const core::RectF& r = host_->documentRect;
    if (box.minX() >= r.minX() && box.minY() >= r.minY() && box.maxX() <= r.maxX() && box.maxY() <= r.maxY()) return;
    const bool hadFocus = textView_->hasFocus();
    const int anchor = textView_->selectionStart() == textView_->selectionEnd() ? textView_->selectionStart()
                                                                                   : textView_->selectionStart();
    const int cursor = textView_->selectionEnd();
    ++reshowCount_;
    placeHost();
    textView_->setSelectedRange(anchor, cursor);
    if (hadFocus) textView_->setFocus(Qt::OtherFocusReason);
}

void TextEditorController::focus()
{
    if (!host_->window() || !host_->isVisible()) return;
    if (QApplication::focusWidget() != textView_) textView_->setFocus(Qt::OtherFocusReason);
}

void TextEditorController::placeCaret(core::PointF point)
{
    const int index = TextLayoutEngine::index(model_, layerPoint(point));
    const int length = int(textView_->committedText().size());
    const int at = index < 0 || index > length ? length : index;
    textView_->setSelectedRange(at, at);
}

void TextEditorController::remove()
{
    if (!host_) return;
    const bool hadFocus = textView_ && textView_->hasFocus();
    core::ToolContext* ctx = context();
    host_->hide();
    // Out of the canvas's wrapper before the canvas deletes the wrapper.
    host_->setParent(nullptr);
    if (ctx) ctx->removeCanvasAccessory(accessoryID);
    if (textView_) textView_->delegate = nullptr;
    context_.reset();
    if (hadFocus && ctx) ctx->focusCanvas();
}

void TextEditorController::textDidChange()
{
    model_.text = textView_->string().toStdString();
    layoutTextView();
    if (onTextChange) onTextChange(model_);
}

} // namespace tavrin::text
