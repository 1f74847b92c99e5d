/*
 * Turns both an Unreadable from ReadWhole and its empty result into std::runtime_error, so callers
 * handle one type for either.
 */
#include "collector/TextFile.h"

#include "engine/core/Files.h"

#include <stdexcept>

namespace Quarrow::Collector {

std::string ReadTextFile(const std::string& path, size_t longest) {
    try {
        if (auto text = engine::files::ReadWhole(path, longest)) return *text;
    } catch (const engine::files::Unreadable& e) {
        throw std::runtime_error(e.what());
    }
    throw std::runtime_error(path + ": no such file");
}

}
