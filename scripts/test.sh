#!/usr/bin/env bash
# Builds Quarrow and runs every test: once with warnings as errors, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The rendering tests need a display; Xvfb with Mesa's software renderer provides one.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --preset "$preset" -j "$jobs" --timeout 600
}

run_suite ci
# The balance lab on the shipped levels: a content change that stalls the difficulty curve
# fails here, as a code change that breaks a test does.
build/ci/quarrow balance --seeds 3 --out build/ci/balance
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite asan
