#pragma once
// Lists that start with the room the same lists needed before on this thread: a level played
// again, or the next one much like it, fills its tables without asking the heap in play.
#include <algorithm>
#include <array>
#include <cstddef>

namespace engine::detail {

// `Owner` names the set of lists (one set per kind of owner); the lists are passed in the
// same order to both calls.
template <class Owner, size_t N>
class KeptRoom {
public:
    template <class... Lists>
    static void Reserve(Lists&... lists) {
        static_assert(sizeof...(Lists) == N);
        size_t i = 0;
        (lists.reserve(room_[i++]), ...);
    }
    template <class... Lists>
    static void Keep(const Lists&... lists) {
        static_assert(sizeof...(Lists) == N);
        size_t i = 0;
        ((room_[i] = std::max(room_[i], lists.capacity()), ++i), ...);
    }

private:
    static inline thread_local std::array<size_t, N> room_{};
};

}
