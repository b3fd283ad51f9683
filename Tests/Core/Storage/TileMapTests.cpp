#include "Core/Storage/TileMap.h"
#include "Core/Storage/Tiles.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>

using namespace tavrin::core;

TEST(TileMap, BehavesAsAMapAcrossBlocksAndNegativeCoordinates)
{
    TileMap map;
    std::map<std::pair<int, int>, float> model;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(-200, 200), op(0, 3);
    for (int i = 0; i < 4000; ++i) {
        const TileCoord c(coord(random), coord(random));
        if (op(random) == 0) {
            EXPECT_EQ(map.erase(c), model.erase({c.x, c.y}));
        } else {
            map.insert_or_assign(c, TileRef::solid({float(i), 0, 0, 0}));
            model[{c.x, c.y}] = float(i);
        }
    }
    EXPECT_EQ(map.size(), model.size());
    std::size_t seen = 0;
    for (const auto& [c, ref] : map) {
        const std::pair<int, int> key(c.x, c.y);
        ASSERT_TRUE(model.contains(key));
        EXPECT_EQ(ref.solidValue()[0], model[key]);
        EXPECT_EQ(map.find(c)->second.solidValue()[0], ref.solidValue()[0]);
        ++seen;
    }
    EXPECT_EQ(seen, model.size());
    for (const auto& [key, value] : model) EXPECT_TRUE(map.contains(TileCoord(key.first, key.second)));
    EXPECT_EQ(map.find(TileCoord(5000, 5000)), map.end());
    for (const auto& [key, value] : model) map.erase(TileCoord(key.first, key.second));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
}

TEST(TileMap, CopiesShareUntilOneSideChanges)
{
    TileMap a;
    for (int i = 0; i < 100; ++i) a.insert_or_assign(TileCoord(i, -i), TileRef::solid({1, 0, 0, 0}));
    TileMap b = a;
    EXPECT_TRUE(b.sharesStorage(a));
    b.insert_or_assign(TileCoord(3, -3), TileRef::solid({2, 0, 0, 0}));
    EXPECT_FALSE(b.sharesStorage(a));
    EXPECT_EQ(a.get(TileCoord(3, -3))->solidValue()[0], 1) << "the original keeps its entry";
    EXPECT_EQ(b.get(TileCoord(3, -3))->solidValue()[0], 2);
    EXPECT_FALSE(a.emplace(TileCoord(3, -3), TileRef::solid({5, 0, 0, 0})));
    EXPECT_TRUE(a.emplace(TileCoord(1000, 1000), TileRef::solid({5, 0, 0, 0})));
    EXPECT_FALSE(b.contains(TileCoord(1000, 1000)));

    // Only the path of the change is new: the other nodes are the same objects.
    std::set<const void*> nodesA, nodesB;
    a.visitShared([&](const void* n) { return nodesA.insert(n).second; }, [](const TileRef&) {});
    b.visitShared([&](const void* n) { return nodesB.insert(n).second; }, [](const TileRef&) {});
    std::size_t shared = 0;
    for (const void* n : nodesB) shared += nodesA.count(n);
    EXPECT_GE(shared, nodesB.size() - 3) << "table, block and chunk of the change are copies";
}

TEST(TileMap, DifferencesAreExactlyTheChangedCoordinatesWhateverIsShared)
{
    // A random map and random edits of a copy: the reported coordinates are
    // those a plain comparison of the two maps finds, each once, both ways.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coord(-150, 150), op(0, 2);
    TileMap base;
    for (int i = 0; i < 3000; ++i) base.insert_or_assign(TileCoord(coord(random), coord(random)), TileRef::solid({float(i), 0, 0, 0}));
    for (const int edits : {0, 1, 5, 400}) {
        SCOPED_TRACE(edits);
        TileMap edited = base;
        for (int i = 0; i < edits; ++i) {
            const TileCoord c(coord(random), coord(random));
            if (op(random) == 0)
                edited.erase(c);
            else
                edited.insert_or_assign(c, TileRef::solid({-float(i) - 1, 0, 0, 0}));
        }
        std::set<std::pair<int, int>> expected;
        for (const auto& [c, ref] : base)
            if (!edited.get(c) || !edited.get(c)->sameRef(ref)) expected.insert({c.x, c.y});
        for (const auto& [c, ref] : edited)
            if (!base.get(c)) expected.insert({c.x, c.y});
        for (const bool forward : {true, false}) {
            std::multiset<std::pair<int, int>> found;
            (forward ? base : edited).forEachDifference(forward ? edited : base, [&](TileCoord c) { found.insert({c.x, c.y}); });
            EXPECT_EQ((std::set<std::pair<int, int>>(found.begin(), found.end())), expected);
            EXPECT_EQ(found.size(), expected.size()) << "each coordinate once";
        }
    }
    std::size_t againstEmpty = 0;
    base.forEachDifference(TileMap(), [&](TileCoord) { ++againstEmpty; });
    EXPECT_EQ(againstEmpty, base.size());
}
