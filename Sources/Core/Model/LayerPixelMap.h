#pragma once
// The map from each layer to its grids, shared until changed.
//
// Every edit and every history state copies the document value; with the map
// behind one shared storage a copy costs one pointer, and the first change
// of a copy copies the map's entries (grids whose tile trees stay shared),
// never pixels. The interface follows the standard unordered map. Reading
// through a const map never copies; the non-const look-ups (`find`, `at`,
// `[]`, `begin`) give write access and so copy shared storage first: read
// through a const reference where nothing is to change.
//
// Thread safety: a value; copies may be read on any thread at once.
#include "Core/Model/Layers.h"
#include "Core/Support/CopyOnWrite.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace tavrin::core {

class LayerPixelMap {
public:
    using Map = std::unordered_map<LayerID, LayerPixels>;
    using key_type = LayerID;
    using mapped_type = LayerPixels;
    using value_type = Map::value_type;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    LayerPixelMap() = default;
    LayerPixelMap(Map map) : map_(std::move(map)) {}
    LayerPixelMap(std::initializer_list<value_type> entries) : map_(Map(entries)) {}

    /// The entries, for reading.
    const Map& entries() const { return *map_; }
    operator const Map&() const { return *map_; }

    std::size_t size() const { return map_->size(); }
    bool empty() const { return map_->empty(); }
    bool contains(const LayerID& id) const { return map_->contains(id); }
    std::size_t count(const LayerID& id) const { return map_->count(id); }

    const_iterator begin() const { return map_->begin(); }
    const_iterator end() const { return map_->end(); }
    const_iterator cbegin() const { return map_->begin(); }
    const_iterator cend() const { return map_->end(); }
    const_iterator find(const LayerID& id) const { return map_->find(id); }
    const LayerPixels& at(const LayerID& id) const { return map_->at(id); }
    /// The entry, or nullptr; never copies.
    const LayerPixels* get(const LayerID& id) const
    {
        const auto it = map_->find(id);
        return it == map_->end() ? nullptr : &it->second;
    }

    // Write access: copies the storage first when another value shares it.
    iterator begin() { return map_.mutate().begin(); }
    iterator end() { return map_.mutate().end(); }
    iterator find(const LayerID& id) { return map_.mutate().find(id); }
    LayerPixels& at(const LayerID& id) { return map_.mutate().at(id); }
    LayerPixels& operator[](const LayerID& id) { return map_.mutate()[id]; }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args)
    {
        return map_.mutate().emplace(std::forward<Args>(args)...);
    }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const LayerID& id, V&& value)
    {
        return map_.mutate().insert_or_assign(id, std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return map_.mutate().insert(entry); }
    std::size_t erase(const LayerID& id) { return map_.mutate().erase(id); }
    /// `it` must come from a non-const look-up of this map since its last copy.
    iterator erase(iterator it) { return map_.mutate().erase(it); }
    void clear() { map_ = CopyOnWrite<Map>(); }
    void reserve(std::size_t n) { map_.mutate().reserve(n); }

    /// Whether both share one storage (copies until either changes).
    bool sharesStorage(const LayerPixelMap& other) const { return map_.sharesStorage(other.map_); }
    /// The storage's identity, for accounting by identity.
    const void* identity() const { return &*map_; }

private:
    CopyOnWrite<Map> map_;
};

} // namespace tavrin::core
