#pragma once
// Every cell of the merge grid. An empty list means the grid has never been stored.
#include "persistence/CodeLibrary.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Quarrow::User::Data {

class MetaMuzzleCell {
public:
    struct Data {
        int32_t modifier = 0;  // block value in the cell; 0 or 1 for an empty cell
        int32_t cellId = 0;    // the cell's index in the grid, 0 to 14

        static constexpr std::string_view serialName = "Quarrow.User.Data.MetaMuzzleCell+Data";
        static constexpr std::string_view serialLibrary = kCodeLibrary;
        static constexpr bool serialValueType = true;
        template <class Self, class Visitor> static void SerialMembers(Self& self, Visitor& v) {
            v.Field("modifier", self.modifier);
            v.Field("cellId", self.cellId);
        }
        bool operator==(const Data&) const = default;
    };

    std::vector<Data> dataList;

    static constexpr std::string_view serialName = "Quarrow.User.Data.MetaMuzzleCell";
    static constexpr std::string_view serialLibrary = kCodeLibrary;
    template <class Self, class Visitor> static void SerialMembers(Self& self, Visitor& v) {
        v.List("dataList", self.dataList);
    }
};

using MetaMuzzleCellPtr = std::shared_ptr<MetaMuzzleCell>;

}
