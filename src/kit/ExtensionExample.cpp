/*
 * Runs the list utilities on one shared list, so swaps and moves change what later calls see,
 * while the closest and random picks leave it untouched.
 */
#include "kit/ExtensionExample.h"

#include "engine/core/Log.h"

void ExtensionExample::GetRandomValueFromList() {
    engine::Log::Info(std::to_string(LinQExtentsion::GetRandomElement(someList)));
}

void ExtensionExample::SwapElements() {
    std::vector<int32_t>* result = nullptr;
    LinQExtentsion::SwapElements(someList, swapFirstId, swapSecondId, result);
}

void ExtensionExample::MoveFirstElementToEnd() {
    std::vector<int32_t>* result = nullptr;
    LinQExtentsion::MoveFirstToEndOfList(someList, result);
}

void ExtensionExample::NewListFromClosestId() {
    // The first and last index throw here too, because both neighbours must exist. For the list 4,
    // 7, 9 and index 1, the log shows 7, then 4 and 9.
    std::vector<int32_t> closest = LinQExtentsion::FindClosestElements(someList, idForClosestElement);
    int32_t current = someList.at(size_t(idForClosestElement));
    engine::Log::Info("Closest elements, current element is " + std::to_string(current));
    for (int32_t value : closest) engine::Log::Info(std::to_string(value));
}

void ExtensionExample::RandomListFromCurrent() {
    // An amount of 0 or less draws nothing, which leaves just the heading in the log.
    std::vector<int32_t> drawn = LinQExtentsion::GetRadomListFromValues(someList, amount, repetableElements);
    engine::Log::Info("Random Elemetns : ");
    for (int32_t value : drawn) engine::Log::Info(std::to_string(value));
}

std::optional<std::string> ExtensionExample::AmountValidationMessage() const {
    if (IsGreaterThanZero(amount)) return std::nullopt;
    return std::string(kAmountMessage);
}
