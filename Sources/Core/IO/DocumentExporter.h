#pragma once
// The contract between the core and every file writer: an exporter turns a
// document value into a file, with options the user edits in the exporter's
// own options view. Feature packages contribute exporters through the feature
// registry.
//
// An exporter is written by deriving from TypedDocumentExporter<O>, where O is
// its option record: a value with `to_json`/`from_json`, `operator==` and a
// default constructor giving the default options. The registry and the export
// dialog work with the erased ExportOptions.
//
// Thread safety: exporters are immutable; `write` may run for several files
// at once. Option records are plain values.
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/IO/DocumentImporter.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"

#include <filesystem>
#include <memory>

namespace tavrin::core {

class JobReporter;
class OffscreenRenderer;

/// An exporter's option record, erased: readable from and writable as JSON,
/// comparable, and copyable.
class ExportOptions {
public:
    virtual ~ExportOptions() = default;
    virtual Json toJson() const = 0;
    virtual bool equals(const ExportOptions& other) const = 0;
    virtual std::unique_ptr<ExportOptions> clone() const = 0;
};

/// The option record O behind ExportOptions.
template <class O>
class TypedExportOptions final : public ExportOptions {
public:
    explicit TypedExportOptions(O value = O()) : value(std::move(value)) {}
    Json toJson() const override { return Json(value); }
    bool equals(const ExportOptions& other) const override
    {
        const auto* typed = dynamic_cast<const TypedExportOptions*>(&other);
        return typed && typed->value == value;
    }
    std::unique_ptr<ExportOptions> clone() const override { return std::make_unique<TypedExportOptions>(value); }

    O value;
};

/// Writes documents in one file format.
class DocumentExporter {
public:
    virtual ~DocumentExporter() = default;

    virtual FileFormatDescriptor descriptor() const = 0;
    /// The default options.
    virtual std::unique_ptr<ExportOptions> defaultOptions() const = 0;
    /// Options read from JSON; throws DecodingError.
    virtual std::unique_ptr<ExportOptions> options(const Json& json) const = 0;
    /// The view in which the user edits `options` (its state is a
    /// ParameterBinding of the option record).
    virtual ViewRequest makeOptionsView(ExportOptions& options) const = 0;
    /// Writes `document` to `url`, compositing with `renderer` and reporting
    /// progress to `reporter`. Throws EditError::unsupported for options of
    /// another exporter. The exporter must outlive the task.
    virtual Task<void> write(DocumentState document, std::filesystem::path url, const ExportOptions& options,
                             OffscreenRenderer& renderer, JobReporter& reporter) const = 0;
};

/// An exporter whose options are the record O.
template <class O>
class TypedDocumentExporter : public DocumentExporter {
public:
    using Options = O;

    virtual ViewRequest makeOptionsView(ParameterBinding<O> options) const = 0;
    virtual Task<void> write(DocumentState document, std::filesystem::path url, O options,
                             OffscreenRenderer& renderer, JobReporter& reporter) const = 0;

    std::unique_ptr<ExportOptions> defaultOptions() const final { return std::make_unique<TypedExportOptions<O>>(); }
    std::unique_ptr<ExportOptions> options(const Json& json) const final
    {
        try {
            return std::make_unique<TypedExportOptions<O>>(json.get<O>());
        } catch (const Json::exception& e) {
            throw DecodingError(DecodingError::Kind::typeMismatch, e.what());
        }
    }
    ViewRequest makeOptionsView(ExportOptions& options) const final
    {
        auto& typed = checked(options);
        return makeOptionsView(ParameterBinding<O>{[&typed] { return typed.value; },
                                                   [&typed](const O& value) { typed.value = value; }});
    }
    Task<void> write(DocumentState document, std::filesystem::path url, const ExportOptions& options,
                     OffscreenRenderer& renderer, JobReporter& reporter) const final
    {
        return write(std::move(document), std::move(url), checked(options).value, renderer, reporter);
    }

private:
    template <class E>
    static auto& checked(E& options)
    {
        using Typed = std::conditional_t<std::is_const_v<E>, const TypedExportOptions<O>, TypedExportOptions<O>>;
        auto* typed = dynamic_cast<Typed*>(&options);
        if (!typed) throw EditError::unsupported("export options");
        return *typed;
    }
};

using DocumentImporterType = std::shared_ptr<const DocumentImporter>;
using DocumentExporterType = std::shared_ptr<const DocumentExporter>;

} // namespace tavrin::core
