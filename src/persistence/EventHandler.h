#pragma once
// The game's callback shapes: multicast callbacks without a result. A callback is named by its
// receiver and its operation, so one made anew for the same pair equals (and unsubscribes) one
// made earlier. The list of callbacks is replaced as a whole on every change, so a call that is
// running goes on with exactly the callbacks it began with.
#include "engine/signal/Signal.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace Quarrow::System {

/// EventHandler<> takes no argument, EventHandler<T> one (`obj`), EventHandler<T1, T2> two
/// (`sender`, `e`).
template <class... Args>
class EventHandler {
public:
    using Function = std::function<void(Args...)>;

    EventHandler() = default;
    EventHandler(std::nullptr_t) {}

    /// `member` of `receiver`; the receiver must outlive the subscription.
    template <class C, class M>
        requires std::is_member_function_pointer_v<M>
    EventHandler(C* receiver, M member)
        : EventHandler(engine::SlotKey::Of(receiver, member),
                       [receiver, member](Args... args) { std::invoke(member, receiver, args...); }) {}

    /// Any callable, named by (receiver, tag) so that it can be taken off again.
    EventHandler(const void* receiver, const void* tag, Function f)
        : EventHandler(engine::SlotKey::Tagged(receiver, tag), std::move(f)) {}

    /// False for the empty callback.
    explicit operator bool() const { return entries_ && !entries_->empty(); }
    size_t count() const { return entries_ ? entries_->size() : 0; }

    /// Calls every callback in order. A callback that throws stops the later ones.
    void operator()(Args... args) const {
        auto snapshot = entries_;
        if (!snapshot) return;
        for (auto& e : *snapshot) e.call(args...);
    }

    /// Appends the callbacks of `other`.
    EventHandler& operator+=(const EventHandler& other) {
        if (!other) return *this;
        auto next = std::make_shared<std::vector<Entry>>(entries_ ? *entries_ : std::vector<Entry>{});
        next->insert(next->end(), other.entries_->begin(), other.entries_->end());
        entries_ = std::move(next);
        return *this;
    }

    /// Removes the last run of callbacks equal to those of `other`; nothing when there is none.
    EventHandler& operator-=(const EventHandler& other) {
        if (!other || !*this) return *this;
        const auto& mine = *entries_;
        const auto& theirs = *other.entries_;
        if (theirs.size() > mine.size()) return *this;
        for (size_t start = mine.size() - theirs.size() + 1; start-- > 0;) {
            bool match = true;
            for (size_t i = 0; i < theirs.size() && match; ++i) match = mine[start + i].key == theirs[i].key;
            if (match) {
                auto next = std::make_shared<std::vector<Entry>>(mine);
                next->erase(next->begin() + long(start), next->begin() + long(start + theirs.size()));
                entries_ = next->empty() ? nullptr : std::move(next);
                return *this;
            }
        }
        return *this;
    }

    friend bool operator==(const EventHandler& a, const EventHandler& b) {
        if (a.count() != b.count()) return false;
        for (size_t i = 0; i < a.count(); ++i)
            if (!((*a.entries_)[i].key == (*b.entries_)[i].key)) return false;
        return true;
    }

private:
    struct Entry {
        engine::SlotKey key;
        Function call;
    };

    EventHandler(const engine::SlotKey& key, Function f)
        : entries_(std::make_shared<std::vector<Entry>>(std::vector<Entry>{{key, std::move(f)}})) {}

    std::shared_ptr<const std::vector<Entry>> entries_;
};

}
