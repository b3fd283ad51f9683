#pragma once
// Why a file could not be imported, and how large an import may be.
//
// ImportError carries its case, the cleaned file name and, for tooLarge, the
// size that was refused; its message is localized (table "Core") when the
// error is made. ImportLimits bounds every import by pixel count, so that no
// importer allocates more than the machine can hold.
//
// Thread safety: ImportError is immutable, share freely. ImportLimits reads the
// task-local override of the running task and may be used from any thread.
#include "Core/Support/Error.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::core {

class ImportError : public Error {
public:
    enum class Kind : std::uint8_t { unreadable, unsupportedFormat, tooLarge };

    /// `detail` is the underlying reason (the decoder's words), shown under
    /// the message; empty when there is nothing to add.
    [[nodiscard]] static ImportError unreadable(std::string fileName, std::string detail = {});
    [[nodiscard]] static ImportError unsupportedFormat(std::string fileName, std::string detail = {});
    /// The message names ImportLimits::maxPixels() as it is when the error is made.
    [[nodiscard]] static ImportError tooLarge(std::string fileName, std::int64_t width, std::int64_t height);

    Kind kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }
    /// The underlying reason, for display under the message; may be empty.
    const std::string& detail() const { return detail_; }
    /// The refused size; 0 for the other kinds.
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

    bool operator==(const ImportError& o) const
    {
        return kind_ == o.kind_ && fileName_ == o.fileName_ && width_ == o.width_ && height_ == o.height_;
    }

private:
    ImportError(Kind kind, std::string message, std::string fileName, std::int64_t width, std::int64_t height);

    Kind kind_;
    std::string fileName_;
    std::int64_t width_ = 0, height_ = 0;
    std::string detail_;
};

namespace ImportLimits {

/// The largest width and the largest height of an import.
inline constexpr std::int64_t maxEdge = 300'000;

/// A pixel-count limit that a caller may bind for a task scope; absent by default.
const TaskLocal<std::optional<std::int64_t>>& pixelLimitOverride();

/// The bound override when there is one, otherwise physical memory in bytes / 48.
/// Read anew on every call.
std::int64_t maxPixels();

/// Throws ImportError::unreadable for a width or height below 1, and
/// ImportError::tooLarge for an edge above maxEdge, a pixel count that
/// overflows or one above `maxPixels` (maxPixels() when absent).
void check(std::int64_t width, std::int64_t height, const std::string& name,
           std::optional<std::int64_t> maxPixels = std::nullopt);

} // namespace ImportLimits
} // namespace tavrin::core
