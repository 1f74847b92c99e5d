#pragma once
// An observable value bound to one preference key: it reads its file when it is made and writes
// it on every assignment (never at creation, so an untouched value keeps taking its default).
#include "persistence/ReactiveData.h"
#include "persistence/UserPrefs.h"

#include <stdexcept>
#include <string>

namespace Quarrow::Data::Reactives {

template <class T>
class PrefsReactiveData : public ReactiveData<T> {
public:
    /// Throws std::invalid_argument for an empty key; store errors (a damaged file) reach the caller.
    PrefsReactiveData(std::string key, T defaultValue) : ReactiveData<T>(T{}), prefsKey(std::move(key)) {
        if (prefsKey.empty())
            throw std::invalid_argument("[PrefsReactiveData<" + engine::serial::ShortName<T>() +
                                        ">] PrefsKey cannot be Null or Empty.");
        this->value = Palvane::User::Prefs::UserPrefs::Load<T>(prefsKey, std::move(defaultValue));
    }

    T Value() const override { return ReactiveData<T>::Value(); }

    /// Subscribers run first, then the file is written; a failed write leaves the new value in memory.
    void SetValue(T newValue) override {
        ReactiveData<T>::SetValue(std::move(newValue));
        Palvane::User::Prefs::UserPrefs::Save<T>(prefsKey, this->value);
    }

    const std::string prefsKey;
};

}
