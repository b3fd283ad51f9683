// Copy and paste between Tavrin and other programs on a virtual X display the
// test starts: a child test process plays Tavrin, xclip the other program.
// Test programs are quiet runs, so their copies go to a private pasteboard;
// the children that stand for an ordinary run hand the desktop clipboard to
// the clipboard functions themselves.
#include "App/Clipboard/Clipboard.h"

#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/IO/ChildProcess.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Support/VirtualDisplay.h"
#include "Core/Support/XClip.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using namespace tavrin::core::testing;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::XClipOwner;
using tavrin::tests::clipboardTargets;
using tavrin::tests::xclip;
namespace Clipboard = tavrin::app::Clipboard;

namespace {

constexpr const char* childVariable = "TAVRIN_CLIPBOARD_COMMAND_CHILD";

struct DesktopContext : tavrin::tests::NullCommandContext {
    std::shared_ptr<DocumentSession> session;
    explicit DesktopContext(DocumentState state) : session(makeSession(std::move(state))) {}
    DocumentEditing* document() override { return session.get(); }
};

/// 40 × 30 with a 3 × 2 block of known colours at (12, 7), selected.
DocumentState copiedDocument()
{
    const PixelRect block{12, 7, 3, 2};
    RGBABuffer pixels{block, std::vector<Float4>{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                                 {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0, 0, 0.5f}, {0, 0, 0, 0}}};
    const LayerNode layer = pixelLayer("Copied");
    DocumentState state = document({40, 30}, {layer}, {TileGrid(TileFormat::rgba16Float).writing(pixels)});
    state.selection = Selection(maskGrid(block, 1), block);
    return state;
}

/// Serves the clipboard until the parent says it is done.
void serveUntilDone()
{
    QEventLoop loop;
    QSocketNotifier commands(childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    reportToParent("ready");
    loop.exec();
}

std::vector<std::pair<std::string, std::string>> childEnvironment(const std::string& role, const VirtualDisplay& display)
{
    return {{childVariable, role}, {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.display().toStdString()}};
}

bool toolsMissing()
{
    return QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xclip").isEmpty();
}

std::string role()
{
    const char* value = std::getenv(childVariable);
    return value ? value : "";
}

} // namespace

// ---------------------------------------------------------------- the children

TEST(DesktopClipboardCommands, Child)
{
    if (role().empty()) GTEST_SKIP() << "run by the other DesktopClipboardCommands tests";
    if (role() == "copy") {
        // An ordinary run: the copy goes to the desktop clipboard.
        auto session = makeSession(copiedDocument());
        runSync(Clipboard::writeToPasteboard(session->state(), *session->renderer(), false, std::nullopt,
                                             Pasteboard::general()));
        serveUntilDone();
    } else if (role() == "quiet copy") {
        DesktopContext context(copiedDocument());
        runSync(Clipboard::copy(context, false));
        reportToParent(Clipboard::hasImage(AutomationEnvironment::pasteboard()) ? "copied privately" : "not copied");
        serveUntilDone();
    } else if (role() == "paste") {
        // The owner answers over the X server; on a loaded machine its answer can
        // come after Qt stopped waiting for it, so the child asks a few times,
        // as a person pasting would try again.
        Pasteboard& desktop = Pasteboard::general();
        for (int attempt = 0; attempt < 8 && !Clipboard::hasImage(desktop); ++attempt) {
            QThread::msleep(250);
            QCoreApplication::processEvents();
        }
        DesktopContext context(document({40, 30}, {pixelLayer()}));
        try {
            runSync(Clipboard::paste(context, false, "core.paste", desktop));
        } catch (const std::exception& error) {
            reportToParent(std::string("error ") + error.what());
            return;
        }
        const DocumentState& state = context.session->state();
        if (state.layers.size() != 2) {
            reportToParent("nothing pasted");
            return;
        }
        const TileGrid& grid = *state.pixels.get(*state.activeLayerID)->color;
        // A 7 × 5 picture centred on 40 × 30 starts at (17, 13) (16.5 and 12.5 rounded away from zero).
        const bool inside = grid.readRGBA(PixelRect{17, 13, 1, 1}).pixels[0][3] > 0.99f &&
                            grid.readRGBA(PixelRect{23, 17, 1, 1}).pixels[0][3] > 0.99f;
        const bool outside = grid.readRGBA(PixelRect{16, 13, 1, 1}).pixels[0][3] < 0.01f &&
                             grid.readRGBA(PixelRect{24, 17, 1, 1}).pixels[0][3] < 0.01f;
        reportToParent(inside && outside ? "pasted 7x5 at 17,13" : "pasted elsewhere");
    }
}

// ---------------------------------------------------------------- the parents

TEST(DesktopClipboardCommands, OtherProgramsPasteACopyAsPNG)
{
    if (toolsMissing()) GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    VirtualDisplay display;
    ASSERT_TRUE(display.startOnFreeDisplay("320x240x24")) << "the virtual display did not start";

    ChildTest child("DesktopClipboardCommands.Child", childEnvironment("copy", display));
    ASSERT_EQ(child.receive(), "ready");

    const QByteArray targets = clipboardTargets(display.display());
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("image/tiff")) << targets.toStdString();
    EXPECT_TRUE(targets.contains("local.tavrin.paste-origin")) << targets.toStdString();
    EXPECT_EQ(xclip(display.display(), {"-selection", "clipboard", "-t", "local.tavrin.paste-origin", "-o"}),
              QByteArray("12,7"));

