#include "Core/Storage/TileMap.h"

#include <atomic>
#include <bit>

namespace tavrin::core {
namespace {

// Tile coordinate → block key, chunk slot in the block, entry slot in the chunk.
// Arithmetic shifts floor negative coordinates as the lattice needs.
TileCoord blockKey(TileCoord c) { return TileCoord(c.x >> 6, c.y >> 6); }
unsigned chunkSlot(TileCoord c) { return unsigned((c.x >> 3) & 7) + 8 * unsigned((c.y >> 3) & 7); }
unsigned entrySlot(TileCoord c) { return unsigned(c.x & 7) + 8 * unsigned(c.y & 7); }

std::size_t rank(std::uint64_t present, unsigned slot)
{
    return std::size_t(std::popcount(present & ((std::uint64_t(1) << slot) - 1)));
}
bool has(std::uint64_t present, unsigned slot) { return (present >> slot) & 1u; }

// Write access to a node: a copy when another map still refers to it.
template <class Node>
Node& unique(std::shared_ptr<Node>& node)
{
    if (node.use_count() != 1)
        node = std::make_shared<Node>(*node);
    else
        // The count is read relaxed: order our writes after the last reads of
        // a map that another thread has just released.
        std::atomic_thread_fence(std::memory_order_acquire);
    return *node;
}

} // namespace

TileMap::TileMap() = default;
TileMap::~TileMap() = default;
TileMap::TileMap(const TileMap&) = default;
TileMap::TileMap(TileMap&&) noexcept = default;
TileMap& TileMap::operator=(const TileMap&) = default;
TileMap& TileMap::operator=(TileMap&&) noexcept = default;

std::size_t TileMap::size() const { return table_ ? table_->count : 0; }

bool TileMap::sharesStorage(const TileMap& other) const { return table_ == other.table_; }

const TileRef* TileMap::get(TileCoord coord) const
{
    if (!table_) return nullptr;
    const auto it = table_->blocks.find(blockKey(coord));
    if (it == table_->blocks.end()) return nullptr;
    const Block& block = *it->second;
    const unsigned cs = chunkSlot(coord);
    if (!has(block.present, cs)) return nullptr;
    const Chunk& chunk = *block.chunks[rank(block.present, cs)];
    const unsigned es = entrySlot(coord);
    if (!has(chunk.present, es)) return nullptr;
    return &chunk.entries[rank(chunk.present, es)].second;
}

TileMap::Table& TileMap::uniqueTable()
{
    if (!table_) table_ = std::make_shared<Table>();
    return unique(table_);
}

void TileMap::insert_or_assign(TileCoord coord, TileRef ref)
{
    Table& table = uniqueTable();
    std::shared_ptr<Block>& blockPtr = table.blocks[blockKey(coord)];
    if (!blockPtr) blockPtr = std::make_shared<Block>();
    Block& block = unique(blockPtr);
    const unsigned cs = chunkSlot(coord);
    const std::size_t ci = rank(block.present, cs);
    if (!has(block.present, cs)) {
        block.chunks.insert(block.chunks.begin() + std::ptrdiff_t(ci), std::make_shared<Chunk>());
        block.present |= std::uint64_t(1) << cs;
    }
    Chunk& chunk = unique(block.chunks[ci]);
    const unsigned es = entrySlot(coord);
    const std::size_t ei = rank(chunk.present, es);
    if (has(chunk.present, es)) {
        chunk.entries[ei].second = std::move(ref);
        return;
    }
    chunk.entries.insert(chunk.entries.begin() + std::ptrdiff_t(ei), value_type(coord, std::move(ref)));
    chunk.present |= std::uint64_t(1) << es;
    ++block.count;
    ++table.count;
}

bool TileMap::emplace(TileCoord coord, TileRef ref)
{
    if (contains(coord)) return false;
    insert_or_assign(coord, std::move(ref));
    return true;
}

std::size_t TileMap::erase(TileCoord coord)
{
    if (!contains(coord)) return 0;
    Table& table = uniqueTable();
    const auto it = table.blocks.find(blockKey(coord));
    Block& block = unique(it->second);
    const unsigned cs = chunkSlot(coord);
    const std::size_t ci = rank(block.present, cs);
    Chunk& chunk = unique(block.chunks[ci]);
    const unsigned es = entrySlot(coord);
    chunk.entries.erase(chunk.entries.begin() + std::ptrdiff_t(rank(chunk.present, es)));
    chunk.present &= ~(std::uint64_t(1) << es);
    --block.count;
    --table.count;
    if (chunk.present == 0) {
        block.chunks.erase(block.chunks.begin() + std::ptrdiff_t(ci));
        block.present &= ~(std::uint64_t(1) << cs);
    }
    if (block.present == 0) table.blocks.erase(it);
    if (table.count == 0) table_.reset();
    return 1;
}

void TileMap::clear() { table_.reset(); }

// ------------------------------------------------------------------ iteration

const TileMap::value_type* TileMap::const_iterator::entry() const
{
    return &block_->second->chunks[chunk_]->entries[slot_];
}

// Moves forward to the next entry at or after the current position.
void TileMap::const_iterator::settle()
{
    while (block_ != table_->blocks.end()) {
        const Block& block = *block_->second;
        while (chunk_ < block.chunks.size()) {
            if (slot_ < block.chunks[chunk_]->entries.size()) return;
            ++chunk_;
            slot_ = 0;
        }
        ++block_;
        chunk_ = 0;
        slot_ = 0;
    }
    table_ = nullptr;
}

TileMap::const_iterator& TileMap::const_iterator::operator++()
{
    ++slot_;
    settle();
    return *this;
}

TileMap::const_iterator TileMap::begin() const
{
    const_iterator it;
    if (!table_) return it;
    it.table_ = table_.get();
    it.block_ = table_->blocks.begin();
    it.settle();
    return it;
}

TileMap::const_iterator TileMap::end() const { return const_iterator(); }

TileMap::const_iterator TileMap::find(TileCoord coord) const
{
    if (!table_) return end();
    const auto it = table_->blocks.find(blockKey(coord));
    if (it == table_->blocks.end()) return end();
    const Block& block = *it->second;
    const unsigned cs = chunkSlot(coord);
    if (!has(block.present, cs)) return end();
    const std::size_t ci = rank(block.present, cs);
    const Chunk& chunk = *block.chunks[ci];
    const unsigned es = entrySlot(coord);
    if (!has(chunk.present, es)) return end();
    const_iterator result;
    result.table_ = table_.get();
    result.block_ = it;
    result.chunk_ = ci;
    result.slot_ = rank(chunk.present, es);
    return result;
}

} // namespace tavrin::core
