#pragma once
// The shared observable catalogue of the user's swatch sets: what the swatch
// library last listed, for the presets panel to show and list again after a
// change.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::paint {

class SwatchCatalog {
public:
    explicit SwatchCatalog(std::optional<std::filesystem::path> directory = std::nullopt);
    SwatchCatalog(const SwatchCatalog&) = delete;
    SwatchCatalog& operator=(const SwatchCatalog&) = delete;

    /// The catalogue every caller shares, made on first use over the default
    /// folder; nothing loads it but reload().
    static SwatchCatalog& shared();

    /// The sets of the last reload, by order, then name.
    const core::Observable<std::vector<SwatchSet>>& sets() const { return sets_; }
    /// What the last reload left out, in file-name order.
    const core::Observable<std::vector<std::string>>& skipped() const { return skipped_; }
    const core::Observable<bool>& isLoaded() const { return isLoaded_; }
    const core::Observable<std::optional<std::filesystem::path>>& directory() const { return directory_; }
    /// Changing the folder does not reload.
    void setDirectory(std::optional<std::filesystem::path> directory) { directory_.set(std::move(directory)); }

    /// Lists the swatch library again; never fails.
    void reload();

private:
    core::Observable<std::vector<SwatchSet>> sets_;
    core::Observable<std::vector<std::string>> skipped_;
    core::Observable<bool> isLoaded_;
    core::Observable<std::optional<std::filesystem::path>> directory_;
};

} // namespace tavrin::paint