    const QByteArray png = xclip(display.display(), {"-selection", "clipboard", "-t", "image/png", "-o"});
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_FALSE(image.isNull()) << "no PNG on the clipboard (" << png.size() << " bytes)";
    ASSERT_EQ(image.size(), QSize(3, 2));
    const QColor expected[6] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                QColor(128, 128, 128), QColor(255, 0, 0, 128), QColor(0, 0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
        const QColor actual = image.pixelColor(i % 3, i / 3);
        EXPECT_NEAR(actual.alpha(), expected[i].alpha(), 1) << i;
        if (expected[i].alpha() == 0) continue;
        EXPECT_NEAR(actual.red(), expected[i].red(), 2) << i;
        EXPECT_NEAR(actual.green(), expected[i].green(), 2) << i;
        EXPECT_NEAR(actual.blue(), expected[i].blue(), 2) << i;
    }
    // TIFF is made when asked for, and then it is there.
    const QByteArray tiff = xclip(display.display(), {"-selection", "clipboard", "-t", "image/tiff", "-o"});
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM")) << tiff.size() << " bytes";

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
}

TEST(DesktopClipboardCommands, AQuietRunLeavesTheDesktopClipboardAlone)
{
    if (toolsMissing()) GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    VirtualDisplay display;
    ASSERT_TRUE(display.startOnFreeDisplay("320x240x24")) << "the virtual display did not start";
    QTemporaryDir folder;
    const QString file = folder.filePath("words.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("the user's words");
    }
    XClipOwner owner(display.display(), "UTF8_STRING", file);
    ASSERT_TRUE(owner.isOffering()) << owner.diagnosis().toStdString();

    ChildTest child("DesktopClipboardCommands.Child", childEnvironment("quiet copy", display));
    EXPECT_EQ(child.receive(), "copied privately");
    EXPECT_EQ(child.receive(), "ready");
    EXPECT_EQ(xclip(display.display(), {"-selection", "clipboard", "-t", "UTF8_STRING", "-o"}),
              QByteArray("the user's words"));
    EXPECT_FALSE(clipboardTargets(display.display()).contains("image/png"));
    child.send("done");
    EXPECT_EQ(child.wait(), 0);
}

TEST(DesktopClipboardCommands, APictureFromAnotherProgramPastesAsALayer)
{
    if (toolsMissing()) GTEST_SKIP() << "Xvfb and xclip are installed by tools/install-deps";
    VirtualDisplay display;
    ASSERT_TRUE(display.startOnFreeDisplay("320x240x24")) << "the virtual display did not start";
    QTemporaryDir folder;
    const QString file = folder.filePath("copied.png");
    {
        QImage picture(7, 5, QImage::Format_RGBA8888);
        picture.fill(QColor(90, 90, 90));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(LayerTransferPasteboard::encodePNG(picture));
    }
    XClipOwner owner(display.display(), "image/png", file);
    ASSERT_TRUE(owner.isOffering()) << owner.diagnosis().toStdString();

    ChildTest child("DesktopClipboardCommands.Child", childEnvironment("paste", display));
    EXPECT_EQ(child.receive(), "pasted 7x5 at 17,13");
    EXPECT_EQ(child.wait(), 0);
}
