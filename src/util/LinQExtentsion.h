#pragma once
// Small generic operations on lists: a random pick, a swap, a rotation, the two neighbours of
// an index, and a random list drawn from a list. The merge grid picks its random cells here.
// Every random draw goes through the engine's shared generator (integer range, upper end
// excluded), so a seeded run picks the same cells again.
#include "engine/core/Random.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum class RandomListMode : int32_t {
    nonRepeatable = 0,
    repeatable = 1,
};

/// Raised by the non-repeatable random list when the list cannot give that many unique values.
class UniqueValuesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LinQExtentsion {
public:
    LinQExtentsion() = delete;

    /// The message of the non-repeatable draw asked for more values than the list holds.
    static constexpr const char* kTooManyUniqueValuesMessage =
        "Попытка получить уникальных значений листа, которое превышает количество елементов листа";

    /// Moves the first element to the end, in place; `result` is set to `list` itself.
    /// Throws std::out_of_range for an empty list.
    template <class T>
    static void MoveFirstToEndOfList(std::vector<T>& list, std::vector<T>*& result) {
        result = &list;
        T first = At(list, 0);
        list.erase(list.begin());
        list.push_back(std::move(first));
    }

    /// Exchanges the elements at `firstId` and `secondId`, in place; `result` is set to `list`.
    /// Both indices are checked before anything is written (std::out_of_range), so a bad index
    /// leaves the list as it was.
    template <class T>
    static void SwapElements(std::vector<T>& list, int32_t firstId, int32_t secondId, std::vector<T>*& result) {
        result = &list;
        T first = At(list, firstId);
        T second = At(list, secondId);
        list[size_t(firstId)] = std::move(second);
        list[size_t(secondId)] = std::move(first);
    }

    /// A uniformly chosen element. Throws std::out_of_range for an empty list.
    template <class T>
    static T GetRandomElement(const std::vector<T>& list) {
        return At(list, engine::Random::Range(0, int(list.size())));
    }

    /// A uniformly chosen element of a fixed-length array (every index can come up).
    /// Throws std::out_of_range for an empty array.
    template <class T, size_t N>
    static T GetRandomElement(const std::array<T, N>& array) {
        int index = engine::Random::Range(0, int(N));
        if (index < 0 || size_t(index) >= N)
            throw std::out_of_range("GetRandomElement: index " + std::to_string(index) + " is outside an array of " +
                                    std::to_string(N));
        return array[size_t(index)];
    }

    /// The elements just before and just after `id` (never the one at `id`), lower first.
    /// Null references are left out, so the result holds two, one or no elements. Throws
    /// std::out_of_range when either neighbour lies outside the list (the first and the last
    /// index included); no partial result is given then.
    template <class T>
    static std::vector<T> FindClosestElements(const std::vector<T>& list, int32_t id) {
        const T& lower = At(list, int64_t(id) - 1);
        const T& upper = At(list, int64_t(id) + 1);
        std::vector<T> result;
        if (!IsNull(lower)) result.push_back(lower);
        if (!IsNull(upper)) result.push_back(upper);
        return result;
    }

    /// `amount` elements drawn at random from `list`, in the order they were drawn.
    /// Repeatable: any element may come up several times (std::out_of_range for an empty list
    /// when something is asked for). Non-repeatable: no two equal elements (value equality for
    /// values, identity for references); throws UniqueValuesError with the message above when
    /// `amount` exceeds the list's count, and also when the list has enough elements but fewer
    /// than `amount` distinct ones, which could otherwise never be drawn. `amount` 0 or less
    /// gives an empty list in both modes.
    template <class T>
    static std::vector<T> GetRadomListFromValues(const std::vector<T>& list, int32_t amount, RandomListMode repetable) {
        std::vector<T> result;
        if (repetable == RandomListMode::repeatable) {
            for (int32_t i = 0; i < amount; ++i) result.push_back(GetRandomElement(list));
            return result;
        }
        if (int64_t(list.size()) < int64_t(amount)) throw UniqueValuesError(kTooManyUniqueValuesMessage);
        if (amount <= 0) return result;

        size_t distinct = CountDistinct(list, size_t(amount));
        if (distinct < size_t(amount))
            throw UniqueValuesError("GetRadomListFromValues: the list holds only " + std::to_string(distinct) +
                                    " distinct values, fewer than the " + std::to_string(amount) +
                                    " unique values asked for");
        // Every one of the `amount` distinct values is still in the list, so each draw has a
        // chance of at least 1/count to be new: the loop ends.
        while (result.size() < size_t(amount)) {
            T drawn = GetRandomElement(list);
            if (!Contains(result, drawn)) result.push_back(std::move(drawn));
        }
        return result;
    }

private:
    template <class T>
    static const T& At(const std::vector<T>& list, int64_t index) {
        if (index < 0 || uint64_t(index) >= list.size())
            throw std::out_of_range("index " + std::to_string(index) + " is outside a list of " +
                                    std::to_string(list.size()) + " elements");
        return list[size_t(index)];
    }
    template <class T>
    static T& At(std::vector<T>& list, int64_t index) {
        return const_cast<T&>(At(static_cast<const std::vector<T>&>(list), index));
    }

    template <class T>
    static bool IsNull(const T& element) {
        if constexpr (requires { { element == nullptr } -> std::convertible_to<bool>; })
            return element == nullptr;
        else
            return false;  // values are never null
    }

    template <class T>
    static bool Contains(const std::vector<T>& list, const T& element) {
        for (const T& e : list)
            if (e == element) return true;
        return false;
    }

    /// Distinct elements of `list`, counted up to `enough`.
    template <class T>
    static size_t CountDistinct(const std::vector<T>& list, size_t enough) {
        std::vector<const T*> seen;
        for (const T& e : list) {
            bool known = false;
            for (const T* s : seen)
                if (*s == e) {
                    known = true;
                    break;
                }
            if (!known) {
                seen.push_back(&e);
                if (seen.size() >= enough) break;
            }
        }
        return seen.size();
    }
};
