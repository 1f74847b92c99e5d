#include "engine/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace engine::files {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), "cannot " + what + " " + path);
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

}

int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool WriteAll(int fd, const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix) {
    WriteAtomically(path, bytes, path + tempSuffix, FolderOf(path));
}

void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& temp, const std::string& folder) {
    // Whatever sits at the temporary name (a leftover, or a link planted there) goes first; the
    // new file is then made afresh, never opened through a link.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) Fail(errno, "replace", temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail(errno, "write", temp);
    auto fail = [&](const char* what, const std::string& name) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        Fail(saved, what, name);
    };
    if (!WriteAll(fd, bytes.data(), bytes.size())) fail("write", temp);
    // The data reaches the disk before the rename makes it the stored file.
    if (::fsync(fd) != 0) fail("write", temp);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("write", temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("replace", path);
    SyncFolder(folder);
}

void WriteAtomically(const std::string& path, const std::string& text, const std::string& tempSuffix) {
    WriteAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), tempSuffix);
}

void MakeFolders(const std::string& path) {
    if (path.empty()) return;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) Fail(ENOTDIR, "use the folder", path);
        return;
    }
    std::string parent = fs::path(path).parent_path().string();
    if (!parent.empty() && parent != path) MakeFolders(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail(errno, "create the folder", path);
}

bool SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// ---------------------------------------------------------------- a file kept for someone else

void WriteKeepingMode(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix) {
    const std::string temp = path + tempSuffix;
    const std::string folder = FolderOf(path);
    struct stat old;
    const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0600;

    // An unnamed file in the target's folder: nothing of it is seen until it is whole.
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    int fd = -1;
#endif
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        // A file system without unnamed files: a named one, made afresh as WriteAtomically does.
        if (::unlink(temp.c_str()) != 0 && errno != ENOENT) Fail(errno, "replace", temp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) Fail(errno, "write", temp);
    }
    bool named = !unnamed;
    auto fail = [&](const char* what, const std::string& name) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        if (named) ::unlink(temp.c_str());
        Fail(saved, what, name);
    };
    if (!WriteAll(fd, bytes.data(), bytes.size())) fail("write", temp);
    // The mode is set on the descriptor: no umask narrows it, and no link is followed.
    if (::fchmod(fd, mode) != 0) fail("write", temp);
    if (::fsync(fd) != 0) fail("write", temp);
    if (unnamed) {
        // Whatever sits at the temporary name (a leftover, a planted link) goes first; the link
        // made here never follows one.
        if (::unlink(temp.c_str()) != 0 && errno != ENOENT) fail("replace", temp);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) fail("write", temp);
        named = true;
    }
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("write", temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("replace", path);
    SyncFolder(folder);
}

void WriteKeepingMode(const std::string& path, const std::string& text, const std::string& tempSuffix) {
    WriteKeepingMode(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), tempSuffix);
}

}
