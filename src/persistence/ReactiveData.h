#pragma once
// An observable value: every assignment calls the subscribers with the new value, in the order
// they subscribed, and a new subscriber is called once at once with the current value.
#include "persistence/EventHandler.h"

#include <utility>

namespace Quarrow::Data::Reactives {

template <class T>
class ReactiveData {
public:
    /// Subscribing and unsubscribing the callbacks of a value.
    class ChangedEvent {
    public:
        /// Appends `handler`, then calls it (only it) with the current value. An empty handler does nothing.
        void Subscribe(const System::EventHandler<T>& handler) {
            if (!handler) return;
            owner_.changed += handler;
            handler(owner_.Value());
        }
        /// Removes the most recently added equal handler; nothing when there is none.
        void Unsubscribe(const System::EventHandler<T>& handler) { owner_.changed -= handler; }

        template <class C, class M> void Subscribe(C* receiver, M member) { Subscribe(System::EventHandler<T>(receiver, member)); }
        template <class C, class M> void Unsubscribe(C* receiver, M member) { Unsubscribe(System::EventHandler<T>(receiver, member)); }

        ChangedEvent& operator+=(const System::EventHandler<T>& handler) { Subscribe(handler); return *this; }
        ChangedEvent& operator-=(const System::EventHandler<T>& handler) { Unsubscribe(handler); return *this; }

    private:
        friend class ReactiveData;
        explicit ChangedEvent(ReactiveData& owner) : owner_(owner) {}
        ReactiveData& owner_;
    };

    explicit ReactiveData(T defaultValue) : value(std::move(defaultValue)) {}
    virtual ~ReactiveData() = default;
    ReactiveData(const ReactiveData&) = delete;
    ReactiveData& operator=(const ReactiveData&) = delete;

    virtual T Value() const { return value; }
    /// Stores `newValue` and notifies every subscriber, also when it equals the old value.
    virtual void SetValue(T newValue) {
        value = std::move(newValue);
        const T notified = value;  // every subscriber sees this assignment's value
        auto handlers = changed;
        handlers(notified);
    }

    ChangedEvent Changed{*this};

protected:
    T value;

private:
    System::EventHandler<T> changed;
};

}
