#pragma once
// The cash counter of the older save. Every change writes the new total into the save record;
// the record reaches the file at the save system's next SaveGame. The counter starts from the
// record's cash, so cash survives a restart.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class SaveSystem;

class CashManager : public engine::Behaviour {
public:
    /// The cash manager in use; found or made by Instance().
    static engine::Ref<CashManager> instance;

    /// The current cash; −1 until the component is created and reads the save record.
    int cash = -1;
    /// Cash collected during the current level.
    int LevelCash = 0;
    engine::Ref<SaveSystem> saveSystem;

    /// The cash manager in use: the one already in use, else one found in the open scene, else a
    /// new object "CashManager" carrying a new one.
    static CashManager& Instance();

    int Cash() const { return cash; }

    /// Totals are held at the ends of the 32-bit range instead of wrapping round.
    void AddCash(int amount);
    /// No check against a negative total: the caller decides whether a price can be paid.
    void SpendCash(int amount);
    void AddLevelCash(int amount) { LevelCash += amount; }

protected:
    void Awake() override;

private:
    void SetTotal(int total);
};
