#pragma once
// Cuts made before they are needed. A body that is going to break asks for its cut ahead
// (DemolitionBody::CutAhead), and the cuts asked for are made at the end of frames, one a
// frame, so that the first break of a shape neither waits for its cut in the middle of play nor
// asks the heap then. A body that breaks before its turn cuts at once, as without the queue.
#include "engine/core/Engine.h"
#include "engine/core/ServiceOrder.h"
#include "engine/core/Mesh.h"
#include "engine/fracture/detail/VoronoiCut.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace engine::fracture {

class CutsAhead final : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::CutsAhead); }
    /// Asks for the cut of `mesh` by `settings`: nothing when it is made or asked for already.
    void Queue(const MeshPtr& mesh, const SeedSettings& settings);
    /// Cuts asked for and not made yet.
    size_t waiting() const { return wanted_.size() - next_; }

    void OnEndOfFrame() override;  // makes the next cut still wanted
    void OnSceneUnloading() override;

private:
    struct Wanted {
        std::weak_ptr<Mesh> mesh;  // a mesh gone by its turn is passed by
        SeedSettings settings;
    };
    std::vector<Wanted> wanted_;  // in the order asked for
    size_t next_ = 0;             // the first not made yet
};

}
