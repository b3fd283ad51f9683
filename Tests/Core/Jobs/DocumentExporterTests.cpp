// The exporter interface: option records travel as JSON and compare by value,
// bad JSON is a decoding error, options of another exporter are refused, and
// a second exporter with the same identifier is noted as a duplicate.
#include "Core/IO/DocumentExporter.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tavrin::core;

namespace {

struct ExporterTestQualityOptions {
    std::int64_t quality = 90;
    std::string mode = "fast";
    bool operator==(const ExporterTestQualityOptions&) const = default;
};
void to_json(Json& j, const ExporterTestQualityOptions& v) { j = Json{{"quality", v.quality}, {"mode", v.mode}}; }
void from_json(const Json& j, ExporterTestQualityOptions& v)
{
    v.quality = json::int64(j, "quality");
    v.mode = j.at("mode").get<std::string>();
}

struct ExporterTestFlagOptions {
    bool flag = false;
    bool operator==(const ExporterTestFlagOptions&) const = default;
};
void to_json(Json& j, const ExporterTestFlagOptions& v) { j = Json{{"flag", v.flag}}; }
void from_json(const Json& j, ExporterTestFlagOptions& v) { v.flag = j.at("flag").get<bool>(); }

template <class O>
class ExporterTestRecordingExporter final : public TypedDocumentExporter<O> {
public:
    using TypedDocumentExporter<O>::makeOptionsView;
    using TypedDocumentExporter<O>::write;

    explicit ExporterTestRecordingExporter(std::string id) : id_(std::move(id)) {}
    FileFormatDescriptor descriptor() const override
    {
        return FileFormatDescriptor(id_, LocalizedString("Core", "test.format", "Test"), {"public.png"}, false, 0);
    }
    ViewRequest makeOptionsView(ParameterBinding<O> options) const override
    {
        return ViewRequest("test.options", options);
    }
    Task<void> write(DocumentState, std::filesystem::path, O options, OffscreenRenderer&, JobReporter&) const override
    {
        written.push_back(options);
        co_return;
    }
    mutable std::vector<O> written;

private:
    std::string id_;
};

bool exporterThrowsDecodingError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DecodingError&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool exporterThrowsEditError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EditError& e) {
        return e.kind() == EditError::Kind::unsupported;
    } catch (...) {
    }
    return false;
}

} // namespace

TEST(DocumentExporter, OptionsRecordsAndRegistration)
{
    const auto png = std::make_shared<ExporterTestRecordingExporter<ExporterTestQualityOptions>>("test.png");
    const auto other = std::make_shared<ExporterTestRecordingExporter<ExporterTestFlagOptions>>("test.other");
    OffscreenRenderer renderer(AdjustmentResolver{}, LayerEffectResolver{});
    JobReporter reporter;
    const DocumentState document(CanvasInfo({8, 8}, ColorProfile::sRGB(), 72), {}, {});

    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"the coded form reads back equal",
         [&] {
             auto options = png->options(Json{{"quality", 40}, {"mode", "best"}});
             auto again = png->options(options->toJson());
             return options->equals(*again) && options->toJson() == Json({{"quality", 40}, {"mode", "best"}});
         }},
        {"defaults equal defaults, a changed record does not",
         [&] {
             auto a = png->defaultOptions();
             auto b = png->defaultOptions();
             auto c = png->options(Json{{"quality", 91}, {"mode", "fast"}});
             return a->equals(*b) && !a->equals(*c) && a->clone()->equals(*a);
         }},
        {"options of two exporters are never equal",
         [&] { return !png->defaultOptions()->equals(*other->defaultOptions()); }},
        {"a missing key is a decoding error",
         [&] { return exporterThrowsDecodingError([&] { png->options(Json{{"quality", 40}}); }); }},
        {"a value of the wrong kind is a decoding error",
         [&] { return exporterThrowsDecodingError([&] { png->options(Json{{"quality", "high"}, {"mode", "fast"}}); }); }},
        {"not an object is a decoding error", [&] { return exporterThrowsDecodingError([&] { png->options(Json(3)); }); }},
        {"the options view of another exporter's options is refused",
         [&] {
             auto foreign = other->defaultOptions();
             return exporterThrowsEditError([&] { png->makeOptionsView(*foreign); });
         }},
        {"writing with another exporter's options is refused and writes nothing",
         [&] {
             auto foreign = other->defaultOptions();
             const bool refused = exporterThrowsEditError([&] { (void)png->write(document, "/nonexistent/out.png", *foreign, renderer, reporter); });
             return refused && png->written.empty();
         }},
        {"its own options are written as they are",
         [&] {
             auto options = png->options(Json{{"quality", 12}, {"mode", "best"}});
             runSync(png->write(document, "/nonexistent/out.png", *options, renderer, reporter));
             return png->written.size() == 1 && png->written.back() == ExporterTestQualityOptions{12, "best"};
         }},
        {"the options view edits the record it was given",
         [&] {
             auto options = png->defaultOptions();
             const ViewRequest view = png->makeOptionsView(*options);
             const auto& binding = std::any_cast<const ParameterBinding<ExporterTestQualityOptions>&>(view.state);
             binding.set(ExporterTestQualityOptions{5, "best"});
             return binding.get() == ExporterTestQualityOptions{5, "best"} && options->equals(*png->options(Json{{"quality", 5}, {"mode", "best"}}));
         }},
        {"a second exporter with the same identifier is noted",
         [&] {
             FeatureRegistry registry;
             const std::size_t before = registry.exporters().size();
             registry.registerExporter(png);
             registry.registerExporter(other);
             const bool quiet = registry.duplicateNotes().empty();
             registry.registerExporter(std::make_shared<ExporterTestRecordingExporter<ExporterTestFlagOptions>>("test.png"));
             return quiet && registry.duplicateNotes() == std::vector<std::string>{"exporter test.png"} &&
                    registry.exporters().size() == before + 3;
         }},
    };
    for (const auto& [name, check] : cases) EXPECT_TRUE(check()) << name;
}
