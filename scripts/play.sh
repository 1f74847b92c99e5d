#!/usr/bin/env bash
# Builds Quarrow and plays it. Any arguments go to the game (see README for the modes).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
exec ./build/dev/quarrow "$@"
