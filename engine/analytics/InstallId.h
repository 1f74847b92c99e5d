#pragma once
// The install id: a random UUID made on the first start and kept in the data folder, so that
// the collector can tell one player's events from another's. It says nothing about the player,
// the device or its address.
#include <string>

namespace engine::analytics {

/// A random (version 4) UUID, as "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string RandomUuid();
/// True for the lower-case text form RandomUuid writes.
bool IsUuid(const std::string& text);

/// The id kept at `path`; made and written there (0600, never through a link) when the file is
/// missing or holds no id. A file that cannot be written is logged and the id lives for this
/// session only.
std::string LoadOrMakeInstallId(const std::string& path);

}
