#include "engine/core/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

namespace engine::files {
namespace fs = std::filesystem;
namespace {

using Failure = Error;

struct RootState {
    std::shared_mutex mutex;  // shared by every operation, held alone while the root changes
    std::string path;
    std::atomic<int> fd{-1};
    // A data folder removed while the game runs (cleared by hand) is opened again by its name;
    // the descriptor of the removed one may still be in use by another thread and stays open.
    std::mutex reopen;
    std::vector<int> retired;
};

// Never destroyed: the log and the analytics thread may still write while statics go.
RootState& Root() {
    static auto* state = new RootState();
    return *state;
}

std::atomic<bool> shortOfSpace{false};
std::atomic<unsigned> temporaryCounter{0};
std::atomic<int> writeFault{0};
std::atomic<bool> durable{true};

void NoteWriteError(int error) {
    if (error == ENOSPC || error == EDQUOT) shortOfSpace = true;
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}


// Where one path lies: the open folder its last name is in and that name. Inside the data folder
// every folder on the way has been opened without following a link; outside it, the name is the
// whole path, taken from the current folder.
struct Place {
    std::shared_lock<std::shared_mutex> lock;
    int dir = AT_FDCWD;
    int owned = -1;
    const char* name = "";  // into the path asked about, or into `ownName`
    std::string ownName;    // the last name, when the path goes on past it ("a/b/")
    std::string blocked;  // the folder on the way that stopped the walk, when one did
    bool inside = false;

    // A second place of one operation shares the first one's hold on the root.
    explicit Place(bool hold = true) {
        if (hold) lock = std::shared_lock(Root().mutex);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (owned >= 0) ::close(owned);
    }
};

void MakeFoldersByName(const std::string& path);

// The open data folder, opened again by its name (and made again first when `make`) when the
// one held has been removed. Called with the root's mutex shared.
int LiveRoot(RootState& root, bool make) {
    int fd = root.fd;
    struct stat st;
    if (fd < 0 || (::fstat(fd, &st) == 0 && st.st_nlink > 0)) return fd;
    std::lock_guard lock(root.reopen);
    fd = root.fd;
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    if (make) {
        try {
            MakeFoldersByName(root.path);
        } catch (const std::system_error&) {
        }
    }
    int again = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (again < 0) return fd;  // still gone: what is asked of it fails as for any missing folder
    root.retired.push_back(fd);
    root.fd = again;
    return again;
}

// Splits the part of `path` below the root into its names, as views into `path`; false when the
// path is not below it (or steps back out of it with "..").
bool BelowRoot(const std::string& path, const std::string& root, std::vector<std::string_view>& names) {
    names.clear();
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    if (root != "/" && path[root.size()] != '/') return false;
    const std::string_view all(path);
    size_t at = root.size();
    while (at < all.size()) {
        while (at < all.size() && all[at] == '/') ++at;
        size_t end = all.find('/', at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view name = all.substr(at, end - at);
        if (name == "..") return false;
        if (!name.empty() && name != ".") names.push_back(name);
        at = end;
    }
    return !names.empty();
}

bool BelowRoot(const std::string& path, const std::string& root, std::vector<std::string>& names) {
    std::vector<std::string_view> views;
    if (!BelowRoot(path, root, views)) return false;
    names.assign(views.begin(), views.end());
    return true;
}

// Opens `name` in `dir` as a folder, never through a link; -1 with errno set (ELOOP for a link).
int OpenFolderIn(int dir, const char* name) {
    int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st;
        errno = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    return fd;
}

// Fills `place` for `path`; 0, or the errno of the folder on the way that could not be opened.
// A save made often (the coins, as each block breaks) walks without building anything on the
// heap: the names are views into `path`, kept in a list of this thread's own.
int Locate(const std::string& path, Place& place) {
    RootState& root = Root();
    thread_local std::vector<std::string_view> names;
    if (root.fd < 0 || !BelowRoot(path, root.path, names)) {
        place.name = path.c_str();
        return 0;
    }
    place.inside = true;
    place.dir = LiveRoot(root, false);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        char name[NAME_MAX + 1];
        int fd = -1;
        if (names[i].size() > NAME_MAX) {
            errno = ENAMETOOLONG;
        } else {
            names[i].copy(name, names[i].size());
            name[names[i].size()] = '\0';
            fd = OpenFolderIn(place.dir, name);
        }
        if (fd < 0) {
            const int error = errno;
            place.blocked = root.path;
            for (size_t k = 0; k <= i; ++k) place.blocked.append(1, '/').append(names[k]);
            return error;
        }
        if (place.owned >= 0) ::close(place.owned);
        place.owned = place.dir = fd;
    }
    const std::string_view last = names.back();
    if (last.data() + last.size() == path.data() + path.size()) {
        place.name = last.data();
    } else {
        place.ownName = last;
        place.name = place.ownName.c_str();
    }
    return 0;
}

// The cause of a failed walk or open, said once.
std::string Cause(int error, const Place& place) {
    if (!place.blocked.empty()) {
        if (error == ELOOP) return "the folder " + place.blocked + " is a link";
        if (error == ENOTDIR) return place.blocked + " is not a folder";
    }
    if (error == ELOOP) return "it is a link";
    return Reason(error);
}

[[noreturn]] void Fail(int error, const std::string& what, const std::string& path, const Place* place = nullptr) {
    throw Failure(error, "cannot " + what + " " + path + ": " + (place ? Cause(error, *place) : Reason(error)));
}

// Opens the folder at `path` itself (the root, a folder below it, or one outside it).
int OpenFolder(const std::string& path, Place& place, int& error) {
    RootState& root = Root();
    if (root.fd >= 0 && path == root.path) {
        int fd = ::openat(LiveRoot(root, false), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = fd < 0 ? errno : 0;
        return fd;
    }
    if ((error = Locate(path, place)) != 0) return -1;
    int fd = place.inside ? OpenFolderIn(place.dir, place.name) : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd < 0 && place.inside && place.blocked.empty()) place.blocked = path;
    return fd;
}

}

std::string Reason(int error) { return std::strerror(error); }

void SetDurable(bool on) { durable = on; }

void SetRoot(const std::string& folder) {
    RootState& root = Root();
    int fd = -1;
    if (!folder.empty()) {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) Fail(errno, "open the data folder", folder);
    }
    std::unique_lock lock(root.mutex);
    if (root.fd >= 0) ::close(root.fd);
    for (int old : root.retired) ::close(old);
    root.retired.clear();
    root.fd = fd;
    root.path = folder;
    while (root.path.size() > 1 && root.path.back() == '/') root.path.pop_back();
}

