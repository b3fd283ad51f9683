#include "Core/Support/Observation.h"

#include <algorithm>

namespace tavrin::core {

/// The callbacks of one property. Held shared so subscriptions and tracking
/// can outlive the property without dangling.
struct Subscription::Registry {
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> callback;
    };
    std::vector<Entry> entries;
    std::uint64_t nextID = 1;

    void remove(std::uint64_t id)
    {
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
};

// ---------------------------------------------------------------- Subscription

Subscription::Subscription(Subscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0))
{
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel()
{
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

bool Subscription::isActive() const
{
    auto registry = registry_.lock();
    if (!registry) return false;
    return std::any_of(registry->entries.begin(), registry->entries.end(),
                       [this](const auto& e) { return e.id == id_; });
}

// ---------------------------------------------------------------- ObserverList

ObserverList::ObserverList() : registry_(std::make_shared<Subscription::Registry>()) {}
ObserverList::~ObserverList() = default;

Subscription ObserverList::observe(std::function<void()> observer)
{
    const std::uint64_t id = registry_->nextID++;
    registry_->entries.push_back({id, std::make_shared<std::function<void()>>(std::move(observer))});
    return Subscription(registry_, id);
}

void ObserverList::notify() const
{
    // Work on a snapshot: observers may subscribe or cancel while being told,
    // and the property may even be destroyed by one of them.
    const auto registry = registry_;
    const auto snapshot = registry->entries;
    for (const auto& entry : snapshot) {
        const bool stillThere = std::any_of(registry->entries.begin(), registry->entries.end(),
                                            [&](const auto& e) { return e.id == entry.id; });
        if (stillThere && *entry.callback) (*entry.callback)();
    }
}

void ObserverList::reportRead() const { ObservationTracking::noteRead(registry_); }

std::size_t ObserverList::observerCount() const { return registry_->entries.size(); }

// ---------------------------------------------------------------- tracking

struct ObservationTracking::Scope {
    Scope* outer = nullptr;
    std::vector<std::shared_ptr<Subscription::Registry>> read;
};

namespace {
// Observable models live on the main thread; a scope never spans a suspension.
thread_local ObservationTracking::Scope* currentScope = nullptr;

/// What one finished tracking shares between the properties it read: the
/// callback runs once, then every registration is withdrawn.
struct TrackedChange {
    std::function<void()> onChange;
    std::vector<std::pair<std::weak_ptr<Subscription::Registry>, std::uint64_t>> registrations;
    bool fired = false;
};
} // namespace

ObservationTracking::ObservationTracking() : scope_(std::make_unique<Scope>())
{
    scope_->outer = currentScope;
    currentScope = scope_.get();
}

ObservationTracking::~ObservationTracking()
{
    if (scope_ && currentScope == scope_.get()) currentScope = scope_->outer;
}

void ObservationTracking::noteRead(const std::shared_ptr<Subscription::Registry>& registry)
{
    for (Scope* scope = currentScope; scope; scope = scope->outer) {
        if (std::find(scope->read.begin(), scope->read.end(), registry) == scope->read.end())
            scope->read.push_back(registry);
    }
}

void ObservationTracking::finish(std::function<void()> onChange)
{
    if (!scope_) return;
    if (currentScope == scope_.get()) currentScope = scope_->outer;
    auto change = std::make_shared<TrackedChange>();
    change->onChange = std::move(onChange);
    std::weak_ptr<TrackedChange> weak = change;
    for (const auto& registry : scope_->read) {
        const std::uint64_t id = registry->nextID++;
        // Each registration holds the shared change; the first one to fire
        // withdraws all of them, which releases it.
        registry->entries.push_back({id, std::make_shared<std::function<void()>>([change]() {
            if (change->fired) return;
            change->fired = true;
            for (auto& [weakRegistry, entryID] : change->registrations)
                if (auto r = weakRegistry.lock()) r->remove(entryID);
            auto callback = std::move(change->onChange);
            change->registrations.clear();
            if (callback) callback();
        })});
        change->registrations.emplace_back(registry, id);
    }
    scope_.reset();
}

} // namespace tavrin::core
