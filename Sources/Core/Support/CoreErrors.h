#pragma once
// The core's two error families: EditError (an edit could not be done) and
// ContentError (the typed content of a layer cannot be handled). Each value
// carries its kind, its payload and its localized message; two values are
// equal when kind and payload are equal.
//
// Thread safety: immutable after construction, share freely.
#include "Core/Support/Error.h"

#include <cstdint>
#include <string>

namespace tavrin::core {

class EditError : public Error {
public:
    enum class Kind : std::uint8_t {
        channelNotFound,
        layerNamedNotFound,
        holdpointNotFound,
        patternNotFound,
        missingAdjustment,
        unsupported,
        noActiveLayer,
        layerNotFound,
        layerLocked,
        notPixelLayer,
        noMask,
        busy,
        conflict,
        outOfMemory,
        emptySelection,
        reentrant,
        tooLarge,
        hiddenLayer,
    };

    /// `payload` is the name or description put into the message; it is
    /// ignored for kinds whose message has no placeholder.
    explicit EditError(Kind kind, std::string payload = {});

    [[nodiscard]] static EditError channelNotFound(std::string channelName) { return EditError(Kind::channelNotFound, std::move(channelName)); }
    [[nodiscard]] static EditError layerNamedNotFound(std::string layerName) { return EditError(Kind::layerNamedNotFound, std::move(layerName)); }
    [[nodiscard]] static EditError holdpointNotFound(std::string holdpointName) { return EditError(Kind::holdpointNotFound, std::move(holdpointName)); }
    [[nodiscard]] static EditError patternNotFound(std::string patternName) { return EditError(Kind::patternNotFound, std::move(patternName)); }
    [[nodiscard]] static EditError missingAdjustment(std::string typeIdentifier) { return EditError(Kind::missingAdjustment, std::move(typeIdentifier)); }
    [[nodiscard]] static EditError unsupported(std::string description) { return EditError(Kind::unsupported, std::move(description)); }
    [[nodiscard]] static EditError noActiveLayer() { return EditError(Kind::noActiveLayer); }
    [[nodiscard]] static EditError layerNotFound() { return EditError(Kind::layerNotFound); }
    [[nodiscard]] static EditError layerLocked() { return EditError(Kind::layerLocked); }
    [[nodiscard]] static EditError notPixelLayer() { return EditError(Kind::notPixelLayer); }
    [[nodiscard]] static EditError noMask() { return EditError(Kind::noMask); }
    [[nodiscard]] static EditError busy() { return EditError(Kind::busy); }
    [[nodiscard]] static EditError conflict() { return EditError(Kind::conflict); }
    [[nodiscard]] static EditError outOfMemory() { return EditError(Kind::outOfMemory); }
    [[nodiscard]] static EditError emptySelection() { return EditError(Kind::emptySelection); }
    [[nodiscard]] static EditError reentrant() { return EditError(Kind::reentrant); }
    [[nodiscard]] static EditError tooLarge() { return EditError(Kind::tooLarge); }
    [[nodiscard]] static EditError hiddenLayer() { return EditError(Kind::hiddenLayer); }

    Kind kind() const { return kind_; }
    /// The name or description of the kinds that carry one; empty otherwise.
    const std::string& payload() const { return payload_; }
    /// The error names something the document no longer has (a channel,
    /// layer, holdpoint or pattern), so a recorded step that refers to it
    /// cannot be replayed as it was.
    bool isDanglingReference() const;

    bool operator==(const EditError& other) const { return kind_ == other.kind_ && payload_ == other.payload_; }

    /// Whether the kind's message has a placeholder for a payload.
    static bool hasPayload(Kind kind);

private:
    Kind kind_;
    std::string payload_;
};

class ContentError : public Error {
public:
    enum class Kind : std::uint8_t {
        unsupportedVersion,
        missingHandler,
        needsRasterize,
    };

    [[nodiscard]] static ContentError unsupportedVersion(std::int64_t version);
    [[nodiscard]] static ContentError missingHandler(std::string contentTypeIdentifier);
    [[nodiscard]] static ContentError needsRasterize();

    Kind kind() const { return kind_; }
    /// The stored content version of `unsupportedVersion`; 0 otherwise.
    std::int64_t version() const { return version_; }
    /// The content type identifier of `missingHandler`; empty otherwise.
    const std::string& typeIdentifier() const { return typeIdentifier_; }

    bool operator==(const ContentError& other) const
    {
        return kind_ == other.kind_ && version_ == other.version_ && typeIdentifier_ == other.typeIdentifier_;
    }

private:
    ContentError(Kind kind, std::int64_t version, std::string typeIdentifier);

    Kind kind_;
    std::int64_t version_ = 0;
    std::string typeIdentifier_;
};

} // namespace tavrin::core
