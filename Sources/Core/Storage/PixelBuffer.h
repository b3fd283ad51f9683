#pragma once
// A growable array of plain pixel values (floats, four-float pixels) for the
// working buffers of pixel code.
//
// It behaves like std::vector for the operations pixel code uses, with two
// differences that matter for speed: `uninitialized(n)` makes an array whose
// elements are left as they are, for callers that write every element next,
// and large arrays take their memory from a small process-wide store of freed
// blocks, so reading a layer again and again does not fault in fresh pages and
// zero them each time. Every other way of making or growing an array zeroes
// (or sets) the new elements, as a vector would.
//
// Thread safety: a value; one array per thread unless only read. The block
// store locks itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin::core {

namespace PixelMemory {
/// At least `bytes` bytes, 64-byte aligned; large blocks may come from the
/// store of freed blocks and hold old contents. Throws std::bad_alloc.
void* allocate(std::size_t bytes);
/// Returns a block from `allocate` of the same `bytes`.
void release(void* block, std::size_t bytes) noexcept;
/// Frees the stored blocks; answers their bytes. For the relief of memory pressure.
std::int64_t releaseCachedBlocks() noexcept;
/// Bytes held by the store of freed blocks.
std::int64_t cachedBytes() noexcept;
} // namespace PixelMemory

template <typename T>
class PixelBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    PixelBuffer() = default;
    /// `count` value-initialised (zero) elements.
    explicit PixelBuffer(std::size_t count) { resize(count); }
    PixelBuffer(std::size_t count, const T& value) { assign(count, value); }
    PixelBuffer(std::initializer_list<T> values) { append(values.begin(), values.size()); }
    template <typename It, typename = decltype(*std::declval<It>()), typename = std::enable_if_t<!std::is_integral_v<It>>>
    PixelBuffer(It first, It last)
    {
        for (; first != last; ++first) push_back(*first);
    }
    /// A copy of a vector's elements.
    PixelBuffer(const std::vector<T>& values) { append(values.data(), values.size()); }

    /// `count` elements left as the memory held them; write each before reading it.
    static PixelBuffer uninitialized(std::size_t count)
    {
        PixelBuffer b;
        b.resizeUninitialized(count);
        return b;
    }
    /// Grows to `count` leaving the new elements unset (or shrinks).
    void resizeUninitialized(std::size_t count)
    {
        reserve(count);
        size_ = count;
    }

    PixelBuffer(const PixelBuffer& other) { append(other.data_, other.size_); }
    PixelBuffer(PixelBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {
    }
    PixelBuffer& operator=(const PixelBuffer& other)
    {
        if (this != &other) {
            size_ = 0;
            append(other.data_, other.size_);
        }
        return *this;
    }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept
    {
        if (this != &other) {
            free();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~PixelBuffer() { free(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void reserve(std::size_t count)
    {
        if (count <= capacity_) return;
        T* grown = static_cast<T*>(PixelMemory::allocate(count * sizeof(T)));
        const std::size_t kept = size_;
        if (kept) std::memcpy(static_cast<void*>(grown), data_, kept * sizeof(T));
        free();
        data_ = grown;
        size_ = kept;
        capacity_ = count;
    }
    /// New elements are zero.
    void resize(std::size_t count) { resize(count, T{}); }
    void resize(std::size_t count, const T& value)
    {
        if (count > size_) {
            reserve(count);
            std::fill(data_ + size_, data_ + count, value);
        }
        size_ = count;
    }
    void assign(std::size_t count, const T& value)
    {
        size_ = 0;
        resize(count, value);
    }
    void clear() { size_ = 0; }
    void push_back(const T& value)
    {
        if (size_ == capacity_) reserve(std::max<std::size_t>(16, capacity_ * 2));
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    void swap(PixelBuffer& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    /// The elements as a vector (a copy).
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b)
    {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void append(const T* values, std::size_t count)
    {
        if (!count) return;
        reserve(size_ + count);
        std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
        size_ += count;
    }
    void free() noexcept
    {
        if (data_) PixelMemory::release(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace tavrin::core
