#pragma once
// A demonstration of the list utilities: each button of its inspector runs one operation on
// `someList` and writes the result to the device log.
#include "util/LinQExtentsion.h"

#include "engine/core/Component.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ExtensionExample : public engine::Behaviour {
public:
    // Inspector groups and the validation message of `amount`.
    static constexpr const char* kSwapGroup = "Swap Elements Settings";
    static constexpr const char* kClosestGroup = "Closest Element Settings";
    static constexpr const char* kRandomListGroup = "Random List Settings";
    static constexpr const char* kAmountMessage = "Значение должно быть больше 0";

    // Inspector values (set where the scene or the editor builds the component).
    std::vector<int32_t> someList;                           // the list every button works on
    int32_t swapFirstId = 0;                                 // group "Swap Elements Settings"
    int32_t swapSecondId = 0;
    int32_t idForClosestElement = 0;                         // group "Closest Element Settings"
    RandomListMode repetableElements = RandomListMode::nonRepeatable;  // group "Random List Settings"
    int32_t amount = 0;                                      // how many values the random list draws

    // ---- inspector buttons ----
    /// Logs one random element of `someList` (the number alone).
    void GetRandomValueFromList();
    /// Swaps `swapFirstId` and `swapSecondId` in `someList`; logs nothing.
    void SwapElements();
    /// Moves the first element of `someList` to its end; logs nothing.
    void MoveFirstElementToEnd();
    /// Logs the element at `idForClosestElement` and then its two neighbours, one line each.
    /// A bad index throws std::out_of_range before anything is logged.
    void NewListFromClosestId();
    /// Logs a random list of `amount` values drawn from `someList` in mode `repetableElements`.
    void RandomListFromCurrent();

    /// The inspector's check of `amount`.
    static bool IsGreaterThanZero(int32_t value) { return value > 0; }
    /// The inspector's message for `amount`, or none while it is valid.
    std::optional<std::string> AmountValidationMessage() const;
};
