/*
 * Ties a uniquely named temporary folder to the life of an object.
 */
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir(const std::string& label) {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / (label + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X characters, so the pattern then holds the real
    // path.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}
