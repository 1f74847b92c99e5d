/*
 * Compiles a C# source with Mono and runs the result on request. The constructor keeps a failure
 * as text instead of throwing, and RequirePeer later turns that text into a skip or a failure.
 */
#include "support/DotNetPeer.h"

#include "support/Shell.h"

#include <gtest/gtest.h>

#include <fstream>

namespace test_support {

DotNetPeer::DotNetPeer(const char* source) {
    if (!OnPath("mcs") || !OnPath("mono")) {
        monoMissing_ = true;
        problem_ = "Mono (mcs and mono) is not installed; scripts/setup.sh installs mono-mcs and mono-runtime";
        return;
    }
    // The temporary stream is closed at the end of this statement, so the source is on disk before
    // mcs reads it.
    std::ofstream(folder_ / "Peer.cs") << source;
    int status = 0;
    const std::string out =
        RunShell("mcs -nologo -out:" + Quote(folder_ / "Quarrow.exe") + " " + Quote(folder_ / "Peer.cs"), &status);
    if (status != 0) problem_ = "the peer did not compile:\n" + out;
}

std::string DotNetPeer::Run(const std::string& arguments, int* status) const {
    return RunShell("mono " + Quote(folder_ / "Quarrow.exe") + " " + arguments, status);
}

void RequirePeer(const DotNetPeer& peer) {
    if (peer.problem().empty()) return;
    // Leaves only this function; called from SetUp, the skip still keeps the test body from
    // running.
    if (peer.monoMissing() && !InCi()) GTEST_SKIP() << peer.problem();
    FAIL() << peer.problem() << (peer.monoMissing() ? " (CI=true: set-up installs it, so its absence is a fault)" : "");
}

}
