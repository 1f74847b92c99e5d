/*
 * Spreads the work of cutting meshes over frames: Queue notes a mesh with its settings, and
 * OnEndOfFrame makes at most one waiting cut, which CutOf leaves in the shared store for the body
 * that breaks later.
 */
#include "engine/fracture/detail/CutsAhead.h"

#include "engine/fracture/detail/SharedCut.h"

#include <algorithm>

namespace engine::fracture {

void CutsAhead::Queue(const MeshPtr& mesh, const SeedSettings& settings) {
    if (!mesh || IsCut(mesh, settings)) return;
    // Entries before next_ are already dealt with, so only the rest can hold a duplicate.
    const bool asked = std::any_of(wanted_.begin() + std::ptrdiff_t(next_), wanted_.end(), [&](const Wanted& w) {
        return w.mesh.lock() == mesh && SameSettings(w.settings, settings);
    });
    if (!asked) wanted_.push_back({mesh, settings});
}

void CutsAhead::OnEndOfFrame() {
    while (next_ < wanted_.size()) {
        Wanted& w = wanted_[next_++];
        const MeshPtr mesh = w.mesh.lock();
        if (!mesh || IsCut(mesh, w.settings)) continue;  // gone, or its body broke first
        CutOf(mesh, w.settings);
        break;  // one a frame
    }
    if (next_ == wanted_.size()) {  // all made: the list starts again, its room kept
        wanted_.clear();
        next_ = 0;
    }
}

void CutsAhead::OnSceneUnloading() {
    wanted_.clear();
    next_ = 0;
}

}
