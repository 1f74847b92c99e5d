#pragma once
// InlineFunction<R(Args...), Capacity>: a copyable callable that keeps what it wraps inside
// itself, never on the heap. Tweens are made by the dozen a second (every hit on a block
// punches and flashes it), and their callbacks capture a weak reference or two: a
// std::function would allocate for each of them. A capture larger than `Capacity` bytes does
// not compile; capture less (a Ref, a pointer, an index) or give the holder more room.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature, std::size_t Capacity = 48>
class InlineFunction;

template <class R, class... Args, std::size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
public:
    static constexpr std::size_t capacity = Capacity;   // bytes of room for the wrapped callable

    InlineFunction() noexcept = default;
    InlineFunction(std::nullptr_t) noexcept {}

    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, InlineFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    InlineFunction(F&& f) {
        using D = std::decay_t<F>;
        static_assert(sizeof(D) <= Capacity,
                      "InlineFunction: the callable's captures do not fit; capture less (a Ref, a pointer) or raise the capacity");
        static_assert(alignof(D) <= alignof(std::max_align_t), "InlineFunction: the callable is over-aligned");
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> || IsStdFunction<D>::value) {
            if (!f) return;   // an empty function or a null pointer wraps nothing
        }
        ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
        ops_ = &kOps<D>;
    }

    InlineFunction(const InlineFunction& other) {
        if (other.ops_) other.ops_->copy(other.storage_, storage_);
        ops_ = other.ops_;
    }
    InlineFunction(InlineFunction&& other) noexcept(false) { Take(other); }
    InlineFunction& operator=(const InlineFunction& other) {
        if (this != &other) {
            InlineFunction copy(other);   // a throwing copy leaves this one as it was
            Reset();
            *this = std::move(copy);
        }
        return *this;
    }
    InlineFunction& operator=(InlineFunction&& other) noexcept(false) {
        if (this != &other) {
            Reset();
            Take(other);
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    ~InlineFunction() { Reset(); }

    /// Calls the wrapped callable; throws std::bad_function_call when there is none.
    R operator()(Args... args) const {
        if (!ops_) throw std::bad_function_call();
        return ops_->invoke(storage_, std::forward<Args>(args)...);
    }
    explicit operator bool() const noexcept { return ops_ != nullptr; }
    friend bool operator==(const InlineFunction& f, std::nullptr_t) noexcept { return !f; }

    /// Destroys the wrapped callable (and what it captured) now.
    void Reset() noexcept {
        if (ops_) {
            const Ops* ops = ops_;
            ops_ = nullptr;
            ops->destroy(storage_);
        }
    }

private:
    // Moves the other's callable in; the other is left empty (its moved-from callable destroyed).
    // A callable holding a const string moves by copying it, so this may throw.
    void Take(InlineFunction& other) {
        if (!other.ops_) return;
        other.ops_->move(other.storage_, storage_);
        ops_ = std::exchange(other.ops_, nullptr);
    }

    template <class T> struct IsStdFunction : std::false_type {};
    template <class S> struct IsStdFunction<std::function<S>> : std::true_type {};

    struct Ops {
        R (*invoke)(void*, Args&&...);
        void (*copy)(const void*, void*);
        void (*move)(void*, void*);
        void (*destroy)(void*) noexcept;
    };
    template <class D>
    static constexpr Ops kOps{
        [](void* s, Args&&... args) -> R {
            if constexpr (std::is_void_v<R>) std::invoke(*static_cast<D*>(s), std::forward<Args>(args)...);
            else return std::invoke(*static_cast<D*>(s), std::forward<Args>(args)...);
        },
        [](const void* from, void* to) { ::new (to) D(*static_cast<const D*>(from)); },
        [](void* from, void* to) {
            ::new (to) D(std::move(*static_cast<D*>(from)));
            static_cast<D*>(from)->~D();
        },
        [](void* s) noexcept { static_cast<D*>(s)->~D(); },
    };

    // The wrapped callable is the holder's own state, so a call through a const holder may
    // change it, as with std::function.
    alignas(std::max_align_t) mutable unsigned char storage_[Capacity];
    const Ops* ops_ = nullptr;
};

}
