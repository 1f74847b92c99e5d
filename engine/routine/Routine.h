#pragma once
// Timed routines on C++20 coroutines. A behaviour starts one with StartRoutine; the body runs
// at once up to its first co_await, then resumes between frames (after Update, before the
// tweens), at most once a frame and never in the frame it suspended in. Routines end with
// their owner's deactivation or destruction, or StopAllRoutines().
#if __has_include(<coroutine>)
#include <coroutine>
#else
// The web toolchain's libc++ still has coroutines under std::experimental only (with clang's
// -fcoroutines-ts); the names the routines use are the same there.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}
#endif
#include "engine/core/detail/Pool.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Behaviour;

namespace detail {
enum class WaitKind { None, Seconds, RealSeconds, Frame, Until };

struct RoutineState {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;              // requested wait; turned into a deadline by the scheduler
    std::function<bool()> predicate;   // for Until
};
}

class Routine {
public:
    struct promise_type {
        detail::RoutineState state;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // Routines start by the dozen a second (a wait per enemy, per volley): their frames
        // come from the engine's recycled memory.
        static void* operator new(std::size_t bytes) { return detail::Pool::Allocate(bytes); }
        static void operator delete(void* frame, std::size_t bytes) noexcept { detail::Pool::Free(frame, bytes); }
        /// Kept for the scheduler, which logs it and stops the routine.
        void unhandled_exception() { error = std::current_exception(); }
        std::exception_ptr error;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    /// Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

/// Identifies a started routine for StopRoutine. Zero is none.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(RoutineId, RoutineId) = default;
};

namespace detail {
template <WaitKind K>
struct TimedAwaiter {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().state.kind = K;
        h.promise().state.seconds = seconds;
    }
    void await_resume() const noexcept {}
};
}

/// Waits `seconds` of scaled game time (0 resumes in the next frame).
inline detail::TimedAwaiter<detail::WaitKind::Seconds> Wait(double seconds) { return {seconds}; }
/// Waits `seconds` of real (unscaled) frame time.
inline detail::TimedAwaiter<detail::WaitKind::RealSeconds> WaitRealtime(double seconds) { return {seconds}; }
/// Waits for the next frame.
inline detail::TimedAwaiter<detail::WaitKind::Frame> NextFrame() { return {0.0}; }

/// Waits until `condition` holds (checked once a frame).
struct Until {
    std::function<bool()> condition;
    explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
    /// Waits for the end of a tween (completed or killed).
    template <class T>
        requires requires(const T& t) { t.IsActive(); t.IsComplete(); }
    explicit Until(const T& tween) : condition([copy = tween] { return !copy.IsActive() || copy.IsComplete(); }) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().state.kind = detail::WaitKind::Until;
        h.promise().state.predicate = condition;
    }
    void await_resume() const noexcept {}
};

/// The engine's list of running routines. One per engine context.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Runs the routine up to its first wait, then keeps it until it ends or is stopped.
    RoutineId Start(const Behaviour* owner, Routine routine);
    void Stop(RoutineId id);
    void StopOwnedBy(const Behaviour* owner);
    void StopAll();
    /// Resumes every routine whose wait is over. Called once a frame by the engine.
    void ResumeReady();
    size_t runningCount() const;

private:
    struct Entry {
        uint64_t id;
        const Behaviour* owner;
        Routine::Handle handle;
        uint64_t suspendedFrame;
        double deadline;
        bool stopped = false;
    };
    bool Step(Entry& entry);   // resumes once; false when the routine has ended
    bool Resume(const Entry& entry);  // false when the body ended, by return or by throwing
    void Arm(Entry& entry);    // turns the awaited wait into a deadline
    void Collect();

    std::vector<Entry> entries_;
    uint64_t nextId_ = 1;
    int running_ = 0;          // >0 while a routine body executes
};

}
