/*
 * Shortens large counts by cutting, never rounding up: 9999 stays whole, 12345 gives "12.3K" and
 * 123456 gives "123K".
 */
#include "hud/ShortCount.h"

namespace Quarrow::Hud {

std::string ShortCount(int64_t value) {
    // The lowest int64_t cannot be negated; its neighbour gives the same short text.
    if (value < 0) return "-" + ShortCount(value == INT64_MIN ? INT64_MAX : -value);
    if (value < 10000) return std::to_string(value);
    static constexpr struct {
        int64_t unit;
        char suffix;
    } kUnits[] = {{1000000000000LL, 'T'}, {1000000000LL, 'B'}, {1000000LL, 'M'}, {1000LL, 'K'}};
    for (const auto& u : kUnits) {
        if (value < u.unit) continue;
        const int64_t whole = value / u.unit;
        std::string text = std::to_string(whole);
        if (whole < 100) {
            const int64_t tenth = (value % u.unit) / (u.unit / 10);
            // A tenth of 0 is dropped, so 10050 gives "10K".
            if (tenth > 0) text += "." + std::to_string(tenth);
        }
        return text + u.suffix;
    }
    return std::to_string(value);
}

}
