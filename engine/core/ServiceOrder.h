#pragma once
// The order in which the engine's services take their turn within each stage of the frame
// (Engine::RunFrame calls every service's hook of a stage, lowest first). One table, so the
// whole sequence reads in one place; a module's service returns its row from order().
namespace engine {

enum class ServiceOrder : int {
    Draw2D = -1000,      // the 2D list is emptied before anything records into it
    UiInput = -100,      // the canvas reads the frame's taps first...
    Physics = 50,        // ...so that a tap a button has taken presses nothing in the world
    Animators = 100,     // after Update: the states it set play this frame
    CameraRig = 100,     // after LateUpdate, in its own stage (no tie with the animators)
    Effects = 110,       // particles after the animators that may have started them
    Renderer = 1000,     // the 3D scene, after every game-side service
    UiRenderer = 1100,   // the canvas over the scene and the game's 2D drawing
    ImmediateGui = 2000, // the editor's panels over the scene and its canvases
    // Between the canvas's input and physics in the stages they share (scene unloading, end of
    // frame), where what they do touches neither:
    Audio = 0,           // scene unloading: the old scene's voices stop...
    CutsAhead = 10,      // ...then its cuts still wanted go; end of frame: the next cut asked for
    Haptics = 0,         // no stage of its own: the motor runs when told
};

constexpr int OrderOf(ServiceOrder row) { return static_cast<int>(row); }

}
