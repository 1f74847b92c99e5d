#pragma once
// The one error a library file gives when it cannot be read, parsed or written, or when a
// field in it is wrong. Nothing is loaded or written half when it is raised.
#include <stdexcept>
#include <string>

namespace Quarrow::Content {

class ContentFileError : public std::runtime_error {
public:
    ContentFileError(std::string file, std::string field, std::string problem);

    /// The file as it was named to the loader ("levels.json", a path, or a test's name).
    const std::string& file() const { return file_; }
    /// Path to the wrong field, e.g. "Levels[3].blocks[12].distanceInPercent"; empty when
    /// the file as a whole is at fault (missing, unreadable, not JSON at the top).
    const std::string& field() const { return field_; }
    /// What was expected, and what was found when there was something.
    const std::string& problem() const { return problem_; }

private:
    std::string file_, field_, problem_;
};

}