const std::string& root() { return Root().path; }

int OpenForAppend(const std::string& path) {
    Place place;
    if (int error = Locate(path, place); error != 0) {
        errno = error;
        return -1;
    }
    int fd = ::openat(place.dir, place.name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int OpenForReading(const std::string& path) {
    Place place;
    auto fail = [&](int error) -> int {
        if (error == ENOENT) return -1;
        throw Unreadable(error, "cannot read " + path + ": " + Cause(error, place));
    };
    if (int error = Locate(path, place); error != 0) return fail(error);
    int fd = ::openat(place.dir, place.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Unreadable(S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                         "cannot read " + path + ": " + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file"));
    }
    return fd;
}

std::optional<std::string> ReadWhole(const std::string& path, size_t maxBytes) {
    int fd = OpenForReading(path);
    if (fd < 0) return std::nullopt;
    auto tooLarge = [&] {
        ::close(fd);
        throw Unreadable(EFBIG, "cannot read " + path + ": it is larger than " + std::to_string(maxBytes) + " bytes");
    };
    struct stat st;
    if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > maxBytes) tooLarge();
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw Unreadable(error, "cannot read " + path + ": " + Reason(error));
        }
        if (n == 0) break;
        if (text.size() + size_t(n) > maxBytes) tooLarge();
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
    if (int fault = writeFault; fault != 0) {
        NoteWriteError(fault);
        errno = fault;
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            NoteWriteError(errno);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::string TemporaryName(const std::string& path, const std::string& suffix) {
    std::string name;
    TemporaryNameInto(name, path, suffix);
    return name;
}

void TemporaryNameInto(std::string& name, const std::string& path, const std::string& suffix) {
    char pid[24], count[24];
    const char* pidEnd = std::to_chars(pid, pid + sizeof pid, long(::getpid())).ptr;
    const char* countEnd = std::to_chars(count, count + sizeof count, temporaryCounter++).ptr;
    name.assign(path).append(1, '.').append(pid, size_t(pidEnd - pid)).append(1, '-').append(count, size_t(countEnd - count)).append(suffix);
}

void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix) {
    WriteAtomically(path, bytes, TemporaryName(path, tempSuffix), FolderOf(path));
}

void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& temp, const std::string& folder) {
    Place place;
    if (int error = Locate(path, place); error != 0) Fail(error, "write", path, &place);
    // Inside the data folder the temporary file lies in the folder already open; outside it the
    // caller's path is used as it is.
    const char* tempAt = temp.c_str();
    if (place.inside) tempAt += temp.rfind('/') + 1;   // its last name (the whole when it has no folder)
    // Whatever sits at the temporary name (a leftover, or a link planted there) goes first; the
    // new file is then made afresh, never opened through a link.
    if (::unlinkat(place.dir, tempAt, 0) != 0 && errno != ENOENT) Fail(errno, "replace", temp, &place);
    int fd = ::openat(place.dir, tempAt, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        NoteWriteError(errno);
        Fail(errno, "write", temp, &place);
    }
    auto fail = [&](const char* what, const std::string& name) {
        int saved = errno;
        NoteWriteError(saved);
        if (fd >= 0) ::close(fd);
        ::unlinkat(place.dir, tempAt, 0);
        Fail(saved, what, name);
    };
    if (!WriteAll(fd, bytes.data(), bytes.size())) fail("write", temp);
    // The data reaches the disk before the rename makes it the stored file.
    if (durable && ::fsync(fd) != 0) fail("write", temp);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("write", temp);
    if (::renameat(place.dir, tempAt, place.dir, place.name) != 0) fail("replace", path);
    if (durable) {
        if (place.inside) ::fsync(place.dir);
        else SyncFolder(folder);
    }
    shortOfSpace = false;
}

void WriteAtomically(const std::string& path, const std::string& text, const std::string& tempSuffix) {
    WriteAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), tempSuffix);
}

