#include "collector/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Quarrow::Collector {

std::string ReadTextFile(const std::string& path, size_t longest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(path + ": cannot be read (" +
                                 (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno)) + ")");
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(path + ": not a regular file");
    }
    if (size_t(st.st_size) > longest) {
        ::close(fd);
        throw std::runtime_error(path + ": larger than " + std::to_string(longest) + " bytes");
    }
    std::string text;
    char buffer[1 << 14];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw std::runtime_error(path + ": cannot be read (" + std::strerror(error) + ")");
        }
        text.append(buffer, size_t(n));
        if (text.size() > longest) break;
    }
    ::close(fd);
    return text;
}

}
