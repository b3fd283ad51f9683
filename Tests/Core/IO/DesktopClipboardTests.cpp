// The desktop clipboard between Tavrin and other programs, on a virtual X
// display that the test starts: a child test process plays Tavrin, xclip
// plays the other program.
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/IO/ImportErrors.h"
#include "Core/IO/LayerTransferPasteboard.h"

#include "ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"
#include "Core/Support/XClip.h"
#include "SampleImages.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

constexpr const char* childVariable = "TAVRIN_CLIPBOARD_CHILD";
constexpr const char* pasteVariable = "TAVRIN_PASTE_CHILD";

/// The layer the child copies: 3 × 2 pixels of known colours.
DocumentState copiedDocument(LayerID& layer)
{
    const PixelRect rect{5, 5, 3, 2};
    RGBABuffer pixels{rect, std::vector<Float4>{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                                {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0, 0, 0.5f}, {0, 0, 0, 0}}};
    LayerNode node(LayerID::make(), "Copied", LayerKind::pixel());
    layer = node.id;
    std::unordered_map<LayerID, LayerPixels> map{
        {node.id, LayerPixels{TileGrid(TileFormat::rgba16Float).writing(pixels), std::nullopt}}};
    return DocumentState(CanvasInfo({20, 20}, ColorProfile::sRGB(), 72), {node}, map);
}

/// An X server of its own on a display it chose, ended by its process id.
class VirtualDisplay {
public:
    VirtualDisplay() { display_.startOnFreeDisplay("320x240x24"); }
    std::string name() const { return display_.display().toStdString(); }

private:
    tavrin::tests::VirtualDisplay display_;
};

QByteArray xclip(const std::string& display, const QStringList& arguments)
{
    return tavrin::tests::xclip(QString::fromStdString(display), arguments);
}

} // namespace

// The child: copies the layer to the desktop clipboard and serves it until told to stop.
TEST(DesktopClipboard, ChildCopiesALayer)
{
    if (!std::getenv(childVariable)) GTEST_SKIP() << "run by DesktopClipboard.OtherProgramsPasteACopiedLayerAsPNG";
    LayerID layer;
    const DocumentState state = copiedDocument(layer);
    const LayerTransfer transfer = LayerTransfer::make(state, layer, std::nullopt, "Copied", std::nullopt, false);
    LayerTransferStore::shared().begin(transfer);
    QGuiApplication::clipboard()->setMimeData(LayerTransferPasteboard::item(transfer).release());

    QEventLoop loop;
    QSocketNotifier commands(childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    reportToParent("ready");
    loop.exec();
    LayerTransferStore::shared().endAll();
}

TEST(DesktopClipboard, OtherProgramsPasteACopiedLayerAsPNG)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";

    ChildTest child("DesktopClipboard.ChildCopiesALayer",
                    {{childVariable, "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    ASSERT_EQ(child.receive(), "ready");

    const QByteArray targets = xclip(display.name(), {"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/tiff")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("local.tavrin.layer-transfer")) << targets.toStdString();

    const QByteArray png = xclip(display.name(), {"-selection", "clipboard", "-t", "image/png", "-o"});
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull()) << "no PNG on the clipboard (" << png.size() << " bytes)";
    ASSERT_EQ(image.size(), QSize(3, 2));
    const QColor expected[6] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                QColor(128, 128, 128), QColor(255, 0, 0, 128), QColor(0, 0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
        const QColor actual = image.pixelColor(i % 3, i / 3);
        EXPECT_EQ(actual.alpha(), expected[i].alpha()) << i;
        if (expected[i].alpha() == 0) continue;
        EXPECT_NEAR(actual.red(), expected[i].red(), 1) << i;
        EXPECT_NEAR(actual.green(), expected[i].green(), 1) << i;
        EXPECT_NEAR(actual.blue(), expected[i].blue(), 1) << i;
    }

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
}

// The child: reads the picture another program put on the clipboard.
TEST(DesktopClipboard, ChildPastesAPicture)
{
    if (!std::getenv(pasteVariable)) GTEST_SKIP() << "run by DesktopClipboard.TavrinPastesAPictureFromAnotherProgram";
    // The owner answers over the X server; on a loaded machine its answer can come
    // after Qt has stopped waiting for it, and a person pasting would simply try
    // again, so the child asks a few times before it reports nothing.
    const QMimeData* data = nullptr;
    for (int attempt = 0; attempt < 6; ++attempt) {
        data = QGuiApplication::clipboard()->mimeData();
        if (ClipboardImage::hasImage(data)) break;
        QThread::msleep(250);
        QCoreApplication::processEvents();
    }
    if (!ClipboardImage::hasImage(data)) {
        reportToParent("no image");
        return;
    }
    try {
        const std::optional<DocumentSource> source = ClipboardImage::source(data);
        reportToParent(source ? std::to_string(source->pixelSize.width) + "x" +
                                    std::to_string(source->pixelSize.height) + " " + source->utType
                              : "none");
    } catch (const std::exception& error) {
        reportToParent(std::string("error ") + error.what());
    }
}

TEST(DesktopClipboard, TavrinPastesAPictureFromAnotherProgram)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty())
        GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "the virtual display did not start";

    QTemporaryDir folder;
    const QString file = folder.filePath("copied.png");
    {
        const std::vector<std::uint16_t> samples(7 * 5 * 3, 90);
        const sample::Bytes png = sample::png(7, 5, 8, 2, samples);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(png.data()), qint64(png.size()));
    }
    // xclip keeps the clipboard in the foreground until it is ended.
    tavrin::tests::XClipOwner owner(QString::fromStdString(display.name()), "image/png", file);
    ASSERT_TRUE(owner.isOffering()) << owner.diagnosis().toStdString();

    ChildTest child("DesktopClipboard.ChildPastesAPicture",
                    {{pasteVariable, "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}});
    EXPECT_EQ(child.receive(), "7x5 public.png");
    EXPECT_EQ(child.wait(), 0);
}

TEST(DesktopClipboard, PastedDataIsReadOrRefusedClearly)
{
    EXPECT_FALSE(ClipboardImage::hasImage(nullptr));
    QMimeData text;
    text.setText("words");
    EXPECT_FALSE(ClipboardImage::hasImage(&text));
    EXPECT_FALSE(ClipboardImage::source(&text));

    const std::vector<std::uint16_t> samples(4 * 3 * 3, 10);
    const sample::Bytes png = sample::png(4, 3, 8, 2, samples);
    QMimeData encoded;
    encoded.setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    ASSERT_TRUE(ClipboardImage::hasImage(&encoded));
    EXPECT_EQ(ClipboardImage::source(&encoded)->pixelSize, (PixelSize{4, 3}));

    QMimeData inProcess;
    QImage picture(6, 2, QImage::Format_RGBA8888);
    picture.fill(Qt::red);
    inProcess.setImageData(picture);
    ASSERT_TRUE(ClipboardImage::hasImage(&inProcess));
    EXPECT_EQ(ClipboardImage::source(&inProcess)->pixelSize, (PixelSize{6, 2}));

    // A damaged picture is refused with the import error, not read.
    QMimeData damaged;
    static const char damagedBytes[] = "\x89PNG\r\n\x1a\n garbage";
    damaged.setData("image/png", QByteArray(damagedBytes, sizeof damagedBytes - 1));
    EXPECT_THROW(ClipboardImage::source(&damaged), ImportError);
}
