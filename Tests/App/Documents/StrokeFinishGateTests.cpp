// The waits for strokes still being finished, on a clock the test moves: how
// long each user waits, what it logs and reports, and which way it gives up.
#include "App/Documents/StrokeFinishGate.h"
#include "Core/Support/LogCapture.h"
#include "App/DocumentTestSupport.h"

#include <QTemporaryDir>

#include <fstream>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
using namespace std::chrono_literals;
using Duration = StrokeFinishGate::Duration;

namespace {

std::shared_ptr<core::DocumentSession> makeSession()
{
    return core::DocumentSession::make(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), nullptr,
                                       nullptr, nullptr, "Gate");
}

std::vector<std::string> loggedContaining(const core::tests::LogCapture& log, const std::string& part)
{
    std::vector<std::string> found;
    for (const auto& line : log.lines())
        if (line.text.find(part) != std::string::npos) found.push_back(line.text);
    return found;
}

/// The demonstration report of the test, in a folder of its own.
struct ReportFile {
    ReportFile() { qputenv("QV_DEMO_REPORT", path().c_str()); }
    ~ReportFile() { qunsetenv("QV_DEMO_REPORT"); }
    std::string path() const { return folder.path().toStdString() + "/report.txt"; }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::ifstream in(path());
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    QTemporaryDir folder;
};

} // namespace

TEST(StrokeFinishGateWait, WaitsAsLongAsAllowedAndSaysHowItEnded)
{
    struct Case {
        const char* what;
        std::optional<Duration> finishesAfter; // none: never
        Duration timeout;
        std::optional<Duration> hardLimit;
        bool ok;
        Duration elapsed;
        const char* ending; // the end of the last "gewartet" line
        bool goesOnWaiting;
        const char* reportLine;
    };
    const Case cases[] = {
        {"quick stroke", 300ms, 2s, 30s, true, 300ms, "gewartet 0.300 s", false,
         "strichabschluss Beenden: gewartet 300.0 ms"},
        {"5 s stroke, hard limit", 5s, 2s, 30s, true, 5s, " – nach der Zeitgrenze übernommen", true,
         "strichabschluss Beenden: gewartet 5000.0 ms"},
        {"never, hard limit", std::nullopt, 2s, 30s, false, 30s, " – harte Grenze erreicht", true,
         "strichabschluss Beenden: gewartet 30000.0 ms, Zeitgrenze"},
        {"5 s stroke, no hard limit", 5s, 2s, std::nullopt, false, 2s, " – Zeitgrenze erreicht", false,
         "strichabschluss Beenden: gewartet 2000.0 ms, Zeitgrenze"},
        {"hard limit equal to the timeout", 5s, 2s, 2s, false, 2s, " – Zeitgrenze erreicht", false,
         "strichabschluss Beenden: gewartet 2000.0 ms, Zeitgrenze"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldStrokes strokes;
        FakeClock clock;
        ReportFile report;
        core::tests::LogCapture log;
        auto session = makeSession();
        HeldStroke& stroke = strokes.releasedOn(*session);
        if (c.finishesAfter) clock.at(*c.finishesAfter, [&] { HeldStrokes::finish(*session, stroke); });

        const bool ok = core::runSync(StrokeFinishGate::wait({session}, "Beenden", c.timeout, c.hardLimit));

        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.elapsed, clock.elapsed());
        const auto waited = loggedContaining(log, "Beenden: auf Strichabschluss gewartet");
        ASSERT_EQ(1u, waited.size());
        EXPECT_TRUE(waited[0].ends_with(c.ending)) << waited[0];
        const auto further = loggedContaining(log, "weiter warten");
        EXPECT_EQ(c.goesOnWaiting ? 1u : 0u, further.size());
        if (c.goesOnWaiting) {
            EXPECT_EQ("Beenden: Strichabschluss nach 2 s nicht übernommen – weiter warten (höchstens 30 s)",
                      further[0]);
        }
        EXPECT_EQ(std::vector<std::string>{c.reportLine}, report.lines());
        if (!c.finishesAfter || stroke.finishing) HeldStrokes::finish(*session, stroke);
    }
}

