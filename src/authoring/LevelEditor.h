#pragma once
// The level editor: it writes the objects placed below it on the editing road into a level of
// its library, loads a stored level back for changes, and applies a few bulk changes to hit
// points. Its six buttons are what the designer presses; every one is also a step of
// `quarrow edit`. It exists only while the game is edited: in play it removes itself.
#include "content/LevelLibrary.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <span>
#include <stdexcept>
#include <string_view>

namespace engine {
class SplineComputer;
}

/// A placed object lacks the editing marker an operation needs, or a loaded finale has none.
class MissingMarkerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LevelEditor : public engine::Behaviour {
public:
    bool clearLevelAfterSave = false;
    Quarrow::Level::LevelLibraryPtr currentLibrary;
    int mapSize = 0;                              // road length, world units
    engine::Ref<engine::SplineComputer> mainSpline;
    int levelToLoad = 0;                          // index into currentLibrary->Levels
    bool resaveLevel = false;
    int saveIntoLevelId = 0;                      // index replaced when resaveLevel is set
    int valueForIncrease = 0;

    /// A button of the component: its caption and the operation it runs.
    struct Button {
        std::string_view caption;
        void (LevelEditor::*operation)();
    };
    /// The six buttons, in the order the component shows them.
    static std::span<const Button> Buttons();

    /// Lays the road out straight along +z, `mapSize` long, with a point at most every 30 units.
    /// Throws std::out_of_range, before the road changes, for a `mapSize` below 0 or above
    /// the longest road a library may hold (Content::kMaxLevelSize).
    void ResizeSpline();
    /// Writes the placed objects into a new level, appended or (resaveLevel) replacing
    /// saveIntoLevelId. Throws std::out_of_range for a resave index outside the library and
    /// MissingMarkerError for an object without its marker; then the library is unchanged.
    void SaveLevel();
    /// Clears the scene, then places level `levelToLoad` through the scene's level builder and
    /// fills the markers from the placed objects. Throws std::out_of_range (the scene is cleared
    /// by then), MissingMarkerError, std::logic_error without a level builder.
    void LoadLevel();
    /// Adds valueForIncrease to the marker hit points of every block below the editor; a sum
    /// beyond 0 .. 2147483647 stops at that end.
    void IncreaseAllCubesValue();
    /// In every level of the library, every block above 340 hit points loses 130.
    void DecreaseAllCubeHp();
    /// Destroys everything below the editor at once and sets mapSize to 0; the road stays.
    void ClearLevel();
    engine::SplineComputer* GetMainSpline() const { return mainSpline.get(); }

    /// Hit points above which DecreaseAllCubeHp lowers a block, and by how much.
    static constexpr int kDecreaseAbove = 340;
    static constexpr int kDecreaseBy = 130;
    /// The explosion radius every saved barrel gets.
    static constexpr float kSavedBarrelRadius = 5.0f;

protected:
    void Awake() override;

private:
    Quarrow::Level::LevelLibrary& Library() const;
};
