#include "Features/FileIO/Actions/FileIOActionMappings.h"

#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/Support/Utf.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace tavrin::fileio {
namespace {

using S = FileIOStrings;

core::LocalizedString placedObjectReason()
{
    return S::r("fileio.foreign.reason.placedObject",
                "\u201CReplace Contents\u201D exchanges the contents of a placed object. Tavrin has no placed objects "
                "\u2013 the step is skipped.");
}

core::LocalizedString windowsPathReason()
{
    return S::r("fileio.foreign.reason.replaceContents",
                "\u201CReplace Contents\u201D loads a specific image file recorded with a Windows drive letter on the "
                "machine the action was recorded on. That path cannot exist on this computer \u2013 the step is "
                "skipped. Place your own image instead.");
}

} // namespace

std::int64_t ForeignPlacedPath::littleEndian32(std::span<const std::uint8_t> data, std::size_t at)
{
    return std::int64_t(data[at]) + 256 * std::int64_t(data[at + 1]) + 65'536 * std::int64_t(data[at + 2]) +
           16'777'216 * std::int64_t(data[at + 3]);
}

std::optional<ForeignPlacedPath> ForeignPlacedPath::make(std::span<const std::uint8_t> data)
{
    if (data.size() < 12) return std::nullopt;
    const QString marker = QString::fromUtf8(reinterpret_cast<const char*>(data.data()), 4);
    if (marker != QLatin1String("txtu")) return std::nullopt;
    if (littleEndian32(data, 4) != std::int64_t(data.size())) return std::nullopt;
    const std::int64_t n = littleEndian32(data, 8);
    if (n == 0 || std::int64_t(data.size()) < 12 + 2 * n) return std::nullopt;
    std::u16string units;
    units.reserve(std::size_t(n));
    for (std::int64_t k = 0; k < n; ++k)
        units.push_back(char16_t(data[std::size_t(12 + 2 * k)] + 256 * data[std::size_t(13 + 2 * k)]));
    if (units.back() == 0) units.pop_back();
    if (units.empty()) return std::nullopt;
    return ForeignPlacedPath{"txtu", Utf::fromUtf16(units)};
}

bool ForeignPlacedPath::isWindowsDrivePath() const
{
    const QString text = QString::fromStdString(path);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    std::vector<QString> first;
    qsizetype start = 0;
    while (first.size() < 3) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) break;
        first.push_back(text.mid(start, next - start));
        start = next;
    }
    if (first.size() < 3) return false;
    const QList<uint> lead = first[0].toUcs4();
    return !lead.isEmpty() && QChar::isLetter(char32_t(lead.front())) && first[1] == QLatin1String(":") &&
           (first[2] == QLatin1String("\\") || first[2] == QLatin1String("/"));
}

core::ForeignCommandMapping FileIOActionMappings::replaceContentsRefusal()
{
    core::ForeignCommandMapping mapping(core::ForeignCommandKey("placedLayerReplaceContents"));
    mapping.isRefusal = true;
    mapping.translate = [](const core::ForeignStep& step, const core::ForeignTranslationContext&) {
        if (step.descriptor)
            if (const core::ForeignValue* target = (*step.descriptor)["null"])
                if (const std::vector<std::uint8_t>* data = target->dataValue())
                    if (const auto placed = ForeignPlacedPath::make(*data); placed && placed->isWindowsDrivePath())
                        return core::ForeignStepTranslation::unsupported(windowsPathReason().resolved());
        return core::ForeignStepTranslation::unsupported(placedObjectReason().resolved());
    };
    return mapping;
}

void FileIOActionMappings::registerIn(core::FeatureRegistry& registry)
{
    struct Refusal {
        const char* event;
        const char* key;
        const char* english;
        bool isOpenGap;
    };
    static constexpr Refusal refusals[] = {
        {"close", "fileio.foreign.reason.close",
         "\u201CClose\u201D is not played back: an action runs on the open document \u2013 closing it would end the run "
         "itself.",
         false},
        {"open", "fileio.foreign.reason.foreignPath",
         "\u201COpen\u201D carries the file path of the machine the action was recorded on. Tavrin does not open a path "
         "from someone else\u2019s computer \u2013 pick the file yourself.",
         false},
        {"save", "fileio.foreign.reason.save",
         "\u201CSave\u201D/\u201CSave As\u201D carries the folder of the machine the action was recorded on. In batch "
         "processing the destination is set in the dialog; a single run writes nothing on its own.",
         false},
        {"revert", "fileio.foreign.reason.revert",
         "\u201CRevert\u201D would undo everything the action has done so far \u2013 it is skipped instead of silently "
         "throwing the run away.",
         false},
        {"purge", "fileio.foreign.reason.purge",
         "\u201CPurge\u201D empties Photoshop\u2019s own caches. Tavrin manages its memory itself; the step changes no "
         "pixel and is skipped.",
         false},
        {"batch", "fileio.foreign.reason.batch",
         "\u201CBatch\u201D starts batch processing from inside an action. Started from a batch run, the action would "
         "start itself \u2013 the step is skipped.",
         false},
        {"trim", "fileio.foreign.reason.trim",
         "\u201CTrim\u201D (cut away transparent or single-colour edges) has no counterpart in this version \u2013 the "
         "step is skipped rather than approximated with Crop.",
         false},
        {"newPlacedLayer", "fileio.foreign.reason.smartObject",
         "\u201CConvert to Smart Object\u201D has no counterpart in this version: Tavrin has no smart objects. The step "
         "is skipped and the layer keeps its pixels. Watch out when several layers were selected: Photoshop would "
         "have merged them into one, so later steps of this action that pick a layer by position can hit a different "
         "layer than intended.",
         true},
    };
    for (const Refusal& r : refusals) {
        const core::LocalizedString reason = S::r(r.key, r.english);
        registry.registerForeignCommand(r.isOpenGap ? core::ForeignCommandMapping::openGap(r.event, std::nullopt, reason)
                                                    : core::ForeignCommandMapping::refused(r.event, std::nullopt, reason));
    }
    registry.registerForeignCommand(replaceContentsRefusal());
}

} // namespace tavrin::fileio
