#pragma once
// The map from tile coordinates to a grid's entries, shared structurally.
//
// Every edit copies the document value and every history state keeps one, so
// copying a grid must not copy its entries, and changing one entry must not
// copy the others. The map is a three-level tree over the tile lattice:
// chunks of 8 × 8 coordinates, blocks of 8 × 8 chunks (64 × 64 tiles, 16384
// pixels square) and a hashed table of blocks. Copies share the whole tree;
// a change copies only the table, the block and the chunk on its path (each a
// few dozen pointers), whatever the grid's size. A node is written in place
// only while no other map refers to it.
//
// The interface follows the standard unordered map where the grid code uses
// one; iteration order is unspecified, as there.
//
// Thread safety: a value; copies may be read on any thread at once. A shared
// node is never written.
#include "Core/Storage/TileRef.h"
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::core {

class TileMap {
public:
    using key_type = TileCoord;
    using value_type = std::pair<TileCoord, TileRef>;

    class const_iterator;
    using iterator = const_iterator;

    TileMap();
    ~TileMap();
    TileMap(const TileMap&);
    TileMap(TileMap&&) noexcept;
    TileMap& operator=(const TileMap&);
    TileMap& operator=(TileMap&&) noexcept;

    std::size_t size() const;
    bool empty() const { return size() == 0; }

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator find(TileCoord coord) const;
    /// The entry at `coord`, or nullptr; the fastest look-up.
    const TileRef* get(TileCoord coord) const;
    bool contains(TileCoord coord) const { return get(coord) != nullptr; }
    std::size_t count(TileCoord coord) const { return contains(coord) ? 1 : 0; }

    /// Sets the entry, replacing one at `coord`.
    void insert_or_assign(TileCoord coord, TileRef ref);
    /// Sets the entry when `coord` has none; answers whether it did.
    bool emplace(TileCoord coord, TileRef ref);
    /// Removes the entry; answers 1 when there was one.
    std::size_t erase(TileCoord coord);
    void clear();
    /// Kept for callers written for the standard map; the tree needs no reservation.
    void reserve(std::size_t) {}

    /// Whether both maps share one tree (copies until either changes).
    bool sharesStorage(const TileMap& other) const;

    /// Calls `differs(coord)` once for every coordinate whose entry is not the
    /// same in both maps (present in one only, or `sameRef` false). Subtrees
    /// the two maps share are skipped whole, so comparing a map with an
    /// edited copy of itself costs what the edit changed, not the map's size.
    template <class Differs>
    void forEachDifference(const TileMap& other, Differs&& differs) const;

    /// Walks the tree's shared nodes for accounting by identity: `enter(node)`
    /// is called for the table, each block and each chunk, and answers
    /// whether to walk into it; `leaf(ref)` is called for every entry of a
    /// chunk walked into. Nothing is called for an empty map.
    template <class Enter, class Leaf>
    void visitShared(Enter&& enter, Leaf&& leaf) const;

    // ------------------------------------------------------------ internals
    struct Chunk;
    struct Block;
    struct Table;

private:
    Table& uniqueTable();

    std::shared_ptr<Table> table_;
};

/// One 8 × 8 square of entries, stored compactly in slot order.
struct TileMap::Chunk {
    std::uint64_t present = 0;
    std::vector<value_type> entries;
};

/// One 8 × 8 square of chunks, stored compactly in slot order.
struct TileMap::Block {
    std::uint64_t present = 0;
    std::vector<std::shared_ptr<Chunk>> chunks;
    std::size_t count = 0;
};

struct BlockKeyHash {
    std::size_t operator()(const TileCoord& c) const noexcept
    {
        return std::size_t((std::uint64_t(std::uint32_t(c.x)) * 0x9E3779B97F4A7C15ull) ^ std::uint32_t(c.y));
    }
};

struct TileMap::Table {
    std::unordered_map<TileCoord, std::shared_ptr<Block>, BlockKeyHash> blocks;
    std::size_t count = 0;
};

class TileMap::const_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TileMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return *entry(); }
    pointer operator->() const { return entry(); }
    const_iterator& operator++();
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b)
    {
        if (!a.table_ || !b.table_) return a.table_ == b.table_;
        return a.block_ == b.block_ && a.chunk_ == b.chunk_ && a.slot_ == b.slot_;
    }

private:
    friend class TileMap;
    using BlockIt = std::unordered_map<TileCoord, std::shared_ptr<Block>, BlockKeyHash>::const_iterator;
    const value_type* entry() const;
    void settle();

    const Table* table_ = nullptr; // null at the end
    BlockIt block_{};
    std::size_t chunk_ = 0;
    std::size_t slot_ = 0;
};

template <class Enter, class Leaf>
void TileMap::visitShared(Enter&& enter, Leaf&& leaf) const
{
    if (!table_ || !enter(static_cast<const void*>(table_.get()))) return;
    for (const auto& [key, block] : table_->blocks) {
        if (!enter(static_cast<const void*>(block.get()))) continue;
        for (const auto& chunk : block->chunks) {
            if (!enter(static_cast<const void*>(chunk.get()))) continue;
            for (const value_type& e : chunk->entries) leaf(e.second);
        }
    }
}

template <class Differs>
void TileMap::forEachDifference(const TileMap& other, Differs&& differs) const
{
    if (table_ == other.table_) return;
    auto allOfChunk = [&](const Chunk& chunk) {
        for (const value_type& e : chunk.entries) differs(e.first);
    };
    auto allOfBlock = [&](const Block& block) {
        for (const auto& chunk : block.chunks) allOfChunk(*chunk);
    };
    auto compareChunks = [&](const Chunk& a, const Chunk& b) {
        // Entries are stored in slot order: walk both lists by their bits.
        std::size_t i = 0, j = 0;
        for (unsigned slot = 0; slot < 64; ++slot) {
            const bool inA = (a.present >> slot) & 1u, inB = (b.present >> slot) & 1u;
            if (inA && inB) {
                if (!a.entries[i].second.sameRef(b.entries[j].second)) differs(a.entries[i].first);
            } else if (inA) {
                differs(a.entries[i].first);
            } else if (inB) {
                differs(b.entries[j].first);
            }
            i += inA;
            j += inB;
        }
    };
    auto compareBlocks = [&](const Block& a, const Block& b) {
        std::size_t i = 0, j = 0;
        for (unsigned slot = 0; slot < 64; ++slot) {
            const bool inA = (a.present >> slot) & 1u, inB = (b.present >> slot) & 1u;
            if (inA && inB) {
                if (a.chunks[i] != b.chunks[j]) compareChunks(*a.chunks[i], *b.chunks[j]);
            } else if (inA) {
                allOfChunk(*a.chunks[i]);
            } else if (inB) {
                allOfChunk(*b.chunks[j]);
            }
            i += inA;
            j += inB;
        }
    };
    if (!table_ || !other.table_) {
        const Table& only = table_ ? *table_ : *other.table_;
        for (const auto& [key, block] : only.blocks) allOfBlock(*block);
        return;
    }
    for (const auto& [key, block] : table_->blocks) {
        const auto it = other.table_->blocks.find(key);
        if (it == other.table_->blocks.end())
            allOfBlock(*block);
        else if (it->second != block)
            compareBlocks(*block, *it->second);
    }
    for (const auto& [key, block] : other.table_->blocks)
        if (!table_->blocks.contains(key)) allOfBlock(*block);
}

} // namespace tavrin::core
