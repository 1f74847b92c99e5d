#include "engine/routine/Routine.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <typeinfo>

namespace engine {

namespace {
std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

// "Routine of engine::Enemy on "Enemy (3)" stopped: <what>", so the log says whose it was.
void LogRoutineError(const Behaviour* owner, const std::exception_ptr& error) {
    std::string what = "an exception that is not a std::exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::string whose = "an ownerless routine";
    if (owner) {
        whose = "a routine of " + TypeName(typeid(*owner));
        if (owner->handle()->target) whose += " on \"" + owner->gameObject().name + "\"";
    }
    Log::Error("[Routine] " + whose + " threw and was stopped: " + what);
}
}

RoutineScheduler::RoutineScheduler() = default;

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_)
        if (e.handle) e.handle.destroy();
}

void RoutineScheduler::Arm(Entry& entry) {
    auto& state = entry.handle.promise().state;
    entry.suspendedFrame = Time::frameCount();
    switch (state.kind) {
        case detail::WaitKind::Seconds: entry.deadline = Time::timeAsDouble() + state.seconds; break;
        case detail::WaitKind::RealSeconds: entry.deadline = Time::realtimeSinceStartup() + state.seconds; break;
        default: entry.deadline = 0.0; break;
    }
}

bool RoutineScheduler::Resume(const Entry& entry) {
    ++running_;
    Routine::Handle handle = entry.handle;   // a copy: the web toolchain's resume() is not const
    handle.resume();
    --running_;
    if (auto error = std::exchange(entry.handle.promise().error, nullptr)) {
        // A fault in one routine stops that routine, not the frame.
        LogRoutineError(entry.owner, error);
        return false;
    }
    return !entry.handle.done();
}

bool RoutineScheduler::Step(Entry& entry) {
    if (!Resume(entry)) return false;
    Arm(entry);
    return true;
}

RoutineId RoutineScheduler::Start(const Behaviour* owner, Routine routine) {
    auto handle = routine.Release();
    if (!handle) return {};
    Entry entry{nextId_++, owner, handle, 0, 0.0};
    // The body runs before Start returns; it may start other routines, so push first.
    entries_.push_back(entry);
    size_t index = entries_.size() - 1;
    RoutineId id{entry.id};
    const bool alive = Resume(entry);
    Entry& e = entries_[index];
    if (!alive || e.stopped) {
        e.stopped = true;
    } else {
        Arm(e);
    }
    if (running_ == 0) Collect();
    return id;
}

void RoutineScheduler::Stop(RoutineId id) {
    for (auto& e : entries_)
        if (e.id == id.value) e.stopped = true;
    if (running_ == 0) Collect();
}

void RoutineScheduler::StopOwnedBy(const Behaviour* owner) {
    bool any = false;
    for (auto& e : entries_)
        if (e.owner == owner && !e.stopped) e.stopped = any = true;
    if (any && running_ == 0) Collect();
}

void RoutineScheduler::StopAll() {
    for (auto& e : entries_) e.stopped = true;
    if (running_ == 0) Collect();
}

void RoutineScheduler::ResumeReady() {
    const uint64_t frame = Time::frameCount();
    const double now = Time::timeAsDouble();
    const double real = Time::realtimeSinceStartup();
    // Routines started while resuming wait for the next frame: take the count first.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (e.stopped || e.suspendedFrame >= frame) continue;
        auto& state = e.handle.promise().state;
        bool ready = false;
        switch (state.kind) {
            case detail::WaitKind::None:
            case detail::WaitKind::Frame: ready = true; break;
            case detail::WaitKind::Seconds: ready = now >= e.deadline - 1e-9; break;
            case detail::WaitKind::RealSeconds: ready = real >= e.deadline - 1e-9; break;
            case detail::WaitKind::Until: ready = !state.predicate || state.predicate(); break;
        }
        if (!ready) continue;
        // Step may start routines (push_back) and so move the vector: index again afterwards.
        Entry copy = e;
        bool alive = Step(copy);
        Entry& after = entries_[i];
        after.suspendedFrame = copy.suspendedFrame;
        after.deadline = copy.deadline;
        if (!alive) after.stopped = true;
    }
    Collect();
}

void RoutineScheduler::Collect() {
    if (running_ != 0) return;
    // Destroying a coroutine frame runs destructors of its locals, which may stop further
    // routines: take the stopped ones out before destroying them.
    // A handful end at a time: they are listed on the stack, and only a crowd takes a list.
    constexpr size_t kOnStack = 32;
    std::array<Routine::Handle, kOnStack> onStack;
    std::vector<Routine::Handle> more;
    size_t dead = 0;
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        if (e.stopped) {
            if (dead < kOnStack) onStack[dead] = e.handle;
            else more.push_back(e.handle);
            ++dead;
        }
        return e.stopped;
    });
    entries_.erase(it, entries_.end());
    for (size_t i = 0; i < dead; ++i) (i < kOnStack ? onStack[i] : more[i - kOnStack]).destroy();
}

size_t RoutineScheduler::runningCount() const {
    return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.stopped; }));
}

}
