#pragma once
// A folder of a test's own in the temporary folder, made by mkdtemp: no other test, process or
// checkout testing at the same time can be given the same one. It goes, with all it holds,
// when the ScratchDir does.
//   test_support::ScratchDir scratch("quarrow-kit");   ...   scratch / "save.zlk"
#include <filesystem>
#include <string>

namespace test_support {

class ScratchDir {
public:
    /// Makes "<temp>/<label>-XXXXXX" (0700); throws std::system_error when it cannot.
    explicit ScratchDir(const std::string& label = "quarrow");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    operator const std::filesystem::path&() const { return path_; }

private:
    std::filesystem::path path_;
};

}
