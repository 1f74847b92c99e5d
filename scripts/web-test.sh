#!/usr/bin/env bash
# Plays the web page in Debian's Chromium (headless; phones, a tablet and a desktop) and checks
# it (tests/web/play.mjs says what): the size and first frame of a first visit on a slow
# network, taps and clicks where the buttons are drawn, sound, level 1 played by a finger,
# progress kept, a second tab, no WebGL 2, an offline start. Screenshots: build/web-test/screenshots.
# Builds the page first unless --no-build is given (scripts/web.sh). Playwright (playwright-core
# from npm, pinned in tests/web/package-lock.json) and its npm cache live in build/web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
for arg in "$@"; do
  case $arg in
    --no-build) build=0 ;;
    *) echo "usage: scripts/web-test.sh [--no-build]" >&2; exit 2 ;;
  esac
done
[ $build -eq 1 ] && bash scripts/web.sh

work=build/web-test
mkdir -p "$work"
if ! cmp -s tests/web/package-lock.json "$work/package-lock.json" || [ ! -d "$work/node_modules/playwright-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --cache "$PWD/../web-deps/npm-cache" >/dev/null)
fi
cp tests/web/play.mjs "$work/play.mjs"
cp scripts/web-serve.mjs "$work/web-serve.mjs"
exec node "$work/play.mjs" build/web "$work/screenshots"
