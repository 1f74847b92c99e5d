#!/usr/bin/env bash
# Opens the analytics collector's dashboard in Debian's Chromium (headless) over a store that
# the balance lab's simulated players filled, and checks it (tests/dashboard/dashboard.mjs).
# Needs the ci build (build/ci/quarrow, build/ci/quarrow-collector). Playwright is the one the
# web page's test pins (tests/web/package-lock.json), installed into build/dashboard-test/.
#   scripts/dashboard-test.sh [--shipped]   --shipped: the shipped levels (slower; for the README's picture)
set -euo pipefail
cd "$(dirname "$0")/.."

library=(--library tests/fixtures/balance/three_levels.json --seeds 4 --runs 8)
for arg in "$@"; do
  case $arg in
    --shipped) library=(--seeds 6 --runs 60) ;;
    *) echo "usage: scripts/dashboard-test.sh [--shipped]" >&2; exit 2 ;;
  esac
done
command -v chromium > /dev/null || { echo "dashboard-test: chromium is missing (scripts/web.sh installs it)" >&2; exit 1; }
bin=build/ci
[ -x "$bin/quarrow-collector" ] || { echo "dashboard-test: build first (cmake --preset ci && cmake --build --preset ci)" >&2; exit 1; }

work=build/dashboard-test
mkdir -p "$work"
if ! cmp -s tests/web/package-lock.json "$work/package-lock.json" || [ ! -d "$work/node_modules/playwright-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --cache "$PWD/../web-deps/npm-cache" > /dev/null)
fi
cp tests/dashboard/dashboard.mjs "$work/dashboard.mjs"

rm -f "$work"/events.sqlite*
"$bin/quarrow-collector" --listen 127.0.0.1:0 --store "sqlite:$work/events.sqlite" > "$work/collector.log" 2>&1 &
collector=$!
trap 'kill "$collector" 2> /dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q 'listening on' "$work/collector.log" && break
  sleep 0.05
done
url=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/collector.log" | head -n 1)
[ -n "$url" ] || { cat "$work/collector.log" >&2; exit 1; }
"$bin/quarrow" balance "${library[@]}" --quiet --out "$work/lab" --upload "$url/v1/events" > "$work/lab.log" || true
node "$work/dashboard.mjs" "$url" "$work/dashboard.png"
echo "dashboard-test: screenshot in $work/dashboard.png"
