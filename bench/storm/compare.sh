#!/bin/sh
# The bullet storm, ours side by side with the general-purpose engine's release runtime (the
# peer) and with the floor (a program that does only the work the scenario's rules require):
# rounds interleaved (ours, the peer, the floor), every run pinned to one core, medians and the
# ratios. Four rows: storm and crowd, each with bullets that see targets only and with bullets
# that also see bullets (the peer's copy for that row is made here from its project, as its
# README describes: mask and monitorable on every bullet, bullet pairs reported and ignored).
# A benchmark for people, not a test: nothing in CI runs it.
#
#   bench/storm/compare.sh [ROUNDS] [CORE]        (default 5 rounds on core 2)
#
# One run of ours lasts a few dozen milliseconds, one of the peer's a second or more, so a
# burst of the host's load can fall wholly on one of ours. Each of our rounds therefore plays
# the scenario OURS_RUNS times back to back (default 25) and takes the frames over the wall time
# of them all; the floor likewise plays its scenario OURS_RUNS times a round (its --reps).
#
# Every run's counts are checked before its time is kept: frames, physics ticks, fixed frame
# time, bullets and peak live bullets as the rules give them, for ours and the peer; our hits and
# (bullets that see bullets) our bullet pairs' enter events equal to the floor's, which are an
# exact same-tick test. A run with other counts stops the comparison.
#
# Needs: our build (cmake --build --preset ci, or BENCH_STORM=path/to/bench_storm); the peer's
# project with its run.sh (GODOT_STORM_DIR, default ../shared/bench/godot-storm beside the
# checkout) with apt-get install godot3-runner time xvfb; the floor's source (STORM_FLOOR_DIR,
# default ../shared/bench/storm-floor) and g++. NO_PEER=1 leaves the peer out.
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
withPeer=1
[ "${NO_PEER:-0}" = 1 ] && withPeer=0
peer="${GODOT_STORM_DIR:-$repo/../shared/bench/godot-storm}"
[ "$withPeer" = 0 ] || [ -f "$peer/run.sh" ] || { echo "$0: no run.sh in $peer (set GODOT_STORM_DIR, or NO_PEER=1)" >&2; exit 1; }
floorDir="${STORM_FLOOR_DIR:-$repo/../shared/bench/storm-floor}"
[ -f "$floorDir/floor.cpp" ] || { echo "$0: no floor.cpp in $floorDir (set STORM_FLOOR_DIR)" >&2; exit 1; }
command -v taskset >/dev/null 2>&1 || { echo "$0: taskset not found (util-linux)" >&2; exit 1; }

