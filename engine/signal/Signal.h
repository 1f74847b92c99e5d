#pragma once
// Signal<Args...>: subscribers are (receiver, operation) pairs. Subscribing appends;
// unsubscribing removes the most recently added equal pair; raising calls a snapshot of the
// subscribers in subscription order, so a subscriber may unsubscribe (or subscribe) safely.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

/// The identity of a subscription: who receives it and which operation is called.
struct SlotKey {
    const void* receiver = nullptr;
    unsigned char operation[sizeof(void (SlotKey::*)()) * 2] = {};
    size_t operationSize = 0;

    template <class M>
    static SlotKey Of(const void* receiver, M member) {
        static_assert(sizeof(M) <= sizeof(operation), "member pointer too large for SlotKey");
        SlotKey k;
        k.receiver = receiver;
        std::memcpy(k.operation, &member, sizeof(M));
        k.operationSize = sizeof(M);
        return k;
    }
    /// A key for a free function or a lambda subscribed under an explicit tag.
    static SlotKey Tagged(const void* receiver, const void* tag) {
        SlotKey k;
        k.receiver = receiver;
        std::memcpy(k.operation, &tag, sizeof(tag));
        k.operationSize = sizeof(tag);
        return k;
    }
    friend bool operator==(const SlotKey& a, const SlotKey& b) {
        return a.receiver == b.receiver && a.operationSize == b.operationSize &&
               std::memcmp(a.operation, b.operation, a.operationSize) == 0;
    }
};

template <class... Args>
class Signal {
public:
    using Function = std::function<void(Args...)>;

    template <class C, class R>
    void Subscribe(C* receiver, R (C::*member)(Args...)) {
        Add(SlotKey::Of(receiver, member), [receiver, member](Args... args) { (receiver->*member)(args...); });
    }
    template <class C, class R>
    void Unsubscribe(C* receiver, R (C::*member)(Args...)) {
        Remove(SlotKey::Of(receiver, member));
    }
    /// Any callable, identified by (receiver, tag) for unsubscribing.
    void Subscribe(const void* receiver, const void* tag, Function f) { Add(SlotKey::Tagged(receiver, tag), std::move(f)); }
    void Unsubscribe(const void* receiver, const void* tag) { Remove(SlotKey::Tagged(receiver, tag)); }

    void Add(const SlotKey& key, Function f) {
        auto next = std::make_shared<std::vector<Slot>>(slots_ ? *slots_ : std::vector<Slot>{});
        next->push_back({key, std::move(f)});
        slots_ = std::move(next);
    }
    /// Removes the most recently added slot with this key; false when there is none.
    bool Remove(const SlotKey& key) {
        if (!slots_) return false;
        for (size_t i = slots_->size(); i-- > 0;) {
            if ((*slots_)[i].key == key) {
                auto next = std::make_shared<std::vector<Slot>>(*slots_);
                next->erase(next->begin() + long(i));
                slots_ = std::move(next);
                return true;
            }
        }
        return false;
    }

    /// Calls the subscribers present when the call began, in order.
    void Raise(Args... args) const {
        auto snapshot = slots_;
        if (!snapshot) return;
        for (const Slot& s : *snapshot) s.call(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

    size_t count() const { return slots_ ? slots_->size() : 0; }
    bool empty() const { return count() == 0; }
    void Clear() { slots_.reset(); }

private:
    struct Slot {
        SlotKey key;
        Function call;
    };
    std::shared_ptr<const std::vector<Slot>> slots_;
};

}
