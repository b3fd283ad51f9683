#pragma once
// Paste Into: the image on the pasteboard becomes a new pixel layer directly
// above the active layer, centred on the selection's bounding rectangle and
// masked by an exact copy of the selection, as one history entry. The image
// is decoded once, off the main thread; its size is read from the header and
// checked before any pixel memory is allocated.
//
// Thread safety: `perform` runs on the main thread; `decode` runs on a worker.
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Support/Pasteboard.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::layers::PasteInto {

/// Counts decodes and those that ran on the main thread, for tests and probe
/// runs; nothing in the program binds one.
struct DecodeProbe {
    std::mutex lock;
    std::int64_t calls = 0;
    std::int64_t onMain = 0;

    /// The bound probe, if any.
    static std::shared_ptr<DecodeProbe> current();

    /// Binds a probe for its lifetime.
    class Binding {
    public:
        explicit Binding(std::shared_ptr<DecodeProbe> probe);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::shared_ptr<DecodeProbe> previous_;
    };
};

/// The PNG data, else the TIFF data, else any image the contents make
/// (encoded as PNG); none without an image.
std::optional<std::vector<std::uint8_t>> imageData(const core::Pasteboard& pasteboard);

/// A one-layer document of the image, named `name`. Runs on a worker. Throws
/// ImportError: unreadable for data no reader reads or whose header states no
/// size, tooLarge for a stated size beyond the import limits (before decoding).
core::Task<core::ImportedDocument> decode(std::vector<std::uint8_t> data, std::string name);

/// Pastes the image into the selection as one edit; EditError::emptySelection
/// without a selection, nothing at all without an image.
core::Task<void> perform(core::DocumentEditing& document, const core::Pasteboard& pasteboard);

} // namespace tavrin::layers::PasteInto
