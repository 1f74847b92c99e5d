// The process's shot looks, by number (number 0 is no look).
#include "engine/render/ShotLooks.h"

#include <deque>
#include <mutex>

namespace engine {
namespace {
std::mutex g_looksLock;
// A deque: a look handed out by Of stays where it is when another is added.
std::deque<ShotLook>& Looks() {
    static std::deque<ShotLook> looks(1);
    return looks;
}
}

uint16_t ShotLooks::Add(const ShotLook& look) {
    std::lock_guard<std::mutex> lock(g_looksLock);
    std::deque<ShotLook>& looks = Looks();
    for (size_t i = 1; i < looks.size(); ++i)
        if (looks[i].mesh == look.mesh && looks[i].material == look.material && looks[i].scale == look.scale) return uint16_t(i);
    looks.push_back(look);
    return uint16_t(looks.size() - 1);
}

const ShotLook* ShotLooks::Of(uint16_t look) {
    std::lock_guard<std::mutex> lock(g_looksLock);
    const std::deque<ShotLook>& looks = Looks();
    return look > 0 && look < looks.size() ? &looks[look] : nullptr;
}

}
