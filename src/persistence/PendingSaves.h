#pragma once
// Saves that failed (a full disk, a folder made unwritable) and wait to be tried again. A value
// whose save failed keeps its new value in memory and the game plays on; every later save of any
// value tries the waiting ones again first, and so does quitting.
#include <cstddef>
#include <functional>

namespace Quarrow::Data::Reactives {

class PendingSaves {
public:
    /// `save` writes the owner's current value and returns true once it is stored.
    static void Remember(const void* owner, std::function<bool()> save);
    static void Forget(const void* owner);
    /// Tries every waiting save once, in the order they failed; returns how many still wait.
    static size_t RetryAll();
    static size_t count();
};

}
