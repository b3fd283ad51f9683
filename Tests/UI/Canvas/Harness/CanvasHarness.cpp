// A small program that opens one canvas window over a document, for tests and
// reviewers: canvas size and background, zoom, rulers, the pixel grid, a
// selection outline, a screenshot to a file, quitting after a time.
//
//   CanvasHarness [--size 1000x800] [--background white|transparent|gradient|#rrggbb]
//                 [--window 900x700] [--zoom fit|<factor>] [--rulers]
//                 [--grid <pixels>] [--selection x,y,w,h]
//                 [--screenshot file.png] [--quit-after <milliseconds>]
//
// The screenshot is taken once the display has caught up and a frame showing
// it has been painted; the program then quits. Exit status 2 for bad arguments.
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/DisplaySource.h"
#include "UI/Canvas/RulerView.h"
#include "Core/Model/ViewportModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <optional>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

struct Options {
    core::PixelSize size{1000, 800};
    std::optional<QColor> background = QColor(Qt::white);
    bool gradient = false;  // a dark grey ramp from left to right instead of a colour
    QSize window{900, 700};
    std::optional<double> zoom;  // none: fit
    bool rulers = false;
    int grid = 0;
    std::optional<QRect> selection;
    QString screenshot;
    int quitAfter = 0;
};

bool parseSize(const QString& text, int& w, int& h)
{
    const QStringList parts = text.split('x');
    bool a = false, b = false;
    if (parts.size() == 2) {
        w = parts[0].toInt(&a);
        h = parts[1].toInt(&b);
    }
    return a && b && w > 0 && h > 0 && w <= 100000 && h <= 100000;
}

std::optional<Options> parse(const QStringList& args, QString& error)
{
    QCommandLineParser p;
    p.addOptions({{"size", "", "WxH"}, {"background", "", "colour"}, {"window", "", "WxH"}, {"zoom", "", "fit|factor"},
                  {"rulers", ""}, {"grid", "", "pixels"}, {"selection", "", "x,y,w,h"}, {"screenshot", "", "file"},
                  {"quit-after", "", "ms"}});
    if (!p.parse(args)) {
        error = p.errorText();
        return std::nullopt;
    }
    Options o;
    int w = 0, h = 0;
    if (p.isSet("size")) {
        if (!parseSize(p.value("size"), w, h)) return error = "bad --size", std::nullopt;
        o.size = {w, h};
    }
    if (p.isSet("window")) {
        if (!parseSize(p.value("window"), w, h)) return error = "bad --window", std::nullopt;
        o.window = {w, h};
    }
    if (p.isSet("background")) {
        const QString b = p.value("background");
        if (b == "transparent")
            o.background.reset();
        else if (b == "gradient")
            o.gradient = true;
        else if (QColor c(b); c.isValid())
            o.background = c;
        else
            return error = "bad --background", std::nullopt;
    }
    if (p.isSet("zoom") && p.value("zoom") != "fit") {
        bool ok = false;
        const double z = p.value("zoom").toDouble(&ok);
        if (!ok || !(z > 0)) return error = "bad --zoom", std::nullopt;
        o.zoom = z;
    }
    o.rulers = p.isSet("rulers");
    if (p.isSet("grid")) {
        bool ok = false;
        o.grid = p.value("grid").toInt(&ok);
        if (!ok || o.grid < 1) return error = "bad --grid", std::nullopt;
    }
    if (p.isSet("selection")) {
        const QStringList s = p.value("selection").split(',');
        int v[4] = {};
        bool ok = s.size() == 4;
        for (int i = 0; ok && i < 4; ++i) v[i] = s[i].toInt(&ok);
        if (!ok || v[2] <= 0 || v[3] <= 0) return error = "bad --selection", std::nullopt;
        o.selection = QRect(v[0], v[1], v[2], v[3]);
    }
    o.screenshot = p.value("screenshot");
    if (p.isSet("quit-after")) {
        bool ok = false;
        o.quitAfter = p.value("quit-after").toInt(&ok);
        if (!ok || o.quitAfter < 0) return error = "bad --quit-after", std::nullopt;
    }
    return o;
}

