#pragma once
// One thumbnail of a layer row: the picture of a layer's pixels or mask (or a
// symbol for layers without pixels of their own) over a checkerboard, with a
// thin border, a red cross for a disabled mask and an accent frame for the
// part edits go to. Setting a field does not redraw: the setter's caller asks.
//
// Thread safety: main thread only.
#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace tavrin::layers {

class ThumbnailView : public QWidget {
public:
    explicit ThumbnailView(QWidget* parent = nullptr);

    QImage image;
    std::optional<std::string> symbolName;
    bool showsCheckerboard = true;
    bool isTarget = false;
    bool isCrossedOut = false;

    QSize sizeHint() const override { return {28, 28}; }
    /// Where the picture goes inside `r`: the image fitted into `r` inset by 2
    /// and centred, widened to whole points; `r` inset by 2 without an image.
    QRectF contentRect(const QRectF& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void drawCheckerboard(QPainter& painter, const QRectF& r);
};

} // namespace tavrin::layers
