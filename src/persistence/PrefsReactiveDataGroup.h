#pragma once
// Persisted values for a family of keys "<prefix>_<id>". All groups of one combination of id and
// value type share one map of the values handed out; making a group starts that map afresh.
#include "persistence/PrefsReactiveData.h"

#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quarrow::Data::Reactives {

template <class TID, class TValue>
class PrefsReactiveDataGroup {
public:
    using ValuePtr = std::shared_ptr<PrefsReactiveData<TValue>>;
    static constexpr const char* KeySeparator = "_";

    PrefsReactiveDataGroup(std::string prefix, TValue groupDefault)
        : idPrefix(std::move(prefix)), defaultValue(std::move(groupDefault)) {
        valuesDictionary = std::make_shared<Map>();
    }

    /// The value of `id`, made (and read from its file) on the first request; `fallback` only
    /// matters then.
    ValuePtr Get(const TID& id, TValue fallback) {
        std::string key = idPrefix + KeySeparator + Text(id);
        auto map = Dictionary();
        for (auto& [k, v] : map->entries)
            if (k == key) return v;
        auto made = std::make_shared<PrefsReactiveData<TValue>>(key, std::move(fallback));
        map->entries.emplace_back(std::move(key), made);
        return made;
    }
    ValuePtr Get(const TID& id) { return Get(id, defaultValue); }

    /// Every value in the shared map, in the order they were made.
    std::vector<ValuePtr> Values() const {
        std::vector<ValuePtr> out;
        for (auto& [k, v] : Dictionary()->entries) out.push_back(v);
        return out;
    }

    const std::string idPrefix;
    const TValue defaultValue;

private:
    struct Map {
        std::vector<std::pair<std::string, ValuePtr>> entries;
    };
    static inline std::shared_ptr<Map> valuesDictionary;

    static std::shared_ptr<Map> Dictionary() {
        if (!valuesDictionary) valuesDictionary = std::make_shared<Map>();
        return valuesDictionary;
    }

    static std::string Text(const TID& id) {
        if constexpr (std::is_integral_v<TID> && !std::is_same_v<TID, bool>) return std::to_string(id);
        else if constexpr (std::is_convertible_v<const TID&, std::string>) return std::string(id);
        else {
            std::ostringstream out;
            out << id;
            return out.str();
        }
    }
};

}
