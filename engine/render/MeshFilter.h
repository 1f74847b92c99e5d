#pragma once
// Which mesh an object shows. The object's MeshRenderer draws it with its materials.
#include "engine/core/Component.h"
#include "engine/core/Mesh.h"

namespace engine {

class MeshFilter : public Component {
public:
    MeshPtr mesh;

    MeshFilter() = default;
    explicit MeshFilter(MeshPtr m) : mesh(std::move(m)) {}
};

}
