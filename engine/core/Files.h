#pragma once
// Files in the application's private data folder, written so that neither a crash, a power cut
// nor a planted link can cost the player what is stored there:
// - nothing is opened through a symbolic link (a link where a file belongs is an error);
// - files are created readable by the owner only (0600) and folders 0700;
// - a whole-file write goes to a temporary file beside the target, which is flushed to the
//   disk, renamed over the target, and the folder flushed after the rename.
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace engine::files {

/// Opens `path` for appending (created 0600 when missing), never through a link; -1 with errno
/// set when it cannot.
int OpenForAppend(const std::string& path);

/// Replaces `path` with `bytes` through "<path><tempSuffix>" as above. Throws std::system_error
/// naming the file that failed; the old file is then as it was and no temporary file is left.
void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix = ".tmp");
void WriteAtomically(const std::string& path, const std::string& text, const std::string& tempSuffix = ".tmp");
/// The same through a temporary file and a folder the caller names (and may keep from write to
/// write, so that a frequent save builds neither again): `temp` lies in `folder`, beside `path`.
void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& temp, const std::string& folder);

/// Replaces a file that is not the game's own (a designer's library, shared or kept in version
/// control) as WriteAtomically does, except that the new file keeps the mode of the file it
/// replaces (0600 when there was none), and that the data is written into a file without a
/// name, which is named "<path><tempSuffix>" only once whole and flushed and then renamed over
/// `path`: a process killed while writing leaves no temporary file behind. Throws
/// std::system_error naming the file; the old file is then as it was.
void WriteKeepingMode(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix = ".tmp");
void WriteKeepingMode(const std::string& path, const std::string& text, const std::string& tempSuffix = ".tmp");

/// Appends all of `bytes` to an open descriptor; false with errno set when it could not.
bool WriteAll(int fd, const void* bytes, size_t size);

/// Makes `path` and any missing parents, each new folder 0700. Throws std::system_error.
void MakeFolders(const std::string& path);

/// Flushes the folder's entries (a rename, a new file) to the disk; false when it could not.
bool SyncFolder(const std::string& folder);

}
