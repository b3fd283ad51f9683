#pragma once
// Property-by-property observation for the observable models that panels and
// views bind to.
//
// An `Observable<T>` is one published property. Assigning a value equal to
// the stored one stores it silently; a different value notifies the
// property's observers after the change; a change made in place (`mutate`)
// always notifies. Observers are plain callbacks held by a `Subscription`,
// which removes its callback when it is destroyed. Widget code may forward
// these callbacks to Qt signals.
//
// Every read through `get()` is reported to the observation tracking of the
// running code: `withObservationTracking(apply, onChange)` runs `apply`,
// notes each property it read, and calls `onChange` once, at the first later
// change of any of them (then forgets them all), which is how a view learns
// that what it showed is out of date without naming each property.
//
// Thread safety: main thread only, like the models built from it.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::core {

/// Keeps one observer registered; moving hands it on, destroying removes it.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    /// Removes the observer now; later changes do not reach it.
    void cancel();
    bool isActive() const;

    /// The callbacks of one property (shared with its subscriptions).
    struct Registry;

private:
    friend class ObserverList;
    Subscription(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
    std::weak_ptr<Registry> registry_;
    std::uint64_t id_ = 0;
};

/// The observers of one property, notified in the order they were added.
/// Observers added or removed while a notification runs take effect for the
/// next one; an observer removed meanwhile is not called.
class ObserverList {
public:
    ObserverList();
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;
    ~ObserverList();

    [[nodiscard]] Subscription observe(std::function<void()> observer);
    /// Calls every observer of this property and tells any tracking that read it.
    void notify() const;
    /// Reports a read of this property to the running observation tracking.
    void reportRead() const;
    /// Number of registered observers (tracking included), for tests.
    std::size_t observerCount() const;

private:
    std::shared_ptr<Subscription::Registry> registry_;
};

/// One published property holding a T (T compared with ==).
template <class T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T value) : value_(std::move(value)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    /// The value; the read is reported to observation tracking.
    const T& get() const
    {
        observers_.reportRead();
        return value_;
    }
    /// The value without reporting a read (for the model's own comparisons).
    const T& peek() const { return value_; }

    /// Stores `value`; notifies only when it differs. Returns whether it did.
    bool set(T value)
    {
        if (value_ == value) return false;
        value_ = std::move(value);
        observers_.notify();
        return true;
    }
    /// Changes the value in place and always notifies.
    template <class Change>
    void mutate(Change&& change)
    {
        std::forward<Change>(change)(value_);
        observers_.notify();
    }

    [[nodiscard]] Subscription observe(std::function<void()> observer) const
    {
        return observers_.observe(std::move(observer));
    }
    const ObserverList& observers() const { return observers_; }

private:
    T value_{};
    mutable ObserverList observers_;
};

/// Runs `apply`, noting every observable property it reads, and arranges for
/// `onChange` to run once at the first change of any of them. Nested tracking
/// scopes each see the reads made inside them (an inner scope's reads also
/// count for the outer one). Returns what `apply` returns.
class ObservationTracking {
public:
    /// Starts noting reads on this thread until `finish`.
    ObservationTracking();
    ObservationTracking(const ObservationTracking&) = delete;
    ObservationTracking& operator=(const ObservationTracking&) = delete;
    ~ObservationTracking();

    /// Stops noting reads and installs `onChange` on everything read.
    void finish(std::function<void()> onChange);

    /// Called by `ObserverList::reportRead`.
    static void noteRead(const std::shared_ptr<Subscription::Registry>& registry);

    /// The reads noted by one tracking, chained to the enclosing one.
    struct Scope;

private:
    std::unique_ptr<Scope> scope_;
};

template <class Apply>
decltype(auto) withObservationTracking(Apply&& apply, std::function<void()> onChange)
{
    ObservationTracking tracking;
    if constexpr (std::is_void_v<decltype(std::forward<Apply>(apply)())>) {
        std::forward<Apply>(apply)();
        tracking.finish(std::move(onChange));
    } else {
        auto result = std::forward<Apply>(apply)();
        tracking.finish(std::move(onChange));
        return result;
    }
}

} // namespace tavrin::core
