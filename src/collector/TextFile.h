#pragma once
#include <string>

namespace Quarrow::Collector {

/// The whole of a small regular file, never through a link and never waiting on a pipe.
/// Throws std::runtime_error naming the file and why it cannot be read.
std::string ReadTextFile(const std::string& path, size_t longest = 16 << 20);

}
