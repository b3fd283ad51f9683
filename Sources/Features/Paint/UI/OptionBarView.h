#pragma once
// One section of a paint tool's options bar: a strip of small controls, each
// bound to one field of the tool's options. A control writes the store at
// once; every change of the store's value, whatever made it, refreshes every
// control, and the strip lays itself out again only when its size changed.
// Return in a number field hands the keyboard back to the canvas.
//
// Thread safety: main thread only.
#include "Features/Paint/Model/PaintOptions.h"
#include "UI/Widgets/OptionRow.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSlider;

namespace tavrin::paint {

/// An image-only on/off button painting its own tinted background.
class OptionToggleButton : public QToolButton {
public:
    explicit OptionToggleButton(QWidget* parent = nullptr);
    /// Sets the state, the tint and the spoken value.
    void showOn(bool on);
    /// "on" or "off" in the paint texts.
    static QString spokenValue(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// What every bar shares whatever its options type.
class OptionBarBase : public ui::OptionRowView {
public:
    explicit OptionBarBase(std::function<void()> focusCanvas);

    /// Hands the keyboard back to the canvas; nothing when none was given.
    void focusCanvas() const
    {
        if (focusCanvas_) focusCanvas_();
    }
    /// Shows a transient pop-over under the anchor; it closes on a click outside it.
    static QWidget* present(QWidget* content, QWidget* anchor);
    /// Puts a view into a 12-point margin of the given width, then `present`.
    static QWidget* present(QWidget* view, int width, QWidget* anchor);
    /// A row of spacing 4 of the views, with their fixed widths and sizes.
    ui::OptionRowView* row(const std::vector<QWidget*>& views,
                           const std::vector<std::pair<QWidget*, int>>& widths = {},
                           const std::vector<std::pair<QWidget*, QSize>>& sizes = {});
    /// After controls changed their visibility or fixed sizes: lays the bar
    /// and its rows out again and tells the bar's parent when the size changed.
    void relayoutIfChanged(QSize before);

private:
    std::function<void()> focusCanvas_;
};

/// A menu item: a value and its title.
template <class V>
struct MenuItem {
    V value;
    QString title;
};

/// A segment: a value, its title (the tool tip) and its image.
template <class V>
struct SegmentItem {
    V value;
    QString title;
    QIcon image;
};

template <class Options>
class OptionBarView : public OptionBarBase {
public:
    using Visibility = std::function<bool(const Options&)>;
    using Refresher = std::function<void(const Options&)>;

    OptionBarView(ToolOptionsStore<Options>& store, std::function<void()> focusCanvas)
        : OptionBarBase(std::move(focusCanvas)), store_(&store)
    {
        subscription_ = store.property().observe([this] { refresh(); });
    }

    /// False once the store is gone; then no control reads or writes it.
    bool hasStore() const { return subscription_.isActive(); }
    ToolOptionsStore<Options>* store() const { return hasStore() ? store_ : nullptr; }
    /// The store's current value (defaults when the store is gone).
    Options value() const { return hasStore() ? store_->value() : Options{}; }
    void setValue(Options v)
    {
        if (hasStore()) store_->setValue(std::move(v));
    }
    template <class V>
    void assign(V Options::*field, V v)
    {
        if (!hasStore()) return;
        Options o = store_->value();
        o.*field = std::move(v);
        store_->setValue(std::move(o));
    }

    /// Shows the store's value in every control.
    void refresh()
    {
        if (!hasStore()) return;
        const QSize before = measuredSize();
        const Options v = store_->value();
        for (const Refresher& r : refreshers) r(v);
        relayoutIfChanged(before);
    }

    /// Adds a control with its visibility rule and refresher.
    void add(QWidget* view, std::optional<QSize> size, Visibility visible, Refresher refresh)
    {
        addView(view);
        if (size) fixedSizes[view] = *size;
        QPointer<QWidget> weak(view);
        refreshers.push_back([weak, visible = std::move(visible), refresh = std::move(refresh)](const Options& v) {
            if (!weak) return;
            if (visible) weak->setHidden(!visible(v));
            if (refresh) refresh(v);
        });
    }

    // ------------------------------------------------------------------ builders
    template <class V>
    void menu(const QString& title, V Options::*field, const std::vector<std::vector<MenuItem<V>>>& groups,
              Visibility visible = {});
    void percent(const QString& title, const std::optional<QString>& accessibilityTitle,
                 const QStringList& inputLabels, ui::DoubleRange range, double Options::*field,
                 Visibility visible = {});
    void integer(const QString& title, double Options::*field, ui::DoubleRange range);
    void checkbox(const QString& title, bool Options::*field, Visibility visible = {});
    void iconToggle(const std::string& symbol, const QString& title, bool Options::*field);
    template <class V>
    void segments(const QString& title, V Options::*field, const std::vector<SegmentItem<V>>& items);
    void resetButton();

    std::vector<Refresher> refreshers;

private:
    ToolOptionsStore<Options>* store_;
    core::Subscription subscription_;
};

} // namespace tavrin::paint

#include "Features/Paint/UI/OptionBarBuilders.h"
