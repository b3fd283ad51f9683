#include "Core/Model/SourceAvailability.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <thread>
#include <vector>

using namespace tavrin::core;

namespace {
std::vector<SourceID> one(const SourceID& id) { return {id}; }
} // namespace

TEST(SourceAvailability, RegisteredSourceStaysKnownUntilItsOnlyOwnerForgetsIt)
{
    const SourceID id = SourceID::make();
    const QUuid owner = QUuid::createUuid(), other = QUuid::createUuid();
    EXPECT_FALSE(SourceAvailability::isKnown(id));

    SourceAvailability::registerSources(one(id));
    EXPECT_TRUE(SourceAvailability::isKnown(id));

    // An owner that does not list it leaves it pending.
    SourceAvailability::replace(std::vector<SourceID>{}, other);
    SourceAvailability::forget(other);
    EXPECT_TRUE(SourceAvailability::isKnown(id));

    // Taken over: no longer pending, but known through the owner.
    SourceAvailability::replace(one(id), owner);
    EXPECT_TRUE(SourceAvailability::isKnown(id));
    SourceAvailability::forget(owner);
    EXPECT_FALSE(SourceAvailability::isKnown(id));
}

TEST(SourceAvailability, ReplaceDropsTheOwnersEarlierSet)
{
    const SourceID first = SourceID::make(), second = SourceID::make();
    const QUuid owner = QUuid::createUuid();
    SourceAvailability::replace(one(first), owner);
    SourceAvailability::replace(std::unordered_set<SourceID>{second}, owner);
    EXPECT_FALSE(SourceAvailability::isKnown(first));
    EXPECT_TRUE(SourceAvailability::isKnown(second));
    SourceAvailability::forget(owner);
}

TEST(SourceAvailability, DocumentScopeAloneDecides)
{
    const SourceID pending = SourceID::make(), scoped = SourceID::make();
    SourceAvailability::registerSources(one(pending));

    EXPECT_FALSE(SourceAvailability::withDocumentScope({}, [&] { return SourceAvailability::isKnown(pending); }));
    EXPECT_TRUE(SourceAvailability::withDocumentScope({scoped}, [&] { return SourceAvailability::isKnown(scoped); }));
    // The scope ends with the call.
    EXPECT_TRUE(SourceAvailability::isKnown(pending));
    EXPECT_FALSE(SourceAvailability::isKnown(scoped));

    // A scope bound on one thread is not seen by another.
    auto binding = SourceAvailability::bindDocumentScope({});
    bool seenElsewhere = false;
    std::thread([&] { seenElsewhere = SourceAvailability::isKnown(pending); }).join();
    EXPECT_TRUE(seenElsewhere);
    EXPECT_FALSE(SourceAvailability::isKnown(pending));
}

TEST(SourceAvailability, ResetForgetsPendingButNotOwners)
{
    const SourceID pending = SourceID::make(), owned = SourceID::make();
    const QUuid owner = QUuid::createUuid();
    SourceAvailability::registerSources(one(pending));
    SourceAvailability::replace(one(owned), owner);
    SourceAvailability::resetPendingForTesting();
    EXPECT_FALSE(SourceAvailability::isKnown(pending));
    EXPECT_TRUE(SourceAvailability::isKnown(owned));
    SourceAvailability::forget(owner);
}
