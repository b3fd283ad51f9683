#pragma once
// The two small views the tone editors share:
// - ChannelPicker: "Channel" and a pop-up of the tone channels (RGB, Red,
//   Green, Blue) bound to the channel an editor works on. Showing the bound
//   channel never writes it back; choosing the channel already bound writes
//   nothing.
// - ChannelHistogramView: one histogram channel as a filled silhouette on a
//   faint background, with vertical marker lines over it. The scale is set by
//   the interior bins only, so a heap of pure black or pure white pixels does
//   not flatten the rest; those end bins are cut at the top instead.
//
// Thread safety: main thread only.
#include "Core/Storage/PixelExport.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QComboBox;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

class ChannelPicker final : public QWidget {
    Q_OBJECT
public:
    ChannelPicker(std::function<ToneChannel()> get, std::function<void(ToneChannel)> set, QWidget* parent = nullptr);

    QComboBox* popUp() const { return popUp_; }
    /// Shows the bound channel again; writes nothing.
    void refresh();

private:
    void changed(int index);

    std::function<ToneChannel()> get_;
    std::function<void(ToneChannel)> set_;
    QComboBox* popUp_ = nullptr;
};

class ChannelHistogramView final : public QWidget {
    Q_OBJECT
public:
    using Bins = std::vector<std::uint64_t>;

    explicit ChannelHistogramView(QWidget* parent = nullptr);

    void setBins(std::optional<Bins> bins);
    void setMarkers(std::vector<double> markers);
    void setTint(const QColor& tint);
    const std::optional<Bins>& bins() const { return bins_; }
    const std::vector<double>& markers() const { return markers_; }

    /// The silhouette's outline in a w × h area (y down): (0, h), one point
    /// per bin, then (w, h); none for fewer than two bins.
    static std::vector<QPointF> silhouette(std::span<const std::uint64_t> bins, double w, double h);
    /// Where a marker's line is drawn across a width w: at the nearest edge
    /// for a position outside 0 … 1.
    static double markerX(double marker, double w);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Bins> bins_;
    std::vector<double> markers_;
    QColor tint_;
};

/// Each time `owner` comes on screen, asks the context once for the histogram
/// of what the tone editors measure (the document's source, or the visible
/// image without a document) and hands the answer, present or not, to
/// `deliver`. An answer that arrives after `owner` has gone is dropped.
/// Nothing happens without a context.
void fetchHistogramOnShow(QWidget* owner, std::shared_ptr<core::EditorContext> context,
                          std::function<void(std::optional<core::Histogram>)> deliver);

} // namespace tavrin::effects
