#pragma once
// The shared observable catalogues of the user's gradient and swatch sets:
// what the libraries last listed, for the presets panel to show and list again
// after a change. The gradient catalogue also finds a gradient by its id for
// the gradient tool, turns it into a 1024-sample ramp for the current colours
// (kept in a small cache) and draws preview strips.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Features/Paint/Engine/GradientRendering.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <unordered_map>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {
class ColorProfile;
class ColorState;
} // namespace tavrin::core

namespace tavrin::paint {

class GradientCatalog {
public:
    /// The cache is emptied as a whole before an insertion when it holds more
    /// than this many ramps.
    static constexpr std::size_t rampCacheLimit = 256;

    explicit GradientCatalog(std::optional<std::filesystem::path> directory = std::nullopt);
    GradientCatalog(const GradientCatalog&) = delete;
    GradientCatalog& operator=(const GradientCatalog&) = delete;

    /// The catalogue every caller shares, made on first use over the default
    /// folder; nothing loads it but reload() or the first look-up.
    static GradientCatalog& shared();

    /// The sets of the last reload, by order, then name.
    const core::Observable<std::vector<GradientSet>>& sets() const { return sets_; }
    const core::Observable<std::vector<std::string>>& skipped() const { return skipped_; }
    const core::Observable<bool>& isLoaded() const { return isLoaded_; }
    const core::Observable<std::optional<std::filesystem::path>>& directory() const { return directory_; }
    /// Changing the folder does not reload.
    void setDirectory(std::optional<std::filesystem::path> directory) { directory_.set(std::move(directory)); }

    /// Lists the gradient library again and forgets every cached ramp (ramps
    /// handed out stay valid for their holders); never fails.
    void reload();
    /// The first definition with that id, sets and gradients in order; loads
    /// the library first when it was never loaded. A miss does not reload.
    std::optional<GradientDefinition> gradient(const core::Uuid& id);
    /// The 1024 samples of the definition for the current foreground and
    /// background; the same object while its id and both colours stay.
    /// Gradients whose stops followed the current colours in their source are
    /// sampled with the colours they were stored with.
    std::shared_ptr<const GradientRamp> ramp(const GradientDefinition& definition, const core::ColorState& colors);
    /// The gradient over a checkerboard of 4-pixel cells, one column per
    /// pixel of width (at least two, for positions 0 and 1), its colours
    /// taken from the document's working space to sRGB.
    QImage preview(const GradientDefinition& definition, QSize size, const core::ColorState& colors,
                   const core::ColorProfile& profile);
    /// Ramps in the cache now.
    std::size_t cachedRampCount() const { return ramps_.size(); }
    /// Called after every change of the ramp cache.
    [[nodiscard]] core::Subscription observeRamps(std::function<void()> observer) const
    {
        return rampObservers_.observe(std::move(observer));
    }

private:
    struct RampKey {
        core::Uuid id;
        core::RGBAColor fg;
        core::RGBAColor bg;
        bool operator==(const RampKey& o) const;
    };
    struct RampKeyHash {
        std::size_t operator()(const RampKey& key) const noexcept;
    };

    core::Observable<std::vector<GradientSet>> sets_;
    core::Observable<std::vector<std::string>> skipped_;
    core::Observable<bool> isLoaded_;
    core::Observable<std::optional<std::filesystem::path>> directory_;
    std::unordered_map<RampKey, std::shared_ptr<const GradientRamp>, RampKeyHash> ramps_;
    mutable core::ObserverList rampObservers_;
};

/// The 1024 samples of a definition: sample i is its colour at i ÷ 1023.
std::shared_ptr<const GradientRamp> makeGradientRamp(const GradientDefinition& definition,
                                                     const core::RGBAColor& foreground,
                                                     const core::RGBAColor& background);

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
