#pragma once
// The value records of a document's layer tree: one node (`LayerNode`), what
// it holds (`LayerKind`), how it blends (`LayerBlendMode`), which edits it
// refuses (`LayerLocks`), the settings of its mask (`LayerMaskInfo`), a place
// in the tree (`LayerTreePosition`) and where edits of the active layer go
// (`LayerEditTarget`), and the pixel grids of a layer (`LayerPixels`), which
// the document keeps apart from the tree.
//
// Copying a node or a whole tree is cheap: children, payloads, extension
// maps and effect lists live in shared storage copied only when changed.
//
// Thread safety: plain values; copy and read on any thread. A copy is
// independent of its source even while storage is still shared.
#include "Core/Support/CopyOnWrite.h"
#include "Core/Support/Geometry.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreStrings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

struct LayerNode;

// ------------------------------------------------------------ blend modes

/// How a layer blends onto what lies below it. The declared order is the
/// order of `allLayerBlendModes`.
enum class LayerBlendMode : std::uint8_t {
    normal, dissolve,
    darken, multiply, colorBurn, linearBurn, darkerColor,
    lighten, screen, colorDodge, linearDodge, lighterColor,
    overlay, softLight, hardLight, vividLight, linearLight, pinLight, hardMix,
    difference, exclusion, subtract, divide,
    hue, saturation, color, luminosity,
    /// For groups: children may blend directly with what lies below the group.
    passThrough,
};

inline constexpr std::size_t layerBlendModeCount = 28;
extern const std::array<LayerBlendMode, layerBlendModeCount> allLayerBlendModes;

/// The coded name ("normal", "colorBurn", …).
std::string_view rawValue(LayerBlendMode mode);
/// The mode of a coded name; nullopt for any other text (names are case-sensitive).
std::optional<LayerBlendMode> layerBlendModeFromRawValue(std::string_view raw);
/// The localized title ("Color Burn").
LocalizedString title(LayerBlendMode mode);
/// Whether pickers, menus and quick cycling offer the mode. A document may
/// still carry a mode that is not offered.
bool isSupported(LayerBlendMode mode);
/// The section (0 … 5) of blend-mode menus in which the mode stands.
int photoshopGroup(LayerBlendMode mode);
/// The sections of a blend-mode menu: the offered modes other than
/// `passThrough` by `photoshopGroup`, empty sections left out; for a group
/// menu `passThrough` comes first in section 0.
std::vector<std::vector<LayerBlendMode>> blendModeMenuSections(bool forGroup);

// ------------------------------------------------------------ locks

/// Lock flags in one byte. `all` is a bit of its own, not the union of the
/// others. Bits other than the four known ones are kept as they are.
struct LayerLocks {
    std::uint8_t rawValue = 0;

    static const LayerLocks transparency;  // 1: painting keeps the alpha of existing pixels
    static const LayerLocks pixels;        // 2
    static const LayerLocks position;      // 4
    static const LayerLocks all;           // 8

    constexpr LayerLocks() = default;
    constexpr explicit LayerLocks(std::uint8_t raw) : rawValue(raw) {}
    /// The union of the listed flags.
    constexpr LayerLocks(std::initializer_list<LayerLocks> flags)
    {
        for (auto f : flags) rawValue |= f.rawValue;
    }

