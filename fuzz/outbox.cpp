// Feeds any bytes to the analytics outbox as the file it finds at start: whatever the file holds
// (cut lines, bad UTF-8, numbers as ids, repeated ids), every event it offers carries an id, and
// once all it offered is delivered nothing is waiting, for this outbox or the next one opened on
// the same file.
#include "engine/analytics/Outbox.h"
#include "engine/core/Files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quarrow-fuzz-outbox-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        return std::string(pattern);
    }();
    return folder;
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "outbox: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using engine::analytics::EventId;
    using engine::analytics::Outbox;
    const std::string path = Folder() + "/outbox.jsonl";
    engine::files::WriteAtomically(path, std::span<const uint8_t>(data, size));
    {
        Outbox outbox(path, 100000);
        std::set<std::string> ids;
        const auto lines = outbox.NextBatch(size_t(1) << 20, ids);
        for (const auto& line : lines) Check(ids.count(EventId(line)) == 1, "an offered line has no id of the batch");
        Check(ids.size() <= lines.size(), "more ids than lines offered");
        outbox.MarkDelivered(ids);
        Check(outbox.pending() == 0, "events wait after all offered were delivered");
    }
    Check(Outbox(path, 100000).pending() == 0, "a delivered event came back in the file");
    return 0;
}