namespace {
// The data folder itself and its parents: the player's own choice of place, links included.
void MakeFoldersByName(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) Fail(ENOTDIR, "use the folder", path);
        return;
    }
    std::string parent = fs::path(path).parent_path().string();
    if (!parent.empty() && parent != path) MakeFoldersByName(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail(errno, "create the folder", path);
}
}

void MakeFolders(const std::string& path) {
    if (path.empty()) return;
    RootState& root = Root();
    std::shared_lock lock(root.mutex);
    std::vector<std::string> names;
    if (root.fd >= 0 && path == root.path) {
        LiveRoot(root, true);
        return;
    }
    if (root.fd < 0 || !BelowRoot(path, root.path, names)) {
        lock.unlock();
        MakeFoldersByName(path);
        return;
    }
    // Each folder on the way is opened (made first when missing) from the one before it, so a
    // link anywhere below the data folder stops the walk instead of being followed.
    int dir = LiveRoot(root, true), owned = -1;
    std::string walked = root.path;
    for (const std::string& name : names) {
        walked.append(1, '/').append(name);
        int fd = OpenFolderIn(dir, name.c_str());
        if (fd < 0 && errno == ENOENT) {
            if (::mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) {
                int error = errno;
                if (owned >= 0) ::close(owned);
                Fail(error, "create the folder", walked);
            }
            fd = OpenFolderIn(dir, name.c_str());
        }
        if (fd < 0) {
            int error = errno;
            if (owned >= 0) ::close(owned);
            throw Failure(error, "cannot use the folder " + walked + ": " +
                                     (error == ELOOP ? "it is a link" : error == ENOTDIR ? "it is not a folder" : Reason(error)));
        }
        if (owned >= 0) ::close(owned);
        dir = owned = fd;
    }
    if (owned >= 0) ::close(owned);
}

bool SyncFolder(const std::string& folder) {
    Place place;
    int error = 0;
    int fd = OpenFolder(folder, place, error);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Kind KindOf(const std::string& path) {
    Place place;
    if (int error = Locate(path, place); error != 0) return error == ELOOP ? Kind::Link : Kind::Missing;
    struct stat st;
    if (::fstatat(place.dir, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Missing;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

bool Rename(const std::string& from, const std::string& to) {
    Place a;
    if (int error = Locate(from, a); error != 0) {
        errno = error;
        return false;
    }
    Place b(false);
    if (int error = Locate(to, b); error != 0) {
        errno = error;
        return false;
    }
    return ::renameat(a.dir, a.name, b.dir, b.name) == 0;
}

bool Remove(const std::string& path) {
    Place place;
    if (int error = Locate(path, place); error != 0) return error == ENOENT;
    return ::unlinkat(place.dir, place.name, 0) == 0 || errno == ENOENT;
}

std::vector<std::string> List(const std::string& path) {
    Place place;
    int error = 0;
    int fd = OpenFolder(path, place, error);
    if (fd < 0) Fail(error, "list the folder", path, &place);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        error = errno;
        ::close(fd);
        Fail(error, "list the folder", path);
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    return names;
}

bool ShortOfSpace() { return shortOfSpace; }

void SetWriteFaultForTests(int error) { writeFault = error; }


// ---------------------------------------------------------------- a file kept for someone else

void WriteKeepingMode(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix) {
    const std::string temp = path + tempSuffix;
    const std::string folder = FolderOf(path);
    struct stat old;
    const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0600;

    // An unnamed file in the target's folder: nothing of it is seen until it is whole.
#ifdef O_TMPFILE
    // The unnamed file is named through /proc; without it, a named one.
    int fd = ::access("/proc/self/fd", F_OK) == 0 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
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
