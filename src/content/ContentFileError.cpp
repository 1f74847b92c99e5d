/*
 * Joins file, field and problem into the text that what() returns, and keeps each part for
 * callers.
 */
#include "content/ContentFileError.h"

namespace Quarrow::Content {

namespace {
std::string JoinMessage(const std::string& file, const std::string& field, const std::string& problem) {
    std::string message = file;
    if (!field.empty()) message += ": " + field;
    return message + ": " + problem;
}
}

// The base is initialised before the members, so the message is joined before the strings are
// moved.
ContentFileError::ContentFileError(std::string file, std::string field, std::string problem)
    : std::runtime_error(JoinMessage(file, field, problem)), file_(std::move(file)), field_(std::move(field)),
      problem_(std::move(problem)) {}

}
