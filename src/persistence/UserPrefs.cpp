#include "persistence/UserPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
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

[[noreturn]] void FailRead(const std::string& path, const std::string& why) {
    throw UnreadableFile("[UserPrefs] cannot read " + path + ": " + why);
}

}

const std::string& UserPrefs::folderPath() { return FolderPathStorage(); }

void UserPrefs::Init() {
    engine::Log::Info("[UserPrefs] Init();");
    if (readOnly()) {
        FolderPathStorage() = (fs::path(engine::Application::persistentDataPath()) / Folder).string();
        engine::Log::Info("[UserPrefs] Path Initialized: " + folderPath());
        return;
    }
    InitPath();
    // A save that a crash cut short leaves its temporary file behind; the stored value is intact.
    std::error_code ec;
    for (auto it = fs::directory_iterator(folderPath(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && EndsWith(name, TempSuffix)) {
            std::error_code removed;
            fs::remove(it->path(), removed);
            engine::Log::Info("[UserPrefs] Removed an unfinished save: " + name);
        }
    }
}

static bool& ReadOnlyFlag() {
    static bool readOnly = false;
    return readOnly;
}

void UserPrefs::SetReadOnly(bool readOnly) { ReadOnlyFlag() = readOnly; }
bool UserPrefs::readOnly() { return ReadOnlyFlag(); }

void UserPrefs::InitPath() {
    std::string path = (fs::path(engine::Application::persistentDataPath()) / Folder).string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        try {
            engine::files::MakeFolders(path);
            engine::Log::Info("[UserPrefs] Directory Created");
        } catch (const std::system_error& e) {
            // Play goes on from the defaults; every save then logs why it failed.
            engine::Log::Error(std::string("[UserPrefs] ") + e.what() + "; progress cannot be saved");
        }
    } else if (!S_ISDIR(st.st_mode)) {
        // A file (or a link) where the folder belongs: values then load their defaults and saves
        // fail with an error line each; the file is not the game's to remove.
        engine::Log::Error("[UserPrefs] " + path + " is not a folder; progress cannot be loaded or saved there");
    }
    FolderPathStorage() = path;
    engine::Log::Info("[UserPrefs] Path Initialized: " + path);
}

std::string UserPrefs::Lower(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

void UserPrefs::FilePathInto(std::string& path, const std::string& key, const std::string& typeName) {
    if (key.empty()) throw std::invalid_argument("[UserPrefs] Key cannot be Null or Empty");
    // A key names a file inside the folder and nothing else.
    if (key.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        throw std::invalid_argument("[UserPrefs] Key cannot contain '/', '\\' or a NUL character: " + key);
    const std::string& folder = folderPath();
    if (folder.empty()) throw std::logic_error("[UserPrefs] used before UserPrefs::Init()");
    path.clear();
    path.reserve(folder.size() + key.size() + typeName.size() + 2);
    path.append(folder).append(1, '/').append(key).append(1, '.').append(typeName);
}

bool UserPrefs::Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

UserPrefs::FileCloser::~FileCloser() { ::close(fd); }

int UserPrefs::OpenForReading(const std::string& path) {
    // Not blocking, so that a pipe in a value's place cannot stop the start; not through a link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        FailRead(path, errno == ELOOP ? std::string("it is a link") : std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int saved = errno;
        ::close(fd);
        FailRead(path, std::strerror(saved));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        FailRead(path, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    return fd;
}

size_t UserPrefs::ReadSome(int fd, const std::string& path, std::span<uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailRead(path, std::strerror(errno));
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
        if (n < 0) FailRead(path, std::strerror(errno));
        if (n == 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

namespace {
// A whole-file write of the engine, its failure marked as the store's.
template <class Write> void AsTheStore(Write write) {
    try {
        write();
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), std::string("[UserPrefs] ") + e.what());
    }
}
}

void UserPrefs::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (readOnly()) throw std::logic_error("[UserPrefs] the store is only being looked at; " + path + " is not written");
    AsTheStore([&] { engine::files::WriteAtomically(path, bytes, TempSuffix); });
    engine::Application::DataFileWritten(path);
}

UserPrefs::KeptBuffers& UserPrefs::Kept() {
    thread_local KeptBuffers kept;
    return kept;
}

void UserPrefs::WriteFromKept(KeptBuffers& kept, std::span<const uint8_t> bytes) {
    const std::string& path = kept.path;
    if (readOnly()) throw std::logic_error("[UserPrefs] the store is only being looked at; " + path + " is not written");
    // The file lies directly in the store's folder; its temporary name is kept with the buffers.
    kept.temp.assign(path).append(TempSuffix);
    AsTheStore([&] { engine::files::WriteAtomically(path, bytes, kept.temp, folderPath()); });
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
    // An earlier damaged copy is evidence too: the new one takes the next free number.
    std::string target = path + DamagedSuffix;
    for (int n = 2; Exists(target); ++n) target = path + DamagedSuffix + "." + std::to_string(n);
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
