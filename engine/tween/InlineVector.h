#pragma once
// InlineVector<T, N>: a vector that keeps up to N items inside itself and moves to the heap
// only beyond that. Curves, gradients and bursts are a handful of keys each, and effects and
// templates that carry them are made by the dozen a second (every boss volley builds a spawn
// effect and a ball with its puff): in a std::vector each of those lists would be an
// allocation. For plain data only (trivially copyable items), which is all such keys are.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class T, std::size_t N>
class InlineVector {
    static_assert(N > 0, "InlineVector: give it room for at least one item");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    static constexpr std::size_t inlineCapacity = N;   // items kept without the heap

    InlineVector() noexcept = default;
    InlineVector(std::initializer_list<T> items) { Assign(items.begin(), items.size()); }
    InlineVector(const T* first, const T* last) { Assign(first, size_type(last - first)); }
    InlineVector(const InlineVector& other) { Assign(other.data(), other.size()); }
    InlineVector(InlineVector&& other) noexcept { Take(other); }
    InlineVector& operator=(const InlineVector& other) {
        if (this != &other) Assign(other.data(), other.size());
        return *this;
    }
    InlineVector& operator=(InlineVector&& other) noexcept {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }
    InlineVector& operator=(std::initializer_list<T> items) {
        Assign(items.begin(), items.size());
        return *this;
    }
    ~InlineVector() {
        // Checked here, where T is complete even when it is a key type nested in the owner.
        static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                      "InlineVector holds plain data: keys, bursts, small records");
        Free();
    }

    T* data() noexcept { return heap_ ? heap_ : items_; }
    const T* data() const noexcept { return heap_ ? heap_ : items_; }
    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return heap_ ? capacity_ : N; }
    /// True while the items live inside the vector itself.
    bool isInline() const noexcept { return heap_ == nullptr; }

    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }

    T& operator[](size_type i) {
        assert(i < size_ && "InlineVector: index past the end");
        return data()[i];
    }
    const T& operator[](size_type i) const {
        assert(i < size_ && "InlineVector: index past the end");
        return data()[i];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void reserve(size_type n) {
        if (n > capacity()) Grow(n);
    }
    void push_back(const T& item) {
        if (size_ == capacity()) {
            const T copy = item;   // `item` may live in this vector
            Grow(size_ + 1);
            data()[size_++] = copy;
            return;
        }
        data()[size_++] = item;
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        push_back(T{std::forward<Args>(args)...});
        return back();
    }
    void pop_back() {
        assert(size_ > 0 && "InlineVector: pop_back of an empty vector");
        --size_;
    }
    /// New items are value-initialized.
    void resize(size_type n) {
        reserve(n);
        for (size_type i = size_; i < n; ++i) data()[i] = T{};
        size_ = n;
    }
    /// Empties the vector; it keeps what room it has.
    void clear() noexcept { size_ = 0; }

    friend bool operator==(const InlineVector& a, const InlineVector& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void Assign(const T* items, size_type n) {
        if (n > capacity()) {
            size_ = 0;   // what was here is replaced whole: nothing to carry over
            Free();
            Grow(n);
        }
        if (n > 0) std::memmove(static_cast<void*>(data()), items, n * sizeof(T));
        size_ = n;
    }
    void Grow(size_type n) {
        const size_type room = std::max(n, capacity() * 2);
        T* bigger = static_cast<T*>(::operator new(room * sizeof(T)));
        if (size_ > 0) std::memcpy(static_cast<void*>(bigger), data(), size_ * sizeof(T));
        Free();
        heap_ = bigger;
        capacity_ = room;
    }
    void Free() noexcept {
        if (heap_) ::operator delete(heap_);
        heap_ = nullptr;
        capacity_ = 0;
    }
    void Take(InlineVector& other) noexcept {
        if (other.heap_) {
            heap_ = other.heap_;
            capacity_ = other.capacity_;
            other.heap_ = nullptr;
            other.capacity_ = 0;
        } else if (other.size_ > 0) {
            std::memcpy(static_cast<void*>(items_), other.items_, other.size_ * sizeof(T));
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    T items_[N]{};
    T* heap_ = nullptr;
    size_type size_ = 0;
    size_type capacity_ = 0;   // of the heap block, when there is one
};

}
