#pragma once
// The .NET peer of a stored format: a small C# program, compiled with Mono's `mcs` into a
// library called Quarrow (where the stored classes live) and run with `mono`, that reads and
// writes the same bytes as the game. Without Mono a peer test skips on a developer's machine
// and fails in CI (CI=true), where scripts/setup.sh has installed it.
//   static inline std::unique_ptr<test_support::DotNetPeer> peer;   // SetUpTestSuite: make it
//   void SetUp() override { ...; test_support::RequirePeer(*peer); }
#include "support/ScratchDir.h"

#include <string>

namespace test_support {

class DotNetPeer {
public:
    /// Compiles `source` in a scratch folder of its own (nothing when Mono is missing).
    explicit DotNetPeer(const char* source);

    /// Why the peer cannot run ("" when it can): Mono is missing, or the source did not compile.
    const std::string& problem() const { return problem_; }
    bool monoMissing() const { return monoMissing_; }
    /// Runs the peer with `arguments` (quoted by the caller); its output, stdout and stderr.
    std::string Run(const std::string& arguments, int* status) const;

private:
    ScratchDir folder_{"quarrow-peer"};
    std::string problem_;
    bool monoMissing_ = false;
};

/// In a test's SetUp: fails when the peer did not compile, or when Mono is missing in CI;
/// skips the test when Mono is missing elsewhere.
void RequirePeer(const DotNetPeer& peer);

}
