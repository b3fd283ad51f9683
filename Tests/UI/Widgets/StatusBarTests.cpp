#include "UI/Widgets/StatusBar.h"

#include "Core/Jobs/Jobs.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrin;
using namespace tavrin::ui;

namespace {

// A viewport that clamps as the canvas's viewport does.
class FakeModels : public StatusBarModels {
public:
    double zoom() const override { return zoom_; }
    void setZoom(double factor) override { zoom_ = std::clamp(factor, 0.01, 32.0); }
    core::CanvasInfo canvas() const override { return canvas_; }
    std::optional<core::PointF> documentLocation() const override { return location_; }

    double zoom_ = 1;
    core::CanvasInfo canvas_{core::PixelSize{1920, 1080}, core::ColorProfile::sRGB(), 72};
    std::optional<core::PointF> location_;
};

class StatusBarLocaleScope {
public:
    explicit StatusBarLocaleScope(QLocale locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~StatusBarLocaleScope() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

void submit(StatusBar& bar, const QString& text)
{
    bar.zoomField()->setText(text);
    QTest::keyClick(bar.zoomField(), Qt::Key_Return);
}

} // namespace

TEST(StatusBar, FormatsZoomInTheLocale)
{
    StatusBarLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(StatusBar::format(1), "100 %");
    EXPECT_EQ(StatusBar::format(0.125), "12.5 %");
    EXPECT_EQ(StatusBar::format(1.0 / 3.0), "33.33 %");
    EXPECT_EQ(StatusBar::format(32), "3,200 %");
}

TEST(StatusBar, TypedZoomIsAppliedAndShownAgain)
{
    StatusBarLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    FakeModels models;
    core::JobCenter jobs;
    StatusBar bar(models, jobs);
    bar.show();
    EXPECT_EQ(bar.zoomField()->text(), "100 %");
    struct Case {
        QString typed;
        double zoom;
        QString shown;
    };
    const Case cases[] = {
        {" 150 % ", 1.5, "150 %"}, {"150", 1.5, "150 %"},       {"\t150%", 1.5, "150 %"},
        {"0", 0.01, "1 %"},        {"-20", 0.01, "1 %"},        {"100000", 32, "3,200 %"},
        {"abc", 32, "3,200 %"},    {"", 32, "3,200 %"},         {"nan", 32, "3,200 %"},
    };
    for (const Case& c : cases) {
        submit(bar, c.typed);
        EXPECT_DOUBLE_EQ(models.zoom_, c.zoom) << c.typed.toStdString();
        EXPECT_EQ(bar.zoomField()->text(), c.shown) << c.typed.toStdString();
    }
}

TEST(StatusBar, GermanLocaleReadsTheDecimalComma)
{
    StatusBarLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    FakeModels models;
    core::JobCenter jobs;
    StatusBar bar(models, jobs);
    bar.show();
    submit(bar, "12,5");
    EXPECT_DOUBLE_EQ(models.zoom_, 0.125);
    EXPECT_EQ(bar.zoomField()->text(), "12,5 %");
}

TEST(StatusBar, ZoomChangesReplaceTypedText)
{
    FakeModels models;
    core::JobCenter jobs;
    StatusBar bar(models, jobs);
    bar.show();
    bar.zoomField()->setText("7");
    models.zoom_ = 2;
    bar.zoomChanged();
    EXPECT_EQ(bar.zoomField()->text(), "200 %");
}

TEST(StatusBar, SizePointerAndJobs)
{
    StatusBarLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    FakeModels models;
    core::JobCenter jobs;
    StatusBar bar(models, jobs);
    bar.show();
    EXPECT_EQ(bar.sizeText(), QString::fromUtf8("1920 × 1080 px · 72 ppi"));
    EXPECT_FALSE(bar.pointerShown());
    EXPECT_FALSE(bar.jobsShown());

    models.location_ = core::PointF{-0.5, 10.9};
    models.canvas_.dpi = 72.5;
    bar.refresh();
    EXPECT_EQ(bar.pointerText(), "X -1  Y 10 px");
    EXPECT_TRUE(bar.pointerShown());
    EXPECT_EQ(bar.sizeText(), QString::fromUtf8("1920 × 1080 px · 72.5 ppi"));

    for (int i = 0; i < 3; ++i) jobs.registerJob(core::JobInfo{QUuid::createUuid(), "job", {}, {}, {}}, std::nullopt);
    core::JobInfo ended{QUuid::createUuid(), "old", {}, {}, {}};
    ended.state = core::JobState::finished();
    jobs.registerJob(ended, std::nullopt);
    bar.refresh();
    EXPECT_EQ(bar.jobsText(), "AI: 3 tasks");
    EXPECT_TRUE(bar.jobsShown());
    EXPECT_FALSE(bar.memoryText().isEmpty());
}

TEST(StatusBar, OnlyEndedJobsHideTheTaskCount)
{
    FakeModels models;
    core::JobCenter jobs;
    core::JobInfo ended{QUuid::createUuid(), "old", {}, {}, {}};
    ended.state = core::JobState::cancelled();
    jobs.registerJob(ended, std::nullopt);
    StatusBar bar(models, jobs);
    bar.show();
    EXPECT_FALSE(bar.jobsShown());
}
