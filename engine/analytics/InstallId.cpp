/*
 * Hands back one UUID for each path: the text kept there is used when its first line has the exact
 * form the generator writes, and otherwise a fresh UUID replaces it. A failed read or write is
 * logged and not passed on, so the caller gets a usable id either way.
 */
#include "engine/analytics/InstallId.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <cstdio>
#include <random>

namespace engine::analytics {

std::string RandomUuid() {
    std::random_device device;
    std::mt19937_64 gen((uint64_t(device()) << 32) ^ device());
    char text[37];
    uint64_t a = gen(), b = gen();
    // The first three groups come from a, the last two from b. The mask and 0x8000 fix the top
    // bits of the fourth group at binary 10, so 0xffff there becomes 0xbfff.
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFF), unsigned(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

bool IsUuid(const std::string& t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Refuses a dash out of place as well as a missing one.
        if (dash != (t[i] == '-')) return false;
        if (!dash && !((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'a' && t[i] <= 'f'))) return false;
    }
    return true;
}

std::string LoadOrMakeInstallId(const std::string& path) {
    try {
        if (auto text = files::ReadWhole(path, 4096)) {
            // Without a line break find gives npos, and substr keeps the whole text.
            const std::string kept = text->substr(0, text->find('\n'));
            if (IsUuid(kept)) return kept;
            Log::Warning("[Analytics] the install id in " + path + " holds no id; a new one is made");
        }
    } catch (const files::Unreadable& e) {
        Log::Warning(std::string("[Analytics] the install id cannot be read: ") + e.what() + "; a new one is made");
    }
    const std::string made = RandomUuid();
    try {
        files::WriteAtomically(path, made + "\n", ".tmp");
    } catch (const std::system_error& e) {
        Log::Error(std::string("[Analytics] ") + e.what() + "; the install id lasts this session only");
    }
    return made;
}

}
