// Paste Into with another program owning the desktop clipboard: on a virtual
// X display the test starts, xclip offers an image and a child test process,
// standing for Tavrin, pastes it into a selection.
#include "Features/Layers/Commands/PasteInto.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Support/VirtualDisplay.h"
#include "Core/Support/XClip.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using namespace tavrin::core::testing;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::XClipOwner;

namespace {

constexpr const char* pasteIntoChildVariable = "TAVRIN_PASTE_INTO_CHILD";

bool pasteIntoToolsMissing()
{
    return QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty();
}

/// A 100 × 100 opaque green image in `format`, compressed.
// (A TIFF offered by xclip reaches Qt's X11 clipboard as an empty answer
// here, so only the PNG road is shown on the desktop; the TIFF-only
// pasteboard is covered by the layers library's own tests.)
QByteArray pasteIntoImage(const char* format)
{
    QImage image(100, 100, QImage::Format_RGBA8888);
    image.fill(QColor(0, 255, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setCompression(1);
    writer.write(image);
    return bytes;
}

/// A PNG whose header states 400,000 × 1 pixels, with nothing behind it.
QByteArray pasteIntoHugeHeader()
{
    QImage one(1, 1, QImage::Format_RGBA8888);
    one.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    one.save(&buffer, "PNG");
    const auto put32 = [&png](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 400'000);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= std::uint8_t(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, ~crc);
    return png.left(33);
}

std::string pasteIntoRole()
{
    const char* value = std::getenv(pasteIntoChildVariable);
    return value ? value : "";
}

/// Offers `bytes` as `type` through xclip, pastes in a child and answers its report.
std::string pasteIntoRun(const QByteArray& bytes, const QString& type)
{
    VirtualDisplay display;
    if (!display.startOnFreeDisplay("320x240x24")) return "no display";
    QTemporaryDir folder;
    const QString file = folder.filePath("offered");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return "no file";
        out.write(bytes);
    }
    XClipOwner owner(display.display(), type, file);
    if (!owner.isOffering()) return "xclip did not offer " + type.toStdString();
    ChildTest child("PasteIntoDesktop.Child", {{pasteIntoChildVariable, "paste"},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"DISPLAY", display.display().toStdString()}});
    std::string report = child.receive();
    child.wait();
    return report;
}

} // namespace

TEST(PasteIntoDesktop, Child)
{
    if (pasteIntoRole().empty()) GTEST_SKIP() << "run by the other PasteIntoDesktop tests";
    // An ordinary run reads the desktop clipboard; the owner answers over the
    // X server, so the child asks a few times as a person would paste again.
    Pasteboard& desktop = Pasteboard::general();
    for (int attempt = 0; attempt < 8 && (!desktop.mimeData() || desktop.mimeData()->formats().isEmpty());
         ++attempt) {
        QThread::msleep(250);
        QCoreApplication::processEvents();
    }
    DocumentState start = document({300, 200}, {pixelLayer("Background")});
    start.selection = Selection(maskGrid(PixelRect(10, 20, 200, 100), 1), PixelRect(10, 20, 200, 100));
    start.activeLayerID = start.layers[0].id;
    auto session = makeSession(start);
    try {
        runSync(layers::PasteInto::perform(*session, desktop));
    } catch (const std::exception& error) {
        reportToParent(std::string("error ") + error.what() + " layers " +
                       std::to_string(session->state().layers.size()));
        return;
    }
    const DocumentState& state = session->state();
    if (state.layers.size() != 2) {
        std::string offered;
        if (const QMimeData* mime = desktop.mimeData())
            for (const QString& format : mime->formats())
                offered += " " + format.toStdString() + ":" + std::to_string(mime->data(format).size());
        reportToParent("nothing pasted; offered" + offered);
        return;
    }
    const TileGrid& grid = *state.pixels.get(*state.activeLayerID)->color;
    const auto alpha = [&](std::int64_t x, std::int64_t y) { return grid.readRGBA(PixelRect{x, y, 1, 1}).pixels[0][3]; };
    // 100 × 100 centred on a 200 × 100 selection at (10, 20) starts at (60, 20).
    const bool placed = alpha(60, 20) > 0.99f && alpha(159, 119) > 0.99f && alpha(59, 20) < 0.01f &&
                        alpha(160, 119) < 0.01f;
    reportToParent(placed ? "pasted at 60,20" : "pasted elsewhere");
}

TEST(PasteIntoDesktop, APngFromAnotherProgramLandsCentredOnTheSelection)
{
    if (pasteIntoToolsMissing()) GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    EXPECT_EQ(pasteIntoRun(pasteIntoImage("PNG"), "image/png"), "pasted at 60,20");
}

TEST(PasteIntoDesktop, AHeaderClaimingAnEdgeBeyondTheLimitFailsAndLeavesTheDocument)
{
    if (pasteIntoToolsMissing()) GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    const std::string report = pasteIntoRun(pasteIntoHugeHeader(), "image/png");
    EXPECT_EQ(report.rfind("error ", 0), 0u) << report;
    EXPECT_NE(report.find("layers 1"), std::string::npos) << report;
}