TEST(StrokeFinishGateWait, NothingFinishingAnswersAtOnceWithoutALine)
{
    FakeClock clock;
    core::tests::LogCapture log;
    auto idle = makeSession();
    EXPECT_TRUE(core::runSync(StrokeFinishGate::wait({}, "Sichern", 2s, std::nullopt)));
    EXPECT_TRUE(core::runSync(StrokeFinishGate::wait({idle}, "Sichern", 2s, std::nullopt)));
    EXPECT_EQ(Duration::zero(), clock.elapsed());
    EXPECT_TRUE(loggedContaining(log, "auf Strichabschluss gewartet 0 s").size() == 1);
    EXPECT_TRUE(loggedContaining(log, "Zeitgrenze").empty());
}

// The second stroke gets only what is left of the first limit, fails it, and
// is then taken over within the hard limit without waiting for the first again.
TEST(StrokeFinishGateWait, LaterSessionsShareTheDeadline)
{
    HeldStrokes strokes;
    FakeClock clock;
    core::tests::LogCapture log;
    auto first = makeSession(), second = makeSession();
    HeldStroke& a = strokes.releasedOn(*first);
    HeldStroke& b = strokes.releasedOn(*second);
    clock.at(1500ms, [&] { HeldStrokes::finish(*first, a); });
    clock.at(2500ms, [&] { HeldStrokes::finish(*second, b); });

    EXPECT_TRUE(core::runSync(StrokeFinishGate::wait({first, second}, "Schließen", 2s, 30s)));
    EXPECT_EQ(Duration(2500ms), clock.elapsed());
    EXPECT_EQ(1u, loggedContaining(log, "Schließen: Strichabschluss nach 2 s nicht übernommen").size());
    EXPECT_EQ(1u, loggedContaining(log, " – nach der Zeitgrenze übernommen").size());
}

struct StrokeFinishGateQuit : DocumentsFixture {
    std::vector<TavrinDocument*> open()
    {
        std::vector<TavrinDocument*> list;
        for (const auto& document : documents.documents()) list.push_back(document.get());
        return list;
    }
};

TEST_F(StrokeFinishGateQuit, QuitsAtOnceWhenNoStrokeIsFinishing)
{
    documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "A", false);
    bool replied = false;
    EXPECT_EQ(StrokeFinishGate::TerminateReply::now,
              StrokeFinishGate::shouldTerminate([this] { return open(); }, 2s, 30s, [&](bool) { replied = true; },
                                                nullptr));
    EXPECT_FALSE(replied);
}

TEST_F(StrokeFinishGateQuit, AStrokeThatChangesADocumentSendsItToReview)
{
    HeldStrokes strokes;
    FakeClock clock;
    core::tests::LogCapture log;
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "A", false);
    auto& session = *document->session();
    HeldStroke& stroke = strokes.releasedOn(session);
    clock.at(5s, [&] { HeldStrokes::finish(session, stroke); });

    std::optional<bool> answer;
    int reviews = 0;
    const auto reply = StrokeFinishGate::shouldTerminate(
        [this] { return open(); }, 2s, 30s, [&](bool ok) { answer = ok; },
        [&](std::function<void(bool)> done) {
            ++reviews;
            done(false); // the user cancels the review
        });
    EXPECT_EQ(StrokeFinishGate::TerminateReply::later, reply);
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(1, reviews);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(1u, loggedContaining(log, "Beenden: Strichabschluss hat 1 Dokument(e) geändert").size());
}

TEST_F(StrokeFinishGateQuit, AStrokeThatNeverFinishesCancelsTheQuit)
{
    HeldStrokes strokes;
    FakeClock clock;
    core::tests::LogCapture log;
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({64, 64}, core::RGBAColor::white), "A", false);
    HeldStroke& stroke = strokes.releasedOn(*document->session());

    std::optional<bool> answer;
    bool reviewed = false;
    StrokeFinishGate::shouldTerminate([this] { return open(); }, 2s, 30s, [&](bool ok) { answer = ok; },
                                      [&](std::function<void(bool)> done) {
                                          reviewed = true;
                                          done(true);
                                      });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_FALSE(reviewed);
    EXPECT_EQ(Duration(30s), clock.elapsed());
    EXPECT_EQ(1u, loggedContaining(log, "Beenden: Strichabschluss nach 30 s nicht übernommen – Beenden abgebrochen, "
                                        "damit der Strich nicht verloren geht")
                      .size());
    // Nothing was thrown away: the document is still open with its stroke.
    EXPECT_EQ(1u, documents.documents().size());
    HeldStrokes::finish(*document->session(), stroke);
}
