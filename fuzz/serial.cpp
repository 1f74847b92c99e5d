// Feeds any bytes to the MS-NRBF reader: it must answer with a value or an engine::serial::Error,
// never crash, hang or grow without bound. A stream it accepts must also survive being written
// back and read again.
#include "engine/serial/Serializer.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine::serial;
    std::span<const uint8_t> bytes(data, size);
    std::vector<uint8_t> written;
    try {
        written = WriteDocument(ReadDocument(bytes));
    } catch (const Error&) {
    }
    if (!written.empty()) {
        // Written back, objects that stood in place and were also referenced appear twice at most.
        ReadLimits roomy;
        roomy.maxObjects *= 4;
        roomy.maxValues *= 4;
        try {
            ReadDocument(written, roomy);
        } catch (const Error& e) {
            std::fprintf(stderr, "a stream we wrote does not read back: %s\n", e.what());
            std::abort();
        }
    }
    try {
        Deserialize<int32_t>(bytes);
    } catch (const Error&) {
    }
    try {
        Deserialize<std::shared_ptr<Quarrow::User::Data::MetaMuzzleMainCell>>(bytes);
    } catch (const Error&) {
    }
    try {
        if (auto grid = Deserialize<std::shared_ptr<Quarrow::User::Data::MetaMuzzleCell>>(bytes)) {
            auto back = Deserialize<std::shared_ptr<Quarrow::User::Data::MetaMuzzleCell>>(Serialize(grid));
            if (!back || back->dataList != grid->dataList) std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
