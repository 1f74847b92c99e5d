#pragma once
// The few JSON forms an event line needs, appended to a buffer the caller keeps, so that
// writing an event asks nothing of the heap once the buffer has grown to a line's size.
// The text is byte for byte what nlohmann::json's dump() writes for the same values (the
// outbox and the collector have always seen that form):
//   strings: quote, backslash, \b \f \n \r \t escaped as such, other bytes below 0x20 as
//            \u00xx (lowercase hex); everything else, non-ASCII UTF-8 included, as it is;
//   integers in decimal;
//   floats (as doubles) in the digits the JSON library finds for them, with a ".0" on whole
//            numbers, an exponent ("1e+16", "1.5e-05") from 10^15 up and below 10^-4, "null"
//            when not finite.
// A string that is not valid UTF-8 has each bad sequence replaced by U+FFFD, as dump() does
// with its "replace" handler (its default would throw in the middle of a level's end).
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::analytics {

/// Appends `text` escaped for the inside of a JSON string (no quotes). False when some bytes
/// were not valid UTF-8 and were replaced.
bool AppendJsonEscaped(std::string& out, std::string_view text);
/// Appends `text` as a quoted JSON string; false as for AppendJsonEscaped.
bool AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, int64_t value);
void AppendJsonNumber(std::string& out, double value);

}
