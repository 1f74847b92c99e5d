#!/usr/bin/env bash
# Builds Quarrow and runs every test: once with warnings as errors, once more under
# AddressSanitizer (with leak checking; only the system's GL and D-Bus libraries are excused, see
# scripts/lsan.supp) and UndefinedBehaviorSanitizer, a short smoke run of each fuzz target (so
# that they keep building and the loaders keep standing up to odd input), then the web page in a
# real browser (built alongside the native suites, played after them). Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Set-up has installed every tool the tests use, so one that is missing fails them (the .NET
# peer's tests skip without Mono only outside CI).
export CI="${CI:-true}"

run_suite() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The rendering tests need a display; Xvfb with Mesa's software renderer provides one.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --preset "$preset" -j "$jobs" --timeout 600
}

# A few seconds per fuzz target, from the shipped and fixture files as seeds.
fuzz_smoke() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  local corpus
  corpus=$(mktemp -d)
  mkdir -p "$corpus/serial" "$corpus/content" "$corpus/collector_batch" "$corpus/legacy_save" "$corpus/recording" "$corpus/outbox"
  cp tests/fixtures/persistence/mono/* "$corpus/serial/"
  # Small content seeds: the shipped level library (170 KB) holds the target to ~100 runs/s.
  cp data/guns.json data/colors.json tests/fixtures/content/*.json "$corpus/content/"
  cp tests/fixtures/collector/*.json "$corpus/collector_batch/"
  cp tests/fixtures/fuzz/legacy_save/* "$corpus/legacy_save/"
  cp tests/fixtures/fuzz/recording/* "$corpus/recording/"
  cp tests/fixtures/fuzz/outbox/* "$corpus/outbox/"
  for target in serial content collector_batch legacy_save recording outbox; do
    build/fuzz/fuzz/fuzz_$target -max_total_time=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus/$target"
  done
  rm -rf "$corpus"
}

# The web page (scripts/web.sh) is built beside the native suites: much of its time goes to
# emscripten's single-threaded steps, which leave cores for the native builds. It is played in
# Chromium (scripts/web-test.sh) once they are done, on a quiet machine, since the page's first
# frame is timed.
mkdir -p build
web_log=build/web-build.log
setsid bash scripts/web.sh >"$web_log" 2>&1 &
web_pid=$!
trap 'kill -- -"$web_pid" 2>/dev/null || true' EXIT

# The collector's tests against ClickHouse start private servers of their own; the package is
# installed here (it is big, and only these tests and the load benchmark use it).
bash scripts/clickhouse.sh install
run_suite ci
# The balance lab on the shipped levels: a content change that stalls the difficulty curve
# fails here, as a code change that breaks a test does. The average player must find every level
# inside its band of the designers' curve, measured with the seeds and tries the levels were
# tuned with (fixed seeds: the same build measures the same figures); the perfect bot must meet
# no stall; the level generator must still make the shipped file.
build/ci/quarrow balance --curve data/curve.json --profile average --seeds 4 --trials 8 --runs 300 \
  --quiet --out build/ci/balance-curve
build/ci/quarrow balance --profile perfect --seeds 3 --out build/ci/balance
python3 data/tools/generate_levels.py --check
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 run_suite asan
fuzz_smoke

web_status=0
wait "$web_pid" || web_status=$?
trap - EXIT
if [ $web_status -ne 0 ]; then
  cat "$web_log"
  echo "test: the web page did not build (status $web_status); its log is $web_log"
  exit 1
fi
# The collector's dashboard in Chromium (which scripts/web.sh installs), over the lab's
# simulated players: a few seconds.
bash scripts/dashboard-test.sh
bash scripts/web-test.sh --no-build
