#!/bin/sh
# The bullet storm, ours against the general-purpose engine's release runtime, side by side:
# rounds interleaved (ours, then theirs), every run pinned to one core, medians and the ratio.
# A benchmark for people, not a test: nothing in CI runs it.
#
#   bench/storm/compare.sh [ROUNDS] [CORE]        (default 5 rounds on core 2)
#
# One run of ours lasts a few dozen milliseconds, one of the peer's a second and a half, so a
# burst of the host's load can fall wholly on one of ours. Each of our rounds therefore plays
# the scenario OURS_RUNS times back to back (default 25, about as long as one of the peer's
# runs) and takes the frames over the wall time of them all; OURS_RUNS=1 times single runs.
#
# Needs: our build (cmake --build --preset ci, or BENCH_STORM=path/to/bench_storm), and the
# peer's project with its run.sh (GODOT_STORM_DIR, default ../shared/bench/godot-storm beside
# the checkout) with apt-get install godot3-runner time xvfb.
set -eu
rounds="${1:-5}"
core="${2:-2}"
runs="${OURS_RUNS:-25}"
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
ours="${BENCH_STORM:-}"
if [ -z "$ours" ]; then
  for b in "$repo/build/ci/bench/bench_storm" "$repo/build/dev/bench/bench_storm"; do
    [ -x "$b" ] && { ours="$b"; break; }
  done
fi
[ -n "$ours" ] && [ -x "$ours" ] || { echo "$0: bench_storm not built (cmake --build --preset ci)" >&2; exit 1; }
peer="${GODOT_STORM_DIR:-$repo/../shared/bench/godot-storm}"
[ -f "$peer/run.sh" ] || { echo "$0: no run.sh in $peer (set GODOT_STORM_DIR)" >&2; exit 1; }
command -v taskset >/dev/null 2>&1 || { echo "$0: taskset not found (util-linux)" >&2; exit 1; }

field() { # field NAME LINE
  echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for variant in storm crowd; do
  i=1
  while [ "$i" -le "$rounds" ]; do
    frames=0
    wall=0
    j=1
    while [ "$j" -le "$runs" ]; do
      line="$(taskset -c "$core" "$ours" "$variant")"
      frames=$((frames + $(field frames "$line")))
      wall="$(echo "$wall $(field frames "$line") $(field fps "$line")" | awk '{ printf "%.6f", $1 + $2 / $3 }')"  # wall_s has ms steps
      j=$((j + 1))
    done
    echo "ours  $line (round of $runs runs: $frames frames in $wall s)" >&2
    echo "$frames $wall" | awk '{ print $1 / $2 }' >>"$tmp/ours-$variant-fps"
    field peak_rss_kb "$line" >>"$tmp/ours-$variant-rss"
    field allocs_per_frame "$line" >>"$tmp/ours-$variant-allocs"
    case "$line" in *" bullets=18000 "*" peak_live_bullets=305 "*) ;; *) echo "$0: our counts are off" >&2; exit 1 ;; esac
    line="$(taskset -c "$core" sh "$peer/run.sh" "$variant" runner)"
    echo "peer  $line" >&2
    field fps "$line" >>"$tmp/peer-$variant-fps"
    i=$((i + 1))
  done
done

printf '%-7s %12s %12s %8s %16s %12s\n' variant ours_fps peer_fps ratio allocs_per_frame ours_rss_kb
for variant in storm crowd; do
  o="$(median <"$tmp/ours-$variant-fps")"
  p="$(median <"$tmp/peer-$variant-fps")"
  a="$(median <"$tmp/ours-$variant-allocs")"
  r="$(median <"$tmp/ours-$variant-rss")"
  printf '%-7s %12.0f %12.0f %7.1fx %16s %12s\n' "$variant" "$o" "$p" "$(echo "$o $p" | awk '{ print $1 / $2 }')" "$a" "$r"
done
echo "(medians of $rounds interleaved rounds, each run pinned to core $core, ours $runs runs a round; peer: godot3-runner, bullets see targets only)"
