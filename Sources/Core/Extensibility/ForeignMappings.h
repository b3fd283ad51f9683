#pragma once
// How feature packages carry Photoshop steps and adjustment layers over: the
// key and record of a step mapping that a package registers, and the
// process-wide catalogue of adjustment translators through which the reader of
// layered Photoshop documents asks the effects package to translate an
// adjustment layer without either knowing the other.
//
// Thread safety: the key and mapping are plain values. The catalogue may be
// used from any thread; its table sits behind its own lock, which is held only
// for a look-up, a store or a copy of the identifiers, never while a
// translator runs.
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Error.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

class ForeignObject;
class RecordedTarget;
struct ForeignStep;
struct ForeignStepTranslation;
struct ForeignTranslationContext;

/// A kind of Photoshop step: its event and, where it matters, the class of
/// the object the step acts on.
struct ForeignCommandKey {
    std::string event;
    std::optional<std::string> targetClass;

    ForeignCommandKey() = default;
    explicit ForeignCommandKey(std::string event, std::optional<std::string> targetClass = std::nullopt)
        : event(std::move(event)), targetClass(std::move(targetClass)) {}

    /// The event, followed by " [", the class and "]" when there is one.
    std::string description() const;
    bool operator==(const ForeignCommandKey&) const = default;
};

/// How a package carries one kind of Photoshop step over.
struct ForeignCommandMapping {
    using Translate = std::function<ForeignStepTranslation(const ForeignStep&, const ForeignTranslationContext&)>;
    /// The recorded target of a step, for `plain`.
    using TargetFunction = std::function<RecordedTarget(const ForeignStep&)>;

    ForeignCommandMapping() = default;
    /// The mapping of `event` (for steps on `targetClass`, or any target)
    /// that leads to the command `to`.
    ForeignCommandMapping(std::string event, std::optional<std::string> targetClass, std::optional<std::string> to,
                          std::optional<LocalizedString> note, bool isOpenGap, Translate translate)
        : key(std::move(event), std::move(targetClass)), commandID(std::move(to)), note(std::move(note)),
          translate(std::move(translate)), isOpenGap(isOpenGap)
    {
    }
    ForeignCommandMapping(ForeignCommandKey key, std::optional<std::string> commandID = std::nullopt,
                          std::optional<LocalizedString> note = std::nullopt,
                          std::function<ForeignStepTranslation(const ForeignStep&, const ForeignTranslationContext&)>
                              translate = {},
                          bool isOpenGap = false, bool isRefusal = false)
        : key(std::move(key)), commandID(std::move(commandID)), note(std::move(note)),
          translate(std::move(translate)), isOpenGap(isOpenGap), isRefusal(isRefusal)
    {
    }

    ForeignCommandKey key;
    /// The editor command the mapping leads to; none for refusals and open gaps.
    std::optional<std::string> commandID;
    std::optional<LocalizedString> note;
    /// Translates one step; may throw; called from any thread.
    std::function<ForeignStepTranslation(const ForeignStep&, const ForeignTranslationContext&)> translate;
    /// The step kind has no counterpart yet.
    bool isOpenGap = false;
    /// The step kind is refused (file operations and the like).
    bool isRefusal = false;

    /// A step that becomes the command `to` without parameters, adopted when
    /// the command can be played back. Without `target` the step's reference
    /// as a recorded target serves, or the active layer.
    static ForeignCommandMapping plain(std::string event, std::optional<std::string> targetClass, std::string to,
                                       TargetFunction target = {});
    /// A step kind that is refused; `reason` is resolved at each translation.
    static ForeignCommandMapping refused(std::string event, std::optional<std::string> targetClass,
                                         LocalizedString reason);
    /// A step kind without counterpart yet; `reason` is resolved at each translation.
    static ForeignCommandMapping openGap(std::string event, std::optional<std::string> targetClass,
                                         LocalizedString reason);
};

/// The editor's adjustment for a Photoshop adjustment layer.
struct ForeignAdjustmentTranslation {
    OpaqueContent content;
    /// Empty when faithful; one code per way the result departs.
    std::vector<std::string> reasonCodes;

    /// The codes translators use: "legacyBrightness", "gradientSmoothness",
    /// "colorRanges", "labColor", "other".
    static const std::vector<std::string>& documentedReasonCodes();
};

/// Thrown by a translator.
class ForeignAdjustmentError : public Error {
public:
    enum class Kind : std::uint8_t { unreadable, refused };
    ForeignAdjustmentError(Kind kind, const std::string& text) : Error(text), kind_(kind) {}
    static ForeignAdjustmentError unreadable(const std::string& text) { return {Kind::unreadable, text}; }
    static ForeignAdjustmentError refused(const std::string& text) { return {Kind::refused, text}; }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

/// A translator: the layer's descriptor (null when it carries none) to the
/// editor's adjustment; may throw; called from any thread.
using ForeignAdjustmentTranslator = std::function<ForeignAdjustmentTranslation(const ForeignObject* descriptor)>;

class ForeignAdjustmentCatalog {
public:
    ForeignAdjustmentCatalog() = default;
    ForeignAdjustmentCatalog(const ForeignAdjustmentCatalog&) = delete;
    ForeignAdjustmentCatalog& operator=(const ForeignAdjustmentCatalog&) = delete;

    /// The one catalogue of the process, made empty on first use.
    static ForeignAdjustmentCatalog& shared();

    /// Stores the translator; an earlier one for the identifier is replaced.
    void registerTranslator(const std::string& classID, ForeignAdjustmentTranslator translator);
    /// The registered translator's result, or none when there is none; its
    /// error passes on unchanged.
    std::optional<ForeignAdjustmentTranslation> translate(const std::string& classID,
                                                          const ForeignObject* descriptor) const;
    /// The identifiers with a translator, sorted by code points.
    std::vector<std::string> registeredClassIDs() const;

private:
    // Guards translators_: registration on the main thread, translation on any thread.
    mutable std::mutex lock_;
    std::unordered_map<std::string, ForeignAdjustmentTranslator> translators_;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ForeignCommandKey> {
    std::size_t operator()(const tavrin::core::ForeignCommandKey& k) const noexcept
    {
        std::size_t h = std::hash<std::string>()(k.event);
        h = h * 31 + (k.targetClass ? 1 : 0);
        if (k.targetClass) h = h * 1000003u ^ std::hash<std::string>()(*k.targetClass);
        return h;
    }
};
