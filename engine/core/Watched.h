#pragma once
// A setting the engine notices changing. It reads and assigns like the value it holds
// (`body.isKinematic = true`, `if (go.layer == 3)`); once a service that builds from it starts
// watching it (the physics world watches the settings of what it has registered), every
// assignment that changes it moves one clock shared by all settings. A service then looks
// at the settings of its thousand objects again only when that clock has moved, and not at
// every step: a new object's settings, made before anything watches them, move nothing.
#include <atomic>
#include <cstdint>

namespace engine {

namespace detail {
// Moved by a change of any watched setting, on any thread (engines may run side by side).
inline std::atomic<uint64_t> settingsClock{0};
}

template <class T>
class Watched {
public:
    constexpr Watched(T value = T{}) : value_(value) {}
    // A copy belongs to nothing yet: it carries the value, not the watch.
    constexpr Watched(const Watched& other) : value_(other.value_) {}
    Watched& operator=(const Watched& other) { return *this = other.value_; }
    Watched& operator=(T value) {
        if (!(value == value_)) {  // a NaN never equals itself: taken as a change, which is safe
            value_ = value;
            if (watched_) detail::settingsClock.fetch_add(1, std::memory_order_relaxed);
        }
        return *this;
    }
    template <class U> Watched& operator+=(const U& v) { return *this = T(value_ + v); }
    template <class U> Watched& operator-=(const U& v) { return *this = T(value_ - v); }
    template <class U> Watched& operator*=(const U& v) { return *this = T(value_ * v); }
    template <class U> Watched& operator/=(const U& v) { return *this = T(value_ / v); }

    constexpr operator T() const { return value_; }
    constexpr T value() const { return value_; }

    /// From now on a change moves the settings clock. Watching never stops: a change to a
    /// setting nobody builds from any more costs one needless look, nothing else.
    void Watch() { watched_ = true; }

private:
    T value_;
    bool watched_ = false;
};

/// Moves whenever a watched setting changes: equal readings mean none changed in between.
inline uint64_t SettingsClock() { return detail::settingsClock.load(std::memory_order_relaxed); }
/// Moves the clock for a change that is not a `Watched` value (a watched collider resized).
inline void NoteSettingChanged() { detail::settingsClock.fetch_add(1, std::memory_order_relaxed); }

}
