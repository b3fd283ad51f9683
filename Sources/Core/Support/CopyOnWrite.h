#pragma once
// A value held in shared, immutable storage and copied only when changed.
//
// Every edit copies the whole document value and every history state keeps
// one, so the larger parts of a layer node (children, payloads, extension
// maps, effect lists) must cost a pointer copy, not a deep copy. Reading goes
// through `*` and `->`; `mutate()` gives write access after copying the
// storage when another value still shares it.
//
// Thread safety: a value like any other. Copies may be read on any thread;
// `mutate()` is safe because storage seen by another copy is never written.
#include <atomic>
#include <memory>
#include <utility>

namespace tavrin::core {

template <typename T>
class CopyOnWrite {
public:
    CopyOnWrite() : storage_(empty()) {}
    CopyOnWrite(T value) : storage_(std::make_shared<T>(std::move(value))) {}
    /// Takes storage made elsewhere (with a deleter of its own, say); nothing
    /// else may hold it yet.
    explicit CopyOnWrite(std::shared_ptr<T> storage) : storage_(std::move(storage)) {}

    const T& operator*() const { return *storage_; }
    const T* operator->() const { return storage_.get(); }
    const T& get() const { return *storage_; }

    /// Write access; copies the storage first when it is shared.
    T& mutate()
    {
        if (storage_.use_count() != 1)
            storage_ = std::make_shared<T>(*storage_);
        else
            // The count is read relaxed: this fence orders our writes after the
            // last reads of a copy that another thread has just released.
            std::atomic_thread_fence(std::memory_order_acquire);
        return *storage_;
    }

    /// Whether both share one storage (tests check sharing by identity).
    bool sharesStorage(const CopyOnWrite& other) const { return storage_ == other.storage_; }

    friend bool operator==(const CopyOnWrite& a, const CopyOnWrite& b)
    {
        return a.storage_ == b.storage_ || *a.storage_ == *b.storage_;
    }

private:
    // One shared empty value, so default-made nodes allocate nothing.
    // It is never written: its count never falls to one while the static holds it.
    static const std::shared_ptr<T>& empty()
    {
        static const std::shared_ptr<T> value = std::make_shared<T>();
        return value;
    }

    std::shared_ptr<T> storage_;
};

} // namespace tavrin::core
