// Feeds any text to the three content loaders: each must answer with a library or a
// ContentFileError, never crash, hang or grow without bound. A library that loads must also
// survive being written and read again, to the same text.
#include "content/LibraryFiles.h"
#include "content/PlayableContent.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class Parse, class Format>
void RoundTrip(std::string_view text, Parse parse, Format format) {
    using Quarrow::Content::ContentFileError;
    std::string written;
    try {
        auto library = parse(text, "fuzz.json");
        try {
            Quarrow::Content::CheckPlayable(library, "fuzz.json");
        } catch (const ContentFileError&) {
        }
        written = format(library, "fuzz.json");
    } catch (const ContentFileError&) {
        return;
    }
    try {
        if (format(parse(written, "again.json"), "again.json") != written) {
            std::fprintf(stderr, "a library written and read again reads differently:\n%s\n", written.c_str());
            std::abort();
        }
    } catch (const ContentFileError& e) {
        std::fprintf(stderr, "a library we wrote does not read back: %s\n%s\n", e.what(), written.c_str());
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quarrow::Content;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RoundTrip(text, [](std::string_view t, const std::string& f) { return ParseLevelLibrary(t, f); },
              [](const auto& l, const std::string& f) { return FormatLevelLibrary(l, f); });
    RoundTrip(text, [](std::string_view t, const std::string& f) { return ParseGunLibrary(t, f); },
              [](const auto& l, const std::string& f) { return FormatGunLibrary(l, f); });
    RoundTrip(text, [](std::string_view t, const std::string& f) { return ParseColorLibrary(t, f); },
              [](const auto& l, const std::string& f) { return FormatColorLibrary(l, f); });
    return 0;
}
