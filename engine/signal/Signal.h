#pragma once
// Signal<Args...>: subscribers are (receiver, operation) pairs. Subscribing appends;
// unsubscribing removes the most recently added equal pair; raising calls a snapshot of the
// subscribers in subscription order, so a subscriber may unsubscribe (or subscribe) safely.
// A receiver that is an engine object is watched through its handle: once it is destroyed
// (even by an earlier subscriber of the same raise) it is skipped and no longer counted.
// Components subscribe through `Subscriptions`, which the engine drops on disable and destroy.
#include "engine/core/Object.h"
#include "engine/core/detail/Pool.h"
#include "engine/tween/InlineFunction.h"

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

namespace detail {
/// Shared by a signal's slot and the Subscriptions that made it; off once dropped.
struct Connection {
    bool live = true;
};
}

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
    /// What a slot calls, kept inside the slot: a receiver with its member fits, so a
    /// subscription (a crowd's enemy makes one as it appears) asks nothing of the heap.
    using Call = InlineFunction<void(Args...), 48>;

    template <class C, class R>
    void Subscribe(C* receiver, R (C::*member)(Args...)) {
        Add(SlotKey::Of(receiver, member), [receiver, member](Args... args) { (receiver->*member)(args...); },
            HandleOf(receiver));
    }
    template <class C, class R>
    void Unsubscribe(C* receiver, R (C::*member)(Args...)) {
        Remove(SlotKey::Of(receiver, member));
    }
    /// Any callable, identified by (receiver, tag) for unsubscribing.
    void Subscribe(const void* receiver, const void* tag, Function f) { Add(SlotKey::Tagged(receiver, tag), std::move(f)); }
    void Unsubscribe(const void* receiver, const void* tag) { Remove(SlotKey::Tagged(receiver, tag)); }

    /// `receiver`, when given, is the handle of the object that receives: the slot is
    /// skipped once that object is destroyed.
    void Add(const SlotKey& key, Call f, std::shared_ptr<detail::Handle> receiver = nullptr,
             std::shared_ptr<const detail::Connection> connection = nullptr) {
        Slot slot{key, std::move(f), std::move(receiver), std::move(connection)};
        if (Unshared()) {   // no call in progress holds the list: changed in place
            std::erase_if(*slots_, [](const Slot& s) { return !s.Live(); });
            slots_->push_back(std::move(slot));
            return;
        }
        auto next = LiveCopy();
        next->push_back(std::move(slot));
        slots_ = std::move(next);
    }
    /// Removes the most recently added slot with this key; false when there is none.
    bool Remove(const SlotKey& key) {
        if (!slots_) return false;
        for (size_t i = slots_->size(); i-- > 0;) {
            if ((*slots_)[i].key == key && (*slots_)[i].Live()) {
                auto next = Unshared() ? slots_ : std::make_shared<std::vector<Slot>>(*slots_);
                next->erase(next->begin() + long(i));
                std::erase_if(*next, [](const Slot& s) { return !s.Live(); });
                slots_ = std::move(next);
                return true;
            }
        }
        return false;
    }

    /// Calls the subscribers present when the call began, in order, except those whose
    /// receiver has been destroyed or whose subscription was dropped since.
    void Raise(Args... args) const {
        std::shared_ptr<const std::vector<Slot>> snapshot = slots_;
        if (!snapshot) return;
        for (const Slot& s : *snapshot)
            if (s.Live()) s.call(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

    /// Subscribers that would be called now.
    size_t count() const {
        if (!slots_) return 0;
        size_t n = 0;
        for (const Slot& s : *slots_) n += s.Live();
        return n;
    }
    bool empty() const { return count() == 0; }
    void Clear() { slots_.reset(); }

private:
    template <class C> static std::shared_ptr<detail::Handle> HandleOf(C* receiver) {
        if constexpr (std::is_base_of_v<Object, C>) return receiver ? receiver->handle() : nullptr;
        else return nullptr;
    }
    struct Slot {
        SlotKey key;
        Call call;
        std::shared_ptr<detail::Handle> receiver;
        std::shared_ptr<const detail::Connection> connection;
        bool Live() const { return (!receiver || receiver->target) && (!connection || connection->live); }
    };
    std::shared_ptr<std::vector<Slot>> LiveCopy() const {
        auto next = std::make_shared<std::vector<Slot>>();
        if (slots_) {
            next->reserve(slots_->size() + 1);
            for (const Slot& s : *slots_)
                if (s.Live()) next->push_back(s);
        }
        return next;
    }
    // Whether this signal alone holds its list: a call in progress holds it too, and then a
    // change makes a new list, so the call goes on over the subscribers it began with.
    bool Unshared() const { return slots_ && slots_.use_count() == 1; }
    std::shared_ptr<std::vector<Slot>> slots_;
    template <class...> friend class Signal;
    friend class Subscriptions;
};

/// The subscriptions a component holds. The engine drops them all when the component is
/// disabled or destroyed, so subscribing in OnEnable (or Start) needs no matching unsubscribe.
class Subscriptions {
public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;
    ~Subscriptions() { Clear(); }

    /// `member` of `receiver` on `signal` until Clear. The signal may go first: it only ever
    /// reads the shared flag that Clear turns off.
    template <class C, class R, class... Args>
    void Add(Signal<Args...>& signal, C* receiver, R (C::*member)(Args...)) {
        auto connection = NewConnection();
        signal.Add(SlotKey::Of(receiver, member), [receiver, member](Args... args) { (receiver->*member)(args...); },
                   Signal<Args...>::HandleOf(receiver), connection);
        connections_.push_back(std::move(connection));
    }
    /// Any callable; it is called only while this holds the subscription.
    template <class... Args, class F>
    void Add(Signal<Args...>& signal, F&& f) {
        auto connection = NewConnection();
        signal.Add(SlotKey::Tagged(this, connection.get()), std::function<void(Args...)>(std::forward<F>(f)), nullptr,
                   connection);
        connections_.push_back(std::move(connection));
    }
    /// Any other event source with Subscribe / Unsubscribe(receiver, member) (the game's
    /// observable values). Clear calls its Unsubscribe, so the source must outlive this.
    template <class Source, class C, class M>
        requires(std::is_member_function_pointer_v<M> && requires(Source& s, C* c, M m) {
            s.Subscribe(c, m);
            s.Unsubscribe(c, m);
        })
    void Add(Source& source, C* receiver, M member) {
        source.Subscribe(receiver, member);
        drops_.push_back([&source, receiver, member] { source.Unsubscribe(receiver, member); });
    }
    void Clear() {
        for (auto& c : connections_) c->live = false;
        connections_.clear();
        auto drops = std::move(drops_);
        drops_.clear();
        for (auto& drop : drops) drop();
    }
    size_t count() const { return connections_.size() + drops_.size(); }

private:
    // In recycled memory: components that come and go by the dozen subscribe as they come.
    static std::shared_ptr<detail::Connection> NewConnection() {
        return std::allocate_shared<detail::Connection>(detail::PoolAllocator<detail::Connection>());
    }
    std::vector<std::shared_ptr<detail::Connection>, detail::PoolAllocator<std::shared_ptr<detail::Connection>>> connections_;
    std::vector<std::function<void()>> drops_;
};

}
