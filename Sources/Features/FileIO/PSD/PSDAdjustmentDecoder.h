#pragma once
// Turns the adjustment block of a Photoshop layer record ("levl", "curv", …)
// into a Photoshop descriptor in the vocabulary that action steps use for the
// same adjustment, so that the adjustment catalogue's translators serve both
// documents and actions. This is the one place that knows the blocks' byte
// layouts. Every failure is one `Unreadable` whose (German) reason is a
// developer text for the log; the user is shown a localized warning instead.
//
// Thread safety: pure functions over constant tables; any thread.
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::fileio::PSDAdjustmentDecoder {

/// The decoder's one error.
class Unreadable : public std::runtime_error {
public:
    explicit Unreadable(std::string reason);
    const std::string& reason() const { return reason_; }
    bool operator==(const Unreadable& other) const { return reason_ == other.reason_; }

private:
    std::string reason_;
};

struct Decoded {
    std::string key;  ///< the block decoded ("brit" also when its settings came from "CgEd")
    std::string classID;
    core::ForeignObject descriptor;  ///< its class is `classID`
};

/// Block key to Photoshop class: 12 entries.
const std::map<std::string, std::string, std::less<>>& classIDs();
/// The adjustment keys among `keys`, without "CgEd", in code-point order.
std::vector<std::string> primaryKeys(const std::set<std::string>& keys);
/// Which adjustment a layer with these blocks would be, without reading a byte.
std::optional<std::string> classID(const std::set<std::string>& keys);
/// Decodes the one adjustment block among `blocks` (absolute ranges into `raw`).
Decoded decode(const std::map<std::string, PSDByteRange>& blocks, std::span<const std::uint8_t> raw);

} // namespace tavrin::fileio::PSDAdjustmentDecoder