field() { # field NAME LINE
  echo "$2" | tr ' ' '\n' | sed -n "s/^$1=//p"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fail() { echo "$0: $*" >&2; exit 1; }
# expect WHO LINE NAME=VALUE...: every field as the rules give it.
expect() {
  who="$1"; line="$2"; shift 2
  for pair in "$@"; do
    name="${pair%%=*}"; want="${pair#*=}"
    got="$(field "$name" "$line")"
    [ "$got" = "$want" ] || fail "$who: $name=$got, the rules give $want ($line)"
  done
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

g++ -std=c++20 -O2 -o "$tmp/floor" "$floorDir/floor.cpp" || fail "the floor does not build"

# The peer's copy for bullets that see bullets: its bullets look for bullets too and can be seen,
# and a bullet ignores the report of another bullet.
if [ "$withPeer" = 1 ]; then
  cp -r "$peer" "$tmp/peer-bsb"
  sed -i 's/^\(\troot\.collision_mask = LAYER_BLOCK | LAYER_ENEMY\)$/\1 | LAYER_BULLET/; s/^\troot\.monitorable = false$/\troot.monitorable = true/' \
    "$tmp/peer-bsb/main.gd"
  sed -i 's/^func _on_area_entered(other):$/&\n\tif not other.has_method("hit"):\n\t\treturn/' "$tmp/peer-bsb/bullet.gd"
  grep -q 'LAYER_ENEMY | LAYER_BULLET' "$tmp/peer-bsb/main.gd" && grep -q 'monitorable = true' "$tmp/peer-bsb/main.gd" &&
    grep -q 'has_method("hit")' "$tmp/peer-bsb/bullet.gd" || fail "the peer's project is not the one this script knows: no copy for bullets that see bullets"
fi

rules="frames=3600 physics_ticks=3000 bullets=18000 peak_live_bullets=305 dt_fixed=yes"
for row in storm crowd storm-bsb crowd-bsb; do
  variant="${row%-bsb}"
  oursFlag=""; floorFlag=""; peerDir="$peer"
  if [ "$row" != "$variant" ]; then oursFlag="--bullets-see-bullets"; floorFlag="--bsb"; peerDir="$tmp/peer-bsb"; fi
  i=1
  while [ "$i" -le "$rounds" ]; do
    frames=0
    wall=0
    j=1
    while [ "$j" -le "$runs" ]; do
      line="$(taskset -c "$core" "$ours" "$variant" $oursFlag)"
      expect ours "$line" $rules
      frames=$((frames + $(field frames "$line")))
      wall="$(echo "$wall $(field frames "$line") $(field fps "$line")" | awk '{ printf "%.6f", $1 + $2 / $3 }')"  # wall_s has ms steps
      j=$((j + 1))
    done
    echo "ours  $line (round of $runs runs: $frames frames in $wall s)" >&2
    echo "$frames $wall" | awk '{ print $1 / $2 }' >>"$tmp/ours-$row-fps"
    field peak_rss_kb "$line" >>"$tmp/ours-$row-rss"
    field allocs_per_frame "$line" >>"$tmp/ours-$row-allocs"
    oursLine="$line"

    line="$(taskset -c "$core" "$tmp/floor" "$variant" $floorFlag --reps "$runs")"
    echo "floor $line" >&2
    expect floor "$line" frames=3600 physics_ticks=3000 bullets=18000 peak_live_bullets=305
    for name in block_hits enemy_hits; do
      [ "$(field $name "$oursLine")" = "$(field $name "$line")" ] || fail "ours: $name=$(field $name "$oursLine"), the floor's exact test $(field $name "$line")"
    done
    if [ -n "$floorFlag" ] && [ "$(field bullet_pairs_entered "$oursLine")" != "$(field bullet_pairs_entered "$line")" ]; then
      fail "ours: bullet_pairs_entered=$(field bullet_pairs_entered "$oursLine"), the floor's $(field bullet_pairs_entered "$line")"
    fi
    field fps_all "$line" >>"$tmp/floor-$row-fps"

    if [ "$withPeer" = 1 ]; then
      line="$(taskset -c "$core" sh "$peerDir/run.sh" "$variant" runner)"
      echo "peer  $line" >&2
      expect peer "$line" $rules
      field fps "$line" >>"$tmp/peer-$row-fps"
    fi
    i=$((i + 1))
  done
done

printf '%-10s %10s %10s %10s %10s %11s %16s %12s\n' row ours_fps peer_fps floor_fps ours/peer ours/floor allocs_per_frame ours_rss_kb
for row in storm crowd storm-bsb crowd-bsb; do
  o="$(median <"$tmp/ours-$row-fps")"
  f="$(median <"$tmp/floor-$row-fps")"
  a="$(median <"$tmp/ours-$row-allocs")"
  r="$(median <"$tmp/ours-$row-rss")"
  if [ "$withPeer" = 1 ]; then
    p="$(median <"$tmp/peer-$row-fps" | awk '{ printf "%.0f", $1 }')"
    vsPeer="$(echo "$o $p" | awk '{ printf "%.1fx", $1 / $2 }')"
  else
    p="-"; vsPeer="-"
  fi
  printf '%-10s %10.0f %10s %10.0f %10s %11.2f %16s %12s\n' "$row" "$o" "$p" "$f" "$vsPeer" "$(echo "$o $f" | awk '{ print $1 / $2 }')" "$a" "$r"
done
echo "(medians of $rounds interleaved rounds, each run pinned to core $core; ours and the floor $runs runs a round;"
echo " peer: godot3-runner; -bsb: bullets also see bullets, the peer's copy made as its README describes)"