core::DocumentState makeDocument(const Options& o)
{
    core::CanvasInfo canvas(o.size, {}, 72);
    if (!o.background) return core::DocumentState(canvas, {}, {});
    core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
    const QColor c = *o.background;
    core::LayerPixelMap pixels;
    core::TileGrid grid = core::TileGrid::filled(
        core::RGBAColor(float(c.redF()), float(c.greenF()), float(c.blueF()), 1), core::PixelRect(o.size));
    if (o.gradient) {
        core::RGBABuffer ramp = core::RGBABuffer::uninitialized(core::PixelRect(o.size));
        for (std::int64_t y = 0; y < o.size.height; ++y)
            for (std::int64_t x = 0; x < o.size.width; ++x) {
                const float v = 0.05f + 0.4f * float(x) / float(o.size.width);
                ramp.pixels[std::size_t(y * o.size.width + x)] = {v, v, v, 1};
            }
        grid = grid.writing(ramp);
    }
    pixels[node.id] = {grid, std::nullopt};
    return core::DocumentState(canvas, {node}, pixels);
}

// The least of a canvas controller: keeps the viewport, the renderer, the
// rulers and the overlay in step.
class HarnessController : public CanvasViewController {
public:
    HarnessController(const Options& o, ViewportModel& viewport, DisplayRenderer* renderer,
                      CanvasContainerView& container)
        : options_(o), viewport_(viewport), renderer_(renderer), container_(container)
    {
    }
    ViewportModel* viewport() override { return &viewport_; }
    void viewDidLayout() override
    {
        CanvasView* canvas = container_.canvas();
        viewport_.setBackingScale(canvas->devicePixelRatioF());
        viewport_.setViewSize({double(canvas->width()), double(canvas->height())});
        if (!placed_ && canvas->width() > 0) {
            placed_ = true;
            if (options_.zoom)
                viewport_.setZoom(*options_.zoom, core::PointF{0, 0});
            else
                viewport_.zoomToFit(options_.size);
        }
        viewportChanged();
    }
    void requestDraw() override
    {
        if (renderer_) renderer_->requestFrame();
    }
    void scroll(const core::ScrollEvent& e) override
    {
        const core::PointF o = viewport_.origin();
        viewport_.setOrigin({o.x + e.deltaX * (e.hasPreciseDeltas ? 1 : 40), o.y + e.deltaY * (e.hasPreciseDeltas ? 1 : 40)});
        viewportChanged();
    }
    void updateRulerPointer(std::optional<core::PointF> p) override
    {
        container_.horizontalRuler()->pointer = p ? std::optional<double>(p->x) : std::nullopt;
        container_.verticalRuler()->pointer = p ? std::optional<double>(p->y) : std::nullopt;
        container_.horizontalRuler()->update();
        container_.verticalRuler()->update();
    }

