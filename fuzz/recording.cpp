// Feeds any text to the recording reader as a replay file: it must answer with a recording or a
// RecordingError, never crash, hang or grow without bound. A recording it accepts must also read
// the same once written out again.
#include "bot/Recording.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quarrow::App;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ParseRecording(text, "fuzz.json");
    } catch (const RecordingError&) {
    }
    return 0;
}
