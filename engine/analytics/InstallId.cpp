#include "engine/analytics/InstallId.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace engine::analytics {

std::string RandomUuid() {
    std::random_device device;
    std::mt19937_64 gen((uint64_t(device()) << 32) ^ device());
    char text[37];
    uint64_t a = gen(), b = gen();
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFF), unsigned(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

bool IsUuid(const std::string& t) {
    if (t.size() != 36) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (t[i] == '-')) return false;
        if (!dash && !((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'a' && t[i] <= 'f'))) return false;
    }
    return true;
}

namespace {

// The file's first line; empty when there is no such regular file (a link is not followed).
std::string ReadId(const std::string& path, int& error) {
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return {};
    }
    struct stat st;
    char buffer[128];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string text(buffer, size_t(n));
    return text.substr(0, text.find('\n'));
}

}

std::string LoadOrMakeInstallId(const std::string& path) {
    int error = 0;
    const std::string kept = ReadId(path, error);
    if (IsUuid(kept)) return kept;
    if (error != ENOENT)
        Log::Warning("[Analytics] the install id in " + path + " cannot be read" +
                     (error ? std::string(" (") + std::strerror(error) + ")" : std::string(" (it holds no id)")) +
                     "; a new one is made");
    const std::string made = RandomUuid();
    try {
        files::WriteAtomically(path, made + "\n", ".tmp");
    } catch (const std::system_error& e) {
        Log::Error(std::string("[Analytics] ") + e.what() + "; the install id lasts this session only");
    }
    return made;
}

}