    /// `position` or `all` is set.
    constexpr bool blocksMove() const { return (rawValue & 12) != 0; }
    /// `pixels` or `all` is set.
    constexpr bool blocksPixelEdits() const { return (rawValue & 10) != 0; }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(LayerLocks m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr bool isSubset(LayerLocks of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(LayerLocks of) const { return of.isSubset(*this); }
    constexpr bool isDisjoint(LayerLocks with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(LayerLocks m) { rawValue |= m.rawValue; }
    constexpr void remove(LayerLocks m) { rawValue &= std::uint8_t(~m.rawValue); }

    friend constexpr LayerLocks operator|(LayerLocks a, LayerLocks b) { return LayerLocks(std::uint8_t(a.rawValue | b.rawValue)); }
    friend constexpr LayerLocks operator&(LayerLocks a, LayerLocks b) { return LayerLocks(std::uint8_t(a.rawValue & b.rawValue)); }
    friend constexpr LayerLocks operator^(LayerLocks a, LayerLocks b) { return LayerLocks(std::uint8_t(a.rawValue ^ b.rawValue)); }
    /// Subtraction: the flags of a that are not in b.
    friend constexpr LayerLocks operator-(LayerLocks a, LayerLocks b) { return LayerLocks(std::uint8_t(a.rawValue & ~b.rawValue)); }
    constexpr bool operator==(const LayerLocks&) const = default;
};

inline constexpr LayerLocks LayerLocks::transparency = LayerLocks(std::uint8_t(1));
inline constexpr LayerLocks LayerLocks::pixels = LayerLocks(std::uint8_t(2));
inline constexpr LayerLocks LayerLocks::position = LayerLocks(std::uint8_t(4));
inline constexpr LayerLocks LayerLocks::all = LayerLocks(std::uint8_t(8));

// ------------------------------------------------------------ mask settings

/// Settings of a layer mask; the mask grid itself lives in LayerPixels.
struct LayerMaskInfo {
    /// A disabled mask is kept but ignored when compositing.
    bool isEnabled = true;
    /// A linked mask moves together with the layer.
    bool isLinked = true;
    /// A mask value v weighs the layer by 1 − density × (1 − v).
    float density = 1;

    bool operator==(const LayerMaskInfo&) const = default;
};

// ------------------------------------------------------------ kinds

/// What a layer holds: pixels, a content payload drawn by a registered
/// handler, an adjustment payload, or a group of children (bottom to top).
/// Payloads and children are shared between copies until changed.
class LayerKind {
public:
    enum class Case : std::uint8_t { pixel, content, adjustment, group };

    /// A pixel layer (also the default).
    LayerKind();
    static LayerKind pixel();
    static LayerKind content(OpaqueContent payload);
    static LayerKind adjustment(OpaqueContent payload);
    static LayerKind group(std::vector<LayerNode> children, bool isExpanded);

    Case kind() const { return case_; }
    bool isGroup() const { return case_ == Case::group; }
    /// True for the kinds whose layer owns a colour grid (pixel, content).
    bool hasColorPixels() const { return case_ == Case::pixel || case_ == Case::content; }

    /// The payload of a content or adjustment layer; nullptr for the others.
    const OpaqueContent* payload() const;
    /// The children of a group; an empty list for every other kind.
    const std::vector<LayerNode>& children() const;
    /// The open or closed state of a group in layer lists; false for other kinds.
    bool isExpanded() const { return isExpanded_; }

    /// Write access to a group's children (copied first when shared).
    /// Precondition: isGroup().
    std::vector<LayerNode>& mutableChildren();
    /// Has an effect on groups only.
    void setExpanded(bool expanded);

    bool sharesStorage(const LayerKind& other) const;
    friend bool operator==(const LayerKind& a, const LayerKind& b);

private:
    Case case_ = Case::pixel;
    bool isExpanded_ = false;
    // Exactly one of the two is set for content, adjustment and group.
    std::shared_ptr<const OpaqueContent> payload_;
    std::shared_ptr<std::vector<LayerNode>> children_;
};

// ------------------------------------------------------------ nodes

/// One node of the layer tree, identified by `id`. Values are stored as
/// given: opacities are not clamped here.
struct LayerNode {
    LayerID id;
    std::string name;
    bool isVisible = true;
    float opacity = 1;
    /// Opacity of the layer's own content, apart from its styles.
    float fillOpacity = 1;
    LayerBlendMode blendMode = LayerBlendMode::normal;
    LayerLocks locks;
    /// Clipped to the layer below it.
    bool isClipped = false;
    std::optional<LayerMaskInfo> mask;
    LayerKind kind;
    /// Records that features attach, keyed by a dotted identifier.
    CopyOnWrite<std::map<std::string, OpaqueContent>> extensions;
    /// The layer styles, in stored order.
    CopyOnWrite<std::vector<OpaqueContent>> effects;

    LayerNode() = default;
    LayerNode(LayerID id, std::string name, LayerKind kind)
        : id(std::move(id)), name(std::move(name)), kind(std::move(kind)) {}

    /// The children of a group node; empty for every other kind.
    const std::vector<LayerNode>& children() const { return kind.children(); }

    /// Removes every style and the extension records that go with them
    /// (see HiddenEffects.h). Other extensions stay.
    void clearEffects();
    /// The first switched-off style whose type identifier is `typeID`.
    std::optional<OpaqueContent> hiddenEffect(std::string_view typeID) const;
    /// Drops every switched-off copy of styles of type `typeID`.
    void unhideEffect(std::string_view typeID);

    friend bool operator==(const LayerNode& a, const LayerNode& b);
};

/// The number of nodes in a tree, groups and everything inside them counted.
std::size_t nodeCount(const std::vector<LayerNode>& nodes);

// ------------------------------------------------------------ positions and targets

/// A place in the tree where nodes are inserted or moved to.
class LayerTreePosition {
public:
    enum class Case : std::uint8_t { above, below, insideTop, top };

    /// Directly above `layer` among its siblings.
    static LayerTreePosition above(LayerID layer) { return {Case::above, layer}; }
    /// Directly below `layer` among its siblings.
    static LayerTreePosition below(LayerID layer) { return {Case::below, layer}; }
    /// As the topmost child of the group `group`.
    static LayerTreePosition insideTop(LayerID group) { return {Case::insideTop, group}; }
    /// At the top of the document's top-level list.
    static LayerTreePosition top() { return {Case::top, LayerID()}; }

    Case kind() const { return case_; }
    /// The layer the position refers to; absent for `top`.
    std::optional<LayerID> layer() const { return case_ == Case::top ? std::nullopt : std::optional(layer_); }

    bool operator==(const LayerTreePosition& o) const { return case_ == o.case_ && layer() == o.layer(); }

private:
    LayerTreePosition(Case c, LayerID layer) : case_(c), layer_(layer) {}
    Case case_;
    LayerID layer_;
};

/// Where edits of the active layer go.
enum class LayerEditTarget : std::uint8_t { pixels, mask };

// ------------------------------------------------------------ pixels

/// The grids of one layer, kept in the document's pixel map under the
/// layer's identifier rather than in the tree. Grids are stored by the
/// document format itself, so this record has no coded form.
struct LayerPixels {
    /// Half-float RGBA; absent for kinds without colour pixels.
    std::optional<TileGrid> color;
    /// Half-float single channel; present when the layer has a mask.
    std::optional<TileGrid> mask;

    /// A new empty pixel layer: a transparent colour grid without tiles, no mask.
    static LayerPixels emptyColor() { return {TileGrid(TileFormat::rgba16Float), std::nullopt}; }
};

// ------------------------------------------------------------ coded forms

void to_json(Json& j, LayerBlendMode v);
void from_json(const Json& j, LayerBlendMode& v);
void to_json(Json& j, LayerLocks v);
void from_json(const Json& j, LayerLocks& v);
void to_json(Json& j, const LayerMaskInfo& v);
void from_json(const Json& j, LayerMaskInfo& v);
void to_json(Json& j, const LayerKind& v);
void from_json(const Json& j, LayerKind& v);
void to_json(Json& j, const LayerNode& v);
void from_json(const Json& j, LayerNode& v);

/// Deepest group nesting that decoding accepts; deeper input is refused as
/// damaged rather than exhausting the stack.
inline constexpr int maxDecodedGroupDepth = 512;

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::LayerLocks> {
    std::size_t operator()(tavrin::core::LayerLocks v) const noexcept { return v.rawValue; }
};
template <>
struct std::hash<tavrin::core::LayerMaskInfo> {
    std::size_t operator()(const tavrin::core::LayerMaskInfo& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::LayerKind> {
    std::size_t operator()(const tavrin::core::LayerKind& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::LayerNode> {
    std::size_t operator()(const tavrin::core::LayerNode& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::LayerTreePosition> {
    std::size_t operator()(const tavrin::core::LayerTreePosition& v) const noexcept;
};
