#pragma once
// The progress store: one file per key and type in the "Prefs" folder of the private data folder,
// named "<key>.<lower-cased short type name>" (coins.int32, meta.metamuzzlemaincell), each holding
// one MS-NRBF stream that the .NET formatter reads and writes too. Nothing is cached: every Save
// writes its file at once and every Load reads it again.
//
// A save goes to "<file>.~tmp" first, reaches the disk and is renamed over the file, so a save cut
// short by a crash or a power cut never damages the stored value. The leftover is invisible to
// HasKey and Load and removed at Init. Files are made 0600, the folder 0700, and no file is opened
// through a link.
#include "engine/serial/Serializer.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Palvane::User::Prefs {

/// A value's file that is there but cannot be read as a file: a folder, a pipe, a link, a file
/// without read permission, a read error. The caller treats it like a damaged file.
class UnreadableFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A save refused because the store's folder is refused this session (a link or a file in its
/// place, said once at Init); the value stays in memory.
class StoreRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UserPrefs {
public:
    static constexpr const char* Folder = "Prefs";
    static constexpr const char* TempSuffix = ".~tmp";
    static constexpr const char* DamagedSuffix = ".damaged";

    /// Makes the folder if it is missing. Must run before any other operation. A link or a file
    /// where the folder belongs is refused with one error line: while it stays so every key
    /// reads as unset and every save throws StoreRefused (the values wait in memory).
    static void Init();
    /// Why the folder is refused this session, or empty.
    static const std::string& refused();
    /// For tools that only look (`quarrow progress`): Init then takes the folder's path and
    /// changes nothing on disk (no folder made, no leftover removed), Save writes nothing and
    /// throws std::logic_error, and damaged files are left where they are.
    static void SetReadOnly(bool readOnly);
    static bool readOnly();

    /// Whether `key` has a file for T. Throws std::invalid_argument for an invalid key.
    template <class T> static bool HasKey(const std::string& key) { return Exists(GetFilePath<T>(key)); }

    /// The value stored under `key`, or `defaultValue` when there is no file (none is written).
    /// Throws engine::serial::FormatError for a damaged file, engine::serial::CastError for a
    /// file holding another type and UnreadableFile for one that cannot be read (only regular
    /// files are opened, never blocking), naming the file; the file is left as it is.
    template <class T> static T Load(const std::string& key, T defaultValue) {
        if constexpr (!engine::serial::Serializable<T>) {
            IsInvalidType<T>();
            return defaultValue;
        } else {
            std::string path = GetFilePath<T>(key);
            int fd = OpenForReading(path);
            if (fd < 0) return defaultValue;
            FileCloser closer{fd};
            try {
                // One read into a buffer on the stack holds any preference file; the bytes move to
                // the heap and reading goes on only when the stream needs more.
                std::array<uint8_t, kFirstRead> first;
                size_t got = ReadSome(fd, path, first);
                std::span<const uint8_t> in(first.data(), got);
                std::vector<uint8_t> more;
                bool whole = got == 0;  // a short read of a regular file is its end too, but not of every file
                for (;;) {
                    try {
                        return engine::serial::Deserialize<T>(in);
                    } catch (const engine::serial::FormatError&) {
                        if (whole) throw;
                        if (more.empty()) more.assign(in.begin(), in.end());
                        whole = ReadRest(fd, path, more);
                        in = more;
                    }
                }
            } catch (const engine::serial::FormatError& e) {
                throw e.WithContext(Context(path));
            } catch (const engine::serial::CastError& e) {
                throw e.WithContext(Context(path));
            }
        }
    }

    /// Writes `data` under `key`. File system errors (std::system_error) reach the caller; the old
    /// file is then intact.
    template <class T> static void Save(const std::string& key, const T& data) {
        if constexpr (!engine::serial::Serializable<T>) {
            IsInvalidType<T>();
        } else {
            // Saves come often (every coin a broken block pays): the path, the stream and the
            // temporary name are built in buffers kept from save to save.
            KeptBuffers& kept = Kept();
            if (kept.busy) {   // a save from inside a save (the platform's written handler)
                std::string path = GetFilePath<T>(key);
                WriteFile(path, engine::serial::Serialize(data));
                return;
            }
            kept.busy = true;
            Release release{kept};
            FilePathInto(kept.path, key, TypeName<T>());
            WriteFromKept(kept, kept.writer.Write(data));
        }
    }

    /// Deletes the file of `key` for T, if there is one.
    template <class T> static void DeleteKey(const std::string& key) { Remove(GetFilePath<T>(key)); }

    /// Deletes every file directly inside the folder, of every key and type; sub-folders stay.
    static void DeleteAll();

    /// Moves a damaged file of `key` aside as "<file>.damaged" (or "<file>.damaged.2", .3 ...
    /// when earlier copies are there, which are never replaced) so that the key takes its
    /// default; returns the new file name.
    template <class T> static std::string SetAsideDamaged(const std::string& key) {
        return SetAside(GetFilePath<T>(key));
    }

    /// Writes `bytes` as the whole of the file at `path` the way every save here is written:
    /// into "<path>.~tmp", then renamed over the file. Other files of the game that must survive
    /// a crash mid-write (the legacy save) go through it too.
    static void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFile(path, bytes); }

    /// The preference folder; empty until Init has run.
    static const std::string& folderPath();

private:
    static void InitPath();
    static void CheckFolder();
    /// Whether the folder is still refused; a folder put right meanwhile is used again.
    static bool StillRefused();

    template <class T> static const std::string& TypeName() {
        static const std::string typeName = Lower(engine::serial::ShortName<T>());
        return typeName;
    }
    template <class T> static std::string GetFilePath(const std::string& key) {
        std::string path;
        FilePathInto(path, key, TypeName<T>());
        return path;
    }

    struct KeptBuffers {
        std::string path, temp;
        engine::serial::StreamWriter writer;
        bool busy = false;
    };
    struct Release {
        KeptBuffers& kept;
        ~Release() { kept.busy = false; }
    };
    static KeptBuffers& Kept();
    /// Writes `bytes` as the file at `kept.path` through its temporary file, as WriteFile does.
    static void WriteFromKept(KeptBuffers& kept, std::span<const uint8_t> bytes);

    template <class T> static bool IsInvalidType() {
        if constexpr (engine::serial::Serializable<T>) {
            return false;
        } else {
            LogInvalidType(engine::serial::ShortName<T>());
            return true;
        }
    }

    static std::string Lower(std::string name);
    /// Puts the path of `key`'s file for `typeName` into `path` (its storage reused).
    static void FilePathInto(std::string& path, const std::string& key, const std::string& typeName);
    static bool Exists(const std::string& path);
    struct FileCloser {
        int fd;
        ~FileCloser();
    };
    /// A descriptor of a regular file, or -1 when there is none; throws UnreadableFile otherwise.
    static int OpenForReading(const std::string& path);
    static constexpr size_t kFirstRead = 4096;
    /// Reads what one read gives into `buffer`; returns how many bytes that was.
    static size_t ReadSome(int fd, const std::string& path, std::span<uint8_t> buffer);
    /// Reads on to the end of the file (or the size limit); true when the whole file is in.
    static bool ReadRest(int fd, const std::string& path, std::vector<uint8_t>& bytes);
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
    static void Remove(const std::string& path);
    static std::string SetAside(const std::string& path);
    static std::string Context(const std::string& path);
    static void LogInvalidType(const std::string& shortName);
};

}
