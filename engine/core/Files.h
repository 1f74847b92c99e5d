#pragma once
// Files in the application's private data folder, written so that neither a crash, a power cut
// nor a planted link can cost the player what is stored there:
// - the data folder is opened once (SetRoot) and everything below it is reached from that open
//   folder, one name at a time, never through a link: a file or a folder inside the data folder
//   that is a link is an error (ELOOP), so nothing is ever read or written outside it;
// - files outside the data folder (content the player names) are opened as named, but never
//   through a link in their last name;
// - nothing waits on a pipe: opens do not block and only regular files are read or appended to;
// - files are created readable by the owner only (0600) and folders 0700;
// - a whole-file write goes to a temporary file beside the target (named for this process, so
//   that two processes never share one), which is flushed to the disk, renamed over the target,
//   and the folder flushed after the rename.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace engine::files {

/// A file that is there but cannot be read as one: a link, a folder, a pipe, no permission, a
/// read error, larger than the reader takes. `what()` names the file and the cause once.
class Unreadable : public std::runtime_error {
public:
    Unreadable(int error, const std::string& message) : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

/// A failed file operation: `code()` tells causes apart, `what()` names the file and the cause
/// once ("cannot write X: No space left on device").
class Error : public std::system_error {
public:
    Error(int error, std::string text) : std::system_error(error, std::generic_category()), text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

/// Makes `folder` the data folder that every path below it is reached from: opened once here,
/// following links in its own path (the player chose it), never in anything below it. Throws
/// std::system_error when it cannot be opened as a folder. An empty `folder` forgets it.
void SetRoot(const std::string& folder);
/// The folder given to SetRoot, or empty.
const std::string& root();

/// Opens `path` for appending (created 0600 when missing), never through a link and never
/// waiting on a pipe; -1 with errno set when it cannot (EINVAL: it is not a regular file).
int OpenForAppend(const std::string& path);

/// Opens the regular file at `path` for reading, without blocking and never through a link.
/// Returns -1 when there is no such file (nor a folder on its way); throws Unreadable for
/// anything else.
int OpenForReading(const std::string& path);
/// The whole of the regular file at `path`, or nothing when there is none. Throws Unreadable as
/// OpenForReading does, and for a file larger than `maxBytes`.
std::optional<std::string> ReadWhole(const std::string& path, size_t maxBytes);

/// Whether a whole-file write waits for the disk (the file, then its folder) before it counts as
/// done; on unless told. A data folder that is thrown away when its process ends (a balance
/// worker's) has nothing to keep across a power cut; the replace stays atomic either way.
void SetDurable(bool on);

/// Replaces `path` with `bytes` through a temporary file beside it ("<path>.<pid>-<n><tempSuffix>")
/// as above. Throws std::system_error naming the file that failed; the old file is then as it was
/// and no temporary file is left.
void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& tempSuffix = ".tmp");
void WriteAtomically(const std::string& path, const std::string& text, const std::string& tempSuffix = ".tmp");
/// The same through a temporary file and a folder the caller names (and may keep from write to
/// write, so that a frequent save builds neither again): `temp` lies in `folder`, beside `path`.
void WriteAtomically(const std::string& path, std::span<const uint8_t> bytes, const std::string& temp, const std::string& folder);
/// A temporary name for `path` that no other process and no other write of this one uses:
/// "<path>.<pid>-<n><suffix>", so that every temporary name still ends in `suffix`.
std::string TemporaryName(const std::string& path, const std::string& suffix);
/// The same into `name`, whose room is used again (nothing is allocated once it is large enough).
void TemporaryNameInto(std::string& name, const std::string& path, const std::string& suffix);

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

/// Makes `path` and any missing parents, each new folder 0700. Below the data folder no
/// existing folder on the way may be a link. Throws std::system_error naming the folder.
void MakeFolders(const std::string& path);

/// Flushes the folder's entries (a rename, a new file) to the disk; false when it could not.
bool SyncFolder(const std::string& folder);

/// What is at `path`, without following a link in it.
enum class Kind { Missing, File, Folder, Link, Other };
Kind KindOf(const std::string& path);
/// Renames within one folder tree, never through a link; false with errno set when it could not.
bool Rename(const std::string& from, const std::string& to);
/// Removes the file (not a folder) at `path`; true when it is gone (or was never there).
bool Remove(const std::string& path);
/// The names in the folder at `path` (no "." or ".."), never through a link; throws
/// std::system_error when the folder cannot be opened.
std::vector<std::string> List(const std::string& path);

/// Whether a write through this layer has failed for lack of space (ENOSPC, EDQUOT) since the
/// last whole-file write that succeeded. The log holds its lines while it is so, leaving what
/// space comes free to the player's progress.
bool ShortOfSpace();

/// Tests: every later WriteAll fails with `error` (ENOSPC for a full disk) until it is given 0.
void SetWriteFaultForTests(int error);

/// The text of `error` (strerror), for messages that name a cause once.
std::string Reason(int error);

}
