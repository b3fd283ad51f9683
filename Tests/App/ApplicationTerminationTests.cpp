// Quitting: every quit request waits for the review of the unsaved documents
// (and for strokes still being finished) and ends the program only when the
// review agrees; a refusal anywhere keeps every document open as it was.
#include "App/Commands/ApplicationCommands.h"
#include "App/ApplicationTermination.h"
#include "App/Documents/AutosaveRecovery.h"
#include "App/Windows/DocumentWindowController.h"
#include "Core/IO/PackageTestSupport.h"
#include "Core/Support/LogCapture.h"
#include "App/DocumentTestSupport.h"

#include <QCoroTimer>
#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void renameActiveLayer(core::DocumentSession& session, const std::string& name)
{
    core::DocumentState state = session.state();
    state.update(*state.activeLayerID, [&](core::LayerNode& node) { node.name = name; });
    session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
}

std::string activeLayerNameIn(const fs::path& file)
{
    const core::DocumentState state = core::TavdocFormat::read(file);
    return state.activeLayer() ? state.activeLayer()->name : std::string();
}

/// Documents, a quit watcher whose final quit is only counted, and the
/// answer every unsaved-changes question gets.
struct Quitting : DocumentsFixture {
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        AutosaveRecovery::setFolder(folder.path() / "Autosave Information");
        termination = std::make_unique<ApplicationTermination>(documents);
        termination->quit = [this] { ++quits; };
        TavrinDocument::closeQuestion = [this](TavrinDocument&) -> core::Task<TavrinDocument::CloseAnswer> {
            ++asked;
            // The user takes a moment: quit requests meanwhile join this review.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return answer;
        };
    }
    void TearDown() override
    {
        termination.reset();
        TavrinDocument::closeQuestion = nullptr;
        DocumentsFixture::TearDown();
        AutosaveRecovery::setFolder({});
    }

    /// A document saved to `<name>.tavdoc`, then edited unless `edited` is false.
    TavrinDocument* savedDocument(const std::string& name, bool edited = true)
    {
        TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), name, false);
        core::runSync(document->save(file(name), std::string(TavrinDocument::nativeType), SaveOperation::saveAs));
        if (edited) renameActiveLayer(*document->session(), "edited");
        return document;
    }
    fs::path file(const std::string& name) const { return folder.path() / (name + ".tavdoc"); }

    /// What the desktop, the Quit menu item and the last window closing send.
    static void sendQuit()
    {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    bool settled() { return spinUntil([this] { return !termination->isPending(); }); }

    core::testing::ScratchFolder folder;
    std::unique_ptr<ApplicationTermination> termination;
    TavrinDocument::CloseAnswer answer = TavrinDocument::CloseAnswer::cancel;
    int asked = 0;
    int quits = 0;
};

} // namespace

TEST_F(Quitting, TheReviewDecidesOnceWhetherTheProgramEnds)
{
    struct Case {
        const char* name;
        bool edited;
        TavrinDocument::CloseAnswer answer;
        bool diskFull;
        int asked;       // questions in all, over both documents
        bool quits;
        const char* inFiles; // the active layer's name in both files afterwards
    };
    using Answer = TavrinDocument::CloseAnswer;
    const Case cases[] = {
        {"nothing edited", false, Answer::cancel, false, 0, true, "Paint"},
        {"cancel", true, Answer::cancel, false, 1, false, "Paint"},
        {"don't save", true, Answer::discard, false, 2, true, "Paint"},
        {"save", true, Answer::save, false, 2, true, "edited"},
        {"failing save", true, Answer::save, true, 1, false, "Paint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        quits = 0;
        answer = c.answer;
        TavrinDocument* first = savedDocument(std::string(c.name) + " 1", c.edited);
        TavrinDocument* second = savedDocument(std::string(c.name) + " 2", c.edited);
        {
            std::optional<FileSizeLimit> full;
            if (c.diskFull) full.emplace(1024);
            sendQuit();
            // A second request while the first is under way asks nothing more.
            sendQuit();
            ASSERT_TRUE(settled());
        }
        EXPECT_EQ(c.asked, asked);
        EXPECT_EQ(c.quits ? 1 : 0, quits);
        EXPECT_EQ(c.inFiles, activeLayerNameIn(file(std::string(c.name) + " 1")));
        EXPECT_EQ(c.inFiles, activeLayerNameIn(file(std::string(c.name) + " 2")));
        if (c.quits) {
            EXPECT_TRUE(documents.documents().empty());
        } else {
            // Nothing closed, nothing lost.
            ASSERT_EQ(2u, documents.documents().size());
            EXPECT_TRUE(first->isDocumentEdited());
            EXPECT_TRUE(second->isDocumentEdited());
            EXPECT_TRUE(first->windowController());
            first->close();
            second->close();
        }
        ASSERT_TRUE(spinUntil([this] { return documents.documents().empty(); }));
    }
}

TEST_F(Quitting, ClosingTheLastWindowQuitsThroughTheSameReview)
{
    answer = TavrinDocument::CloseAnswer::discard;
    TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), "Last", true);
    renameActiveLayer(*document->session(), "edited");
    QPointer<QMainWindow> window = document->windowController()->frame();
    // The program's own event loop: only there does the last window closing
    // quit; the agreed quit then really ends it.
    termination->quit = [this] {
        ++quits;
        QCoreApplication::quit();
    };
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!window || !window->isVisible()) return;
        closer.stop();
        window->close();
    });
    closer.start(10);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });

    EXPECT_EQ(0, QCoreApplication::exec());
    EXPECT_EQ(1, asked); // by the window, once
    EXPECT_EQ(1, quits);
    EXPECT_TRUE(documents.documents().empty());
}