    void viewportChanged()
    {
        updateRulers();
        updateOverlay();
        if (!renderer_) return;
        if (renderer_->targetLevel() != renderer_->level()) {
            renderer_->scheduleComposite();
        } else {
            for (const core::TileCoord& c : renderer_->visibleTiles(renderer_->level()))
                if (!renderer_->isCurrentOrPending({renderer_->level(), c})) {
                    renderer_->scheduleComposite();
                    break;
                }
        }
        renderer_->requestFrame();
    }

private:
    void updateRulers()
    {
        const double p = viewport_.pointsPerPixel();
        for (RulerView* r : {container_.horizontalRuler(), container_.verticalRuler()}) {
            const bool h = r->orientation() == RulerView::Orientation::horizontal;
            r->pointsPerPixel = p;
            r->originInView = h ? viewport_.origin().x : viewport_.origin().y;
            r->canvasExtent = double(h ? options_.size.width : options_.size.height);
            r->scale = core::RulerScale(core::RulerUnit::pixels, 72, r->canvasExtent, p);
            r->update();
        }
    }
    void updateOverlay()
    {
        CanvasOverlayView* overlay = container_.overlay();
        auto toView = [&](double x, double y) {
            const core::PointF v = viewport_.viewPoint({x, y});
            return QPointF(v.x, v.y);
        };
        if (options_.grid > 0) {
            QPainterPath grid;
            for (std::int64_t x = options_.grid; x < options_.size.width; x += options_.grid) {
                grid.moveTo(toView(double(x), 0));
                grid.lineTo(toView(double(x), double(options_.size.height)));
            }
            for (std::int64_t y = options_.grid; y < options_.size.height; y += options_.grid) {
                grid.moveTo(toView(0, double(y)));
                grid.lineTo(toView(double(options_.size.width), double(y)));
            }
            overlay->gridLayer.path = grid;
            overlay->gridLayer.stroke = QColor(0, 160, 255, 160);
        }
        if (options_.selection) {
            const QRect s = *options_.selection;
            QPainterPath path;
            path.addRect(QRectF(toView(s.x(), s.y()), toView(s.x() + s.width(), s.y() + s.height())));
            overlay->setSelectionPath(path, true);
        }
        overlay->update();
    }

    Options options_;
    ViewportModel& viewport_;
    DisplayRenderer* renderer_;
    CanvasContainerView& container_;
    bool placed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString error;
    const std::optional<Options> options = parse(app.arguments(), error);
    if (!options) {
        std::fprintf(stderr, "CanvasHarness: %s\n", qPrintable(error));
        return 2;
    }
    PipelineWarmup::start(DisplayDevice::systemDefault());

    DocumentDisplaySource source(makeDocument(*options));
    ViewportModel viewport;
    std::unique_ptr<DisplayRenderer> renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
    auto* canvas = new CanvasView;
    CanvasContainerView container(canvas);
    HarnessController controller(*options, viewport, renderer.get(), container);
    if (renderer) {
        renderer->session = &source;
        renderer->viewport = &viewport;
        canvas->setRenderer(renderer.get());
    }
    canvas->controller = &controller;
    container.setShowsRulers(options->rulers);
    container.resize(options->window);
    container.setWindowTitle("Canvas");
    container.show();

    const auto started = std::chrono::steady_clock::now();
    // The frame count and time at which the display was last seen settled; the
    // shot waits until it has stayed settled, with no new frame, for a while, so
    // that a loaded machine's late paints and server round trips are in it.
    std::int64_t framesAtIdle = -1;
    auto idleSince = started;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (!options->screenshot.isEmpty()) {
            // Settled: nothing composites and a frame has been painted since.
            const bool idle = !renderer || (!renderer->isBusy() && renderer->framesInFlight() == 0 &&
                                            renderer->framesCommitted() > 0);
            const std::int64_t frames = renderer ? renderer->framesCommitted() : 0;
            if (!idle) {
                framesAtIdle = -1;
            } else if (framesAtIdle != frames) {
                framesAtIdle = frames;
                idleSince = std::chrono::steady_clock::now();
            }
            const bool settled = idle && std::chrono::steady_clock::now() - idleSince >= std::chrono::milliseconds(250);
            if ((settled && ms.count() > 300) || (options->quitAfter > 0 && ms.count() >= options->quitAfter)) {
                QPixmap shot;
                if (QScreen* screen = container.screen(); screen && QGuiApplication::platformName() == "xcb")
                    shot = screen->grabWindow(container.winId());
                if (shot.isNull()) shot = container.grab();
                const bool saved = shot.save(options->screenshot, "PNG");
                if (!saved) std::fprintf(stderr, "CanvasHarness: cannot write %s\n", qPrintable(options->screenshot));
                app.exit(saved ? 0 : 1);
                return;
            }
        }
        if (options->quitAfter > 0 && ms.count() >= options->quitAfter) app.quit();
    });
    poll.start();
    return app.exec();
}
