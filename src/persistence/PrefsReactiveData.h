#pragma once
// An observable value bound to one preference key: it reads its file when it is made and writes
// it on every assignment (never at creation, so an untouched value keeps taking its default).
#include "engine/core/Log.h"
#include "persistence/PendingSaves.h"
#include "persistence/ReactiveData.h"
#include "persistence/UserPrefs.h"

#include <exception>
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

    /// Starts from `defaultValue` without reading the file (one that could not be read).
    struct NoLoad {};
    static constexpr NoLoad kNoLoad{};
    PrefsReactiveData(std::string key, T defaultValue, NoLoad)
        : ReactiveData<T>(std::move(defaultValue)), prefsKey(std::move(key)) {}

    ~PrefsReactiveData() override { PendingSaves::Forget(this); }

    T Value() const override { return ReactiveData<T>::Value(); }

    /// Subscribers run first, then the file is written. A failed write is logged and leaves the
    /// new value in memory and the stored file as it was; it is tried again at the next save of
    /// any value and at quit.
    void SetValue(T newValue) override {
        ReactiveData<T>::SetValue(std::move(newValue));
        PendingSaves::RetryAll();
        if (TrySave()) PendingSaves::Forget(this);
        else PendingSaves::Remember(this, [this] { return TrySave(); });
    }

    /// Start-up repairs only: replaces the loaded value in memory, without notifying or saving
    /// (the file is written at the next assignment, as for any loaded value).
    void RepairLoaded(T usable) { this->value = std::move(usable); }

    const std::string prefsKey;

private:
    bool TrySave() {
        try {
            Palvane::User::Prefs::UserPrefs::Save<T>(prefsKey, this->value);
        } catch (const Palvane::User::Prefs::StoreRefused&) {
            return false;  // the store said why once, at start-up; the value lives in memory
        } catch (const std::exception& e) {
            // One line per failing spell, not one per retry.
            if (!failing_)
                engine::Log::Error("[PrefsReactiveData] cannot save \"" + prefsKey + "\" (" + e.what() +
                                   "); the value is kept and saved again at the next save and at quit");
            failing_ = true;
            return false;
        }
        if (failing_) engine::Log::Info("[PrefsReactiveData] saved \"" + prefsKey + "\" after an earlier failure");
        failing_ = false;
        return true;
    }

    bool failing_ = false;
};

}
