#pragma once

namespace Palvane::Preloader {

// Gets the progress store and the progress values ready before the first scene of any mode.
class Preloader {
public:
    /// Registers the start-up hook with the engine (once, however often it is called).
    static void Install();

private:
    static void OnBeforeSceneLoad();
};

}
