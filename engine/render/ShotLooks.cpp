// The process's shot looks, by number (number 0 is no look).
#include "engine/render/ShotLooks.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {
std::mutex g_looksLock;
std::vector<ShotLook>& Looks() {
    static std::vector<ShotLook> looks(1);
    return looks;
}
}

uint16_t ShotLooks::Add(const ShotLook& look) {
    std::lock_guard<std::mutex> lock(g_looksLock);
    std::vector<ShotLook>& looks = Looks();
    for (size_t i = 1; i < looks.size(); ++i)
        if (looks[i].mesh == look.mesh && looks[i].material == look.material && looks[i].scale == look.scale) return uint16_t(i);
    looks.push_back(look);
    return uint16_t(looks.size() - 1);
}

const ShotLook* ShotLooks::Of(uint16_t look) {
    std::lock_guard<std::mutex> lock(g_looksLock);
    const std::vector<ShotLook>& looks = Looks();
    return look > 0 && look < looks.size() ? &looks[look] : nullptr;
}

}
