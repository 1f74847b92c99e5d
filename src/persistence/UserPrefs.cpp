#include "persistence/UserPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Palvane::User::Prefs {
namespace fs = std::filesystem;
namespace {

std::string& FolderPathStorage() {
    static std::string path;
    return path;
}

// A preference file is a few hundred bytes; reading stops here whatever the file's size, and a
// stream that needs more is reported as damaged by the reader.
constexpr size_t kMaxFileBytes = 16u << 20;

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

[[noreturn]] void FailIo(const std::string& what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), "[UserPrefs] cannot " + what + " " + path);
}

}

const std::string& UserPrefs::folderPath() { return FolderPathStorage(); }

void UserPrefs::Init() {
    engine::Log::Info("[UserPrefs] Init();");
    InitPath();
    // A save that a crash cut short leaves its temporary file behind; the stored value is intact.
    for (auto& entry : fs::directory_iterator(folderPath())) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && EndsWith(name, TempSuffix)) {
            fs::remove(entry.path());
            engine::Log::Info("[UserPrefs] Removed an unfinished save: " + name);
        }
    }
}

void UserPrefs::InitPath() {
    std::string path = (fs::path(engine::Application::persistentDataPath()) / Folder).string();
    if (!fs::exists(path)) {
        fs::create_directories(path);
        engine::Log::Info("[UserPrefs] Directory Created");
    }
    FolderPathStorage() = path;
    engine::Log::Info("[UserPrefs] Path Initialized: " + path);
}

std::string UserPrefs::Lower(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::string UserPrefs::FilePath(const std::string& key, const std::string& typeName) {
    if (key.empty()) throw std::invalid_argument("[UserPrefs] Key cannot be Null or Empty");
    // A key names a file inside the folder and nothing else.
    if (key.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        throw std::invalid_argument("[UserPrefs] Key cannot contain '/', '\\' or a NUL character: " + key);
    const std::string& folder = folderPath();
    if (folder.empty()) throw std::logic_error("[UserPrefs] used before UserPrefs::Init()");
    std::string path;
    path.reserve(folder.size() + key.size() + typeName.size() + 2);
    path.append(folder).append(1, '/').append(key).append(1, '.').append(typeName);
    return path;
}

bool UserPrefs::Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

UserPrefs::FileCloser::~FileCloser() { ::close(fd); }

int UserPrefs::OpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) FailIo("read", path);
    return fd;
}

size_t UserPrefs::ReadSome(int fd, const std::string& path, std::span<uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailIo("read", path);
        // A short read of a regular file is its end, and an empty one certainly is; a full buffer
        // or a short read elsewhere may not be, so the caller reads on if the stream needs it.
        return size_t(n);
    }
}

bool UserPrefs::ReadRest(int fd, const std::string& path, std::vector<uint8_t>& bytes) {
    size_t got = bytes.size();
    for (;;) {
        if (got >= kMaxFileBytes) {
            bytes.resize(got);
            return true;  // as much as any stream may take; the reader reports what is wrong with it
        }
        bytes.resize(std::min(std::max<size_t>(got * 2, 4096), kMaxFileBytes));
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailIo("read", path);
        if (n == 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

void UserPrefs::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + TempSuffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) FailIo("write", temp);
    auto fail = [&](const char* what) {
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        FailIo(what, temp);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        FailIo("write", temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        FailIo("replace", path);
    }
    engine::Application::DataFileWritten(path);
}

void UserPrefs::Remove(const std::string& path) {
    if (Exists(path)) fs::remove(path);
}

void UserPrefs::DeleteAll() {
    if (folderPath().empty()) throw std::logic_error("[UserPrefs] used before UserPrefs::Init()");
    for (auto& entry : fs::directory_iterator(folderPath()))
        if (!entry.is_directory()) fs::remove(entry.path());
}

std::string UserPrefs::SetAside(const std::string& path) {
    std::string target = path + DamagedSuffix;
    fs::rename(path, target);
    return fs::path(target).filename().string();
}

std::string UserPrefs::Context(const std::string& path) {
    return "[UserPrefs] " + fs::path(path).filename().string() + ": ";
}

void UserPrefs::LogInvalidType(const std::string& shortName) {
    engine::Log::Error("[UserPrefs] Invalid Type(" + shortName + "): Not Serializable");
}

}
