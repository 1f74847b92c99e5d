#pragma once
// Counts as the screen shows them: whole numbers up to 9,999, then a short form with one
// decimal while it has three figures or fewer ("12.3K", "1.2M", "2.1B") and whole hundreds
// above ("123K"). The figures are cut, never rounded up: a label never shows more coins than
// the player holds ("99.9K" for 99,999).
#include <cstdint>
#include <string>

namespace Quarrow::Hud {

std::string ShortCount(int64_t value);

}
