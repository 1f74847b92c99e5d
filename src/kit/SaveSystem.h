#pragma once
// The older single-file save: one SaveData record in "zindoLark<product>.zlk" in the private
// data folder, as one MS-NRBF stream. Any scene can reach it through Instance(), which finds the
// save system of the open scene or makes one.
//
// A save replaces the file through a temporary file (as the progress store does), so a crash in
// the middle of a save leaves the previous record readable.
#include "kit/SaveData.h"

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <optional>
#include <string>
#include <vector>

class SaveSystem : public engine::Behaviour {
public:
    /// The save system in use; none until Instance() is first asked, and after its scene is gone.
    static engine::Ref<SaveSystem> instance;

    std::string fileName;               // "zindoLark" and the product name
    std::string fileExtension = ".zlk";
    std::string savePath;               // data folder / fileName + fileExtension
    SaveData data;

    /// Set once the analytics client has been initialised; not stored.
    bool IsAnalyticsInitialized = false;

    /// The save system in use: the one already in use, else one found in the open scene, else a
    /// new object "SaveSystem" carrying a new one.
    static SaveSystem& Instance();

    const SaveData& Data() const { return data; }

    /// The largest save file read; anything larger is taken for damage.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    /// Reads the file into `data`, or creates the file with a new record when there is none (a
    /// record that cannot be written is kept in memory, with an error line). Throws
    /// engine::serial::FormatError / CastError (naming the file) for a damaged file or a stream
    /// of another type, and engine::files::Unreadable for a file that is there but cannot be
    /// read (a link, a folder, a pipe, no permission, larger than kMaxFileBytes); `data` then
    /// keeps its value.
    void LoadGame();
    /// Writes `data` over the save file; without a save file, logs "No file save was found!".
    /// Writes nothing while the record lives in memory only (a file that could not be read).
    void SaveGame();
    /// The names of the files in the data folder ending in `fileExtension`, in reverse order
    /// of the folder's listing.
    std::vector<std::string> GetSaveNames() const;
    /// Deletes the save file named `saveName` in the data folder (this system's own file when
    /// absent). Throws std::invalid_argument, deleting nothing, for a name with a path separator,
    /// "..", a NUL character, or one that would resolve outside the data folder.
    void DeleteSaveFile(std::optional<std::string> saveName = std::nullopt);
    void SetupGame() {}
    void RefreshDataBeforeSave() {}

protected:
    void Awake() override;
    void OnApplicationFocus(bool focused) override;

private:
    static std::string DataFolder();
    /// What creation does: forms the path and loads the record (once).
    void Prepare();
    bool prepared_ = false;
    bool inMemoryOnly_ = false;   // a save file there that must not be written over
    bool writeFailing_ = false;
    void WriteRecord();
};
