#pragma once
// A probe for diagnostic runs: every registered Photoshop step mapping (or a
// chosen few) translates a minimal step, and each command it yields is played
// once on a real document session, so that mappings whose commands cannot be
// replayed (most often for want of parameters) are found.
//
// Thread safety: main thread only.
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::core {

class DocumentSession;

namespace ForeignMappingPlayback {

enum class Kind : std::uint8_t { missingParameters, otherFailure };
std::string_view rawValue(Kind kind);
std::optional<Kind> kindFromRawValue(std::string_view raw);

/// The texts that mark a failure as one for want of parameters.
const std::vector<std::string>& missingParameterMarkers();

struct Offender {
    std::string key;
    std::string commandID;
    std::string reason;
    Kind kind = Kind::missingParameters;
    /// "key → command [kind]: reason".
    std::string description() const;
    bool operator==(const Offender&) const = default;
};

struct Report {
    std::int64_t considered = 0;
    std::vector<std::string> played;
    std::vector<std::string> notTranslated;
    std::vector<Offender> excused;
    std::vector<Offender> offenders;

    bool isClean() const { return offenders.empty(); }
    /// One German line of counts, then one line per offender.
    std::string summary() const;
    bool operator==(const Report&) const = default;
};

/// Plays the commands of the session registry's mappings (those whose key
/// text is in `only`, when given) one after another on `session`. `samples`
/// replace the synthesized step of a key; failures of keys in `excusing` are
/// excused unless parameters were missing. Never throws.
Task<Report> probe(std::shared_ptr<DocumentSession> session, std::optional<std::set<std::string>> only,
                   std::map<std::string, ForeignStep> samples, std::set<std::string> excusing);

} // namespace ForeignMappingPlayback
} // namespace tavrin::core
