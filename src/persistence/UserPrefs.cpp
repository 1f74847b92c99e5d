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

[[noreturn]] void FailRefused(const std::string& path) {
    throw StoreRefused("[UserPrefs] " + path + " is not saved: " + UserPrefs::refused());
}

}

const std::string& UserPrefs::folderPath() { return FolderPathStorage(); }

namespace {
// Why the folder is not used this session (a link or a file in its place), or empty.
std::string& RefusedStorage() {
    static std::string why;
    return why;
}
}

const std::string& UserPrefs::refused() { return RefusedStorage(); }

bool UserPrefs::StillRefused() {
    if (RefusedStorage().empty()) return false;
    // The player may put the folder right while the game runs; the waiting saves then land.
    using engine::files::Kind;
    const Kind kind = engine::files::KindOf(folderPath());
    if (kind != Kind::Folder && kind != Kind::Missing) return true;
    RefusedStorage().clear();
    engine::Log::Info("[UserPrefs] " + folderPath() + " can be used again");
    if (kind == Kind::Missing && !readOnly()) {
        try {
            engine::files::MakeFolders(folderPath());
        } catch (const std::system_error&) {
        }
    }
    return false;
}

void UserPrefs::Init() {
    engine::Log::Info("[UserPrefs] Init();");
    if (readOnly()) {
        FolderPathStorage() = (fs::path(engine::Application::persistentDataPath()) / Folder).string();
        CheckFolder();
        engine::Log::Info("[UserPrefs] Path Initialized: " + folderPath());
        return;
    }
    InitPath();
    if (!refused().empty()) return;
    // A save that a crash cut short leaves its temporary file behind; the stored value is intact.
    std::vector<std::string> names;
    try {
        names = engine::files::List(folderPath());
    } catch (const std::system_error&) {
        return;  // no folder to look in: the saves say why they fail
    }
    for (const std::string& name : names) {
        const std::string path = folderPath() + "/" + name;
        if (EndsWith(name, TempSuffix) && engine::files::KindOf(path) == engine::files::Kind::File) {
            engine::files::Remove(path);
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

void UserPrefs::CheckFolder() {
    using engine::files::Kind;
    RefusedStorage().clear();
    const std::string& path = folderPath();
    const Kind kind = engine::files::KindOf(path);
    if (kind == Kind::Missing || kind == Kind::Folder) return;
    // Something else where the folder belongs: nothing is read or written through it (a link
    // would lead outside the data folder), and the file is not the game's to remove. Play goes
    // on with the progress in memory.
    RefusedStorage() = path + (kind == Kind::Link ? " is a link" : " is not a folder");
    engine::Log::Error("[UserPrefs] " + refused() + "; progress is neither loaded from it nor saved there, and is kept in memory until it is put right");
}

void UserPrefs::InitPath() {
    std::string path = (fs::path(engine::Application::persistentDataPath()) / Folder).string();
    FolderPathStorage() = path;
    CheckFolder();
    if (refused().empty() && engine::files::KindOf(path) == engine::files::Kind::Missing) {
        try {
            engine::files::MakeFolders(path);
            engine::Log::Info("[UserPrefs] Directory Created");
        } catch (const std::system_error& e) {
            // Play goes on from the defaults; every save then logs why it failed.
            engine::Log::Error(std::string("[UserPrefs] ") + e.what() + "; progress cannot be saved");
        }
    }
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
    return !StillRefused() && engine::files::KindOf(path) != engine::files::Kind::Missing;
}

UserPrefs::FileCloser::~FileCloser() { ::close(fd); }

int UserPrefs::OpenForReading(const std::string& path) {
    // Not blocking, so that a pipe in a value's place cannot stop the start; not through a link.
    if (StillRefused()) return -1;
    try {
        return engine::files::OpenForReading(path);
    } catch (const engine::files::Unreadable& e) {
        throw UnreadableFile(std::string("[UserPrefs] ") + e.what());
    }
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
        throw engine::files::Error(e.code().value(), std::string("[UserPrefs] ") + e.what());
    }
}
}

void UserPrefs::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (readOnly()) throw std::logic_error("[UserPrefs] the store is only being looked at; " + path + " is not written");
    if (fs::path(path).parent_path() == fs::path(folderPath()) && StillRefused()) FailRefused(path);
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
    if (StillRefused()) FailRefused(path);
    // The file lies directly in the store's folder; its temporary name is this process's own.
    engine::files::TemporaryNameInto(kept.temp, path, TempSuffix);
    AsTheStore([&] { engine::files::WriteAtomically(path, bytes, kept.temp, folderPath()); });
    engine::Application::DataFileWritten(path);
}

void UserPrefs::Remove(const std::string& path) {
    if (Exists(path) && !engine::files::Remove(path))
        throw engine::files::Error(errno, "[UserPrefs] cannot delete " + path + ": " + engine::files::Reason(errno));
}

void UserPrefs::DeleteAll() {
    if (folderPath().empty()) throw std::logic_error("[UserPrefs] used before UserPrefs::Init()");
    if (StillRefused()) return;
    for (const std::string& name : engine::files::List(folderPath())) {
        const std::string path = folderPath() + "/" + name;
        if (engine::files::KindOf(path) != engine::files::Kind::Folder) Remove(path);
    }
}

std::string UserPrefs::SetAside(const std::string& path) {
    // An earlier damaged copy is evidence too: the new one takes the next free number.
    std::string target = path + DamagedSuffix;
    for (int n = 2; engine::files::KindOf(target) != engine::files::Kind::Missing; ++n)
        target = path + DamagedSuffix + "." + std::to_string(n);
    if (!engine::files::Rename(path, target))
        throw engine::files::Error(errno, "[UserPrefs] cannot move " + path + " aside: " + engine::files::Reason(errno));
    return fs::path(target).filename().string();
}

std::string UserPrefs::Context(const std::string& path) {
    return "[UserPrefs] " + fs::path(path).filename().string() + ": ";
}

void UserPrefs::LogInvalidType(const std::string& shortName) {
    engine::Log::Error("[UserPrefs] Invalid Type(" + shortName + "): Not Serializable");
}

}
