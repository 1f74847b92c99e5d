#!/usr/bin/env bash
# Kills fresh installs at random during their first start and counts the players left without
# their starting blocks (a first-run flag stored, no grid, so the next start would not seed).
#
#   scripts/battery/first-run-kills.sh [QUARROW] [RUNS] [SLOW_FSYNC_MS] [MAX_KILL_MS]
#
# QUARROW defaults to build/ci/quarrow; fsync is slowed by an LD_PRELOAD shim built here.
set -euo pipefail
cd "$(dirname "$0")/../.."
quarrow=${1:-build/ci/quarrow}
runs=${2:-60}
slow=${3:-0}
max_kill_ms=${4:-1500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/slow_fsync.so" scripts/battery/slow_fsync.c -ldl

lost=0 seeded=0 fresh=0
for i in $(seq 1 "$runs"); do
  data="$work/data-$i"
  mkdir -p "$data"
  kill_ms=$(( RANDOM % max_kill_ms ))
  SLOW_FSYNC_MS=$slow LD_PRELOAD="$work/slow_fsync.so" QUARROW_ANALYTICS_URL= \
    "$quarrow" --headless --autoplay --levels 1 --data-dir "$data" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((kill_ms / 1000)) $((kill_ms % 1000)))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # What the next start makes of the folder (the progress look changes nothing).
  state=$("$quarrow" progress --data-dir "$data" 2>/dev/null || true)
  if python3 - "$state" <<'PY'
import json, sys
p = json.loads(sys.argv[1])
grid = (p.get("MetaMuzzleCell") or {}).get("dataList") or []
sys.exit(0 if (not p["FirstTime"] and not grid) else 1)
PY
  then lost=$((lost + 1))
  elif python3 -c 'import json,sys; p=json.loads(sys.argv[1]); sys.exit(0 if p["FirstTime"] else 1)' "$state"
  then fresh=$((fresh + 1))
  else seeded=$((seeded + 1))
  fi
done
echo "runs=$runs slow_fsync_ms=$slow lost_starter_blocks=$lost seeded=$seeded not_yet_seeded=$fresh"
