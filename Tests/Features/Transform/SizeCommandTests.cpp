// The size commands end to end: the Image Size sheet remembers the resampling
// method it applied, and recorded size steps replay through the action player
// as one history entry, or not at all when a step fails.
#include "Features/Transform/Commands/SizeCommands.h"

#include "Core/Actions/ActionPlayer.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Transform/Dialogs/SizeDialogs.h"
#include "Features/Transform/TransformSettings.h"
#include "TransformTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace tavrin::transform::tests {
namespace {

struct SizeCommandContext : tavrin::tests::NullCommandContext {
    std::shared_ptr<DocumentSession> session;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    SettingsStore store{*defaults};
    ColorState colorState;
    std::vector<ViewRequest> sheets;

    DocumentEditing* document() override { return session.get(); }
    SettingsStore& settings() override { return store; }
    ColorState& colors() override { return colorState; }
    void presentSheet(const ViewRequest& request) override { sheets.push_back(request); }

    /// The widget of the last sheet asked for.
    std::unique_ptr<QWidget> lastSheet()
    {
        return std::unique_ptr<QWidget>(std::any_cast<std::function<QWidget*()>>(sheets.back().state)());
    }
};

TEST(SizeCommands, ImageSizeRemembersTheAppliedResamplingMethod)
{
    SizeCommandContext context;
    context.session = makeSession(document({1000, 500}, {pixelLayer()}, {colorGrid(PixelRect(0, 0, 1000, 500), kRed)}));
    TransformCommands::presentImageSize(context);
    ASSERT_EQ(context.sheets.size(), 1u);
    {
        const std::unique_ptr<QWidget> sheet = context.lastSheet();
        auto* resample = sheet->findChild<QComboBox*>(QStringLiteral("resample"));
        ASSERT_NE(resample, nullptr);
        EXPECT_EQ(resample->currentText().toStdString(), "Bicubic");
        resample->setCurrentIndex(3);
        static_cast<ImageSizeDialog*>(sheet.get())->widthField()->setValue(500);
        static_cast<ImageSizeDialog*>(sheet.get())->okButton()->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.session->history().entries().size() == 2; }, 20000));
    EXPECT_EQ(context.session->state().canvas.size, (PixelSize{500, 250}));
    EXPECT_EQ(context.session->history().entries().back().title, "Image Size");
    EXPECT_EQ(context.store.get(TransformSettings::imageSizeInterpolation), "lanczos");

    TransformCommands::presentImageSize(context);
    const std::unique_ptr<QWidget> again = context.lastSheet();
    EXPECT_EQ(again->findChild<QComboBox*>(QStringLiteral("resample"))->currentText().toStdString(), "Lanczos");
}

ActionStepEntry sizeStep(std::string_view command, const Json& record)
{
    const OpaqueContent parameters(std::string(command), 1, record.dump());
    return {ActionStepEntryID::make(),
            ActionStep::command(RecordedCommand(std::string(command), parameters, RecordedTarget::document())), true,
            false};
}

TEST(SizeCommands, RecordedStepsReplayThroughTheActionPlayer)
{
    auto registry = std::make_shared<FeatureRegistry>();
    TransformCommands::registerSizeCommands(*registry);
    ColorState colors;
    const ActionPlayServices services{registry.get(), &colors, nullptr, {}};
    struct Case {
        const char* name;
        PixelSize start;
        std::vector<ActionStepEntry> steps;
        std::optional<PixelSize> result; ///< none: the run fails and changes nothing
    };
    const Case cases[] = {
        {"fit box", {1600, 1200},
         {sizeStep(TransformCommands::imageSizeID,
                   {{"scaleX", 1}, {"scaleY", 1}, {"dpi", 72}, {"interpolation", "bilinear"}, {"fitWidth", 800},
                    {"fitHeight", 800}})},
         PixelSize{800, 600}},
        {"canvas scale then image scale", {400, 300},
         {sizeStep(TransformCommands::canvasSizeID,
                   {{"scaleX", 1.25}, {"scaleY", 1}, {"anchorX", 0.5}, {"anchorY", 0.5}, {"fill", "transparent"}}),
          sizeStep(TransformCommands::imageSizeID,
                   {{"scaleX", 2}, {"scaleY", 2}, {"dpi", 144}, {"interpolation", "nearest"}})},
         PixelSize{1000, 600}},
        {"second step with a zero scale", {400, 300},
         {sizeStep(TransformCommands::canvasSizeID,
                   {{"scaleX", 1.25}, {"scaleY", 1}, {"anchorX", 0.5}, {"anchorY", 0.5}, {"fill", "transparent"}}),
          sizeStep(TransformCommands::imageSizeID,
                   {{"scaleX", 0}, {"scaleY", 1}, {"dpi", 72}, {"interpolation", "nearest"}})},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeSession(document(c.start, {pixelLayer()}, {colorGrid(PixelRect(c.start), kRed)}), registry);
        ActionPlayOptions options;
        options.policy = ActionFailurePolicy::abort;
        const RecordedAction action(RecordedActionID::make(), "Sizes", c.steps);
        const ActionRunReport report =
            runSync(ActionPlayer::play(action, ActionPlayer::target(session), services, options));
        if (c.result) {
            EXPECT_TRUE(report.isComplete());
            EXPECT_EQ(session->state().canvas.size, *c.result);
            ASSERT_EQ(session->history().entries().size(), 2u);
            EXPECT_EQ(session->history().entries()[1].title, "Play action \u201cSizes\u201d");
        } else {
            EXPECT_TRUE(report.wasAborted);
            EXPECT_EQ(session->state().canvas.size, c.start);
            EXPECT_EQ(session->history().entries().size(), 1u);
        }
    }
}

} // namespace
} // namespace tavrin::transform::tests
