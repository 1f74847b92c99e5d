// Feeds any bytes to the MS-NRBF reader: it must answer with a value or an engine::serial::Error,
// never crash, hang or grow without bound. A stream it accepts must also survive being written
// back and read again.
#include "engine/serial/Serializer.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// What one read of `bytes` comes to: the stream written back, or the error.
std::string Outcome(std::span<const uint8_t> bytes) {
    using namespace engine::serial;
    try {
        std::vector<uint8_t> written = WriteDocument(ReadDocument(bytes));
        return "stream " + std::string(written.begin(), written.end());
    } catch (const Error& e) {
        return std::string("error ") + e.what();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine::serial;
    std::span<const uint8_t> bytes(data, size);
    // The reader keeps the layouts of records it has read. The first read meets those kept from
    // earlier inputs, the second those of this input, the third none at all: all three must come
    // to the same result.
    std::string first = Outcome(bytes);
    std::string again = Outcome(bytes);
    ForgetKeptShapes();
    std::string fresh = Outcome(bytes);
    if (again != first || fresh != first) {
        std::fprintf(stderr, "reads of the same bytes differ:\n%s\n%s\n%s\n", first.c_str(), again.c_str(), fresh.c_str());
        std::abort();
    }
    std::vector<uint8_t> written;
    if (first.rfind("stream ", 0) == 0) written.assign(first.begin() + 7, first.end());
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
