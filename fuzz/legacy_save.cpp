// Feeds any bytes to the reader of the legacy save's root record (SaveData): it must answer with
// a record or an engine::serial::Error, never crash or hang, and a record it accepts must come
// back the same from its own bytes.
#include "engine/serial/Serializer.h"
#include "kit/SaveData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine::serial;
    SaveData record;
    try {
        record = Deserialize<SaveData>(std::span<const uint8_t>(data, size));
    } catch (const Error&) {
        return 0;
    }
    const std::vector<uint8_t> written = Serialize(record);
    if (!(Deserialize<SaveData>(written) == record)) {
        std::fprintf(stderr, "a record read back differently from its own bytes\n");
        std::abort();
    }
    return 0;
}