TEST_F(Quitting, TheQuitMenuItemAsksTheReviewInsteadOfClosingWindows)
{
    core::tests::LogCapture log;
    TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), "Menu", true);
    renameActiveLayer(*document->session(), "edited");
    ApplicationCommands commands(services);
    QAction quitItem;
    quitItem.setProperty(MainMenuBuilder::actionProperty, QStringLiteral("terminate:"));
    QTimer::singleShot(0, [&] { EXPECT_TRUE(commands.performMenuAction(&quitItem)); });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (asked == 1 && !termination->isPending()) QCoreApplication::exit(0);
    });
    watcher.start(10);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });

    EXPECT_EQ(0, QCoreApplication::exec());
    EXPECT_EQ(0, quits); // cancelled
    std::size_t reviews = 0;
    for (const auto& line : log.lines()) reviews += line.text.find("Dokumente prüfen: 1 mit Änderungen") != std::string::npos;
    EXPECT_EQ(1u, reviews);
    ASSERT_EQ(1u, documents.documents().size());
    EXPECT_TRUE(document->windowController()->isVisible());
}

struct QuittingWhileAStrokeFinishes : Quitting {
    HeldStrokes strokes;
    FakeClock clock;
    core::tests::LogCapture log;

    std::size_t logged(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& line : log.lines()) n += line.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(QuittingWhileAStrokeFinishes, TheReviewWaitsForTheStroke)
{
    answer = TavrinDocument::CloseAnswer::discard;
    TavrinDocument* document = savedDocument("Stroke", false);
    HeldStroke& stroke = strokes.releasedOn(*document->session());
    int askedBeforeTheStrokeEnded = -1;
    clock.at(3s, [&] {
        askedBeforeTheStrokeEnded = asked;
        HeldStrokes::finish(*document->session(), stroke);
    });

    sendQuit();
    ASSERT_TRUE(settled());
    EXPECT_EQ(0, askedBeforeTheStrokeEnded);
    EXPECT_EQ(1, asked); // the stroke left the document edited
    EXPECT_EQ(1, quits);
    EXPECT_EQ(StrokeFinishGate::Duration(3s), clock.elapsed());
    EXPECT_EQ(1u, logged("Prüfung ungesicherter Dokumente: auf Strichabschluss gewartet 3 s"));
}

TEST_F(QuittingWhileAStrokeFinishes, AStrokeThatNeverFinishesCancelsTheQuit)
{
    TavrinDocument* document = savedDocument("Endless");
    HeldStroke& stroke = strokes.releasedOn(*document->session());

    sendQuit();
    ASSERT_TRUE(settled());
    EXPECT_EQ(0, asked);
    EXPECT_EQ(0, quits);
    EXPECT_EQ(StrokeFinishGate::Duration(30s), clock.elapsed());
    EXPECT_EQ(1u, documents.documents().size());
    EXPECT_TRUE(document->isDocumentEdited());

    // Once the stroke is in, the next request goes through.
    HeldStrokes::finish(*document->session(), stroke);
    answer = TavrinDocument::CloseAnswer::discard;
    sendQuit();
    ASSERT_TRUE(settled());
    EXPECT_EQ(1, asked);
    EXPECT_EQ(1, quits);
}
