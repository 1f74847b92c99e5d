#!/usr/bin/env bash
# Hostile and broken data folders against one build of the game: one line per case with what
# happened. Run it on two builds to compare them.
#
#   scripts/battery/data-folder-cases.sh [QUARROW]
#
# The full-disk case mounts a 256 KiB tmpfs in a private mount namespace (unshare -Urm); it is
# reported as skipped where that is not allowed.
set -uo pipefail
cd "$(dirname "$0")/../.."
quarrow=$(realpath "${1:-build/ci/quarrow}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUARROW_ANALYTICS_URL=

play() {  # play DATA [extra arguments]: one headless level, at most 20 s
  local data=$1
  shift
  timeout 20 "$quarrow" --headless --autoplay --levels 1 --data-dir "$data" "$@" >"$work/out" 2>"$work/err"
}
count() { find "$1" -mindepth 1 | wc -l; }

# Two games started together on one folder, 20 times.
damaged=0 refused=0
for i in $(seq 1 20); do
  d="$work/twice-$i"
  mkdir -p "$d"
  timeout 20 "$quarrow" --headless --autoplay --levels 2 --data-dir "$d" >/dev/null 2>"$work/e1" &
  a=$!
  timeout 20 "$quarrow" --headless --autoplay --levels 2 --data-dir "$d" >/dev/null 2>"$work/e2" &
  b=$!
  wait $a; ra=$?
  wait $b; rb=$?
  [ $ra -eq 2 ] || [ $rb -eq 2 ] && refused=$((refused + 1))
  damaged=$((damaged + $(find "$d" -name '*.damaged*' | wc -l)))
done
echo "two games on one folder (20 pairs): second refused $refused, .damaged files $damaged"

# Prefs/ and analytics/ as links to an outside folder.
for part in Prefs analytics; do
  d="$work/link-$part" o="$work/outside-$part"
  mkdir -p "$d" "$o"
  ln -s "$o" "$d/$part"
  play "$d"
  echo "$part/ a link to an empty outside folder: exit $?, files made outside $(count "$o")"
done

# A pipe where the log and the legacy save belong.
d="$work/fifo-log"
mkdir -p "$d"
mkfifo "$d/log.txt"
start=$(date +%s.%N)
play "$d"
rc=$?
echo "log.txt a pipe: exit $rc ($( [ $rc -eq 124 ] && echo hung || echo ended) after $(printf '%.1f' "$(echo "$(date +%s.%N) - $start" | bc)") s)"
d="$work/fifo-save"
mkdir -p "$d"
mkfifo "$d/zindoLarkQuarrow.zlk"
timeout 20 "$quarrow" --headless --scene 3 --frames 30 --data-dir "$d" >/dev/null 2>"$work/err"
rc=$?
echo "zindoLarkQuarrow.zlk a pipe, kit scene: exit $rc ($( [ $rc -eq 124 ] && echo hung || echo ended))"

# The legacy save a link to an outside save holding cash 1234.
d="$work/save-link" o="$work/outside.zlk"
mkdir -p "$d"
timeout 20 "$quarrow" --headless --scene 3 --frames 5 --data-dir "$work/seed" >/dev/null 2>&1
cp "$work/seed/zindoLarkQuarrow.zlk" "$o"
before=$(md5sum <"$o")
ln -s "$o" "$d/zindoLarkQuarrow.zlk"
timeout 20 "$quarrow" --headless --scene 3 --frames 30 --data-dir "$d" >/dev/null 2>"$work/err"
rc=$?
after=$(md5sum <"$o")
echo "zindoLarkQuarrow.zlk a link to an outside save: exit $rc, outside save $( [ "$before" = "$after" ] && echo untouched || echo changed), still a link: $( [ -L "$d/zindoLarkQuarrow.zlk" ] && echo yes || echo no)"

# A full disk at start: the folder on a 256 KiB tmpfs filled to the last block.
if unshare -Urm true 2>/dev/null; then
  unshare -Urm bash -c '
    mkdir -p "$1/disk" && mount -t tmpfs -o size=256k none "$1/disk" || exit 99
    mkdir -p "$1/disk/data"
    dd if=/dev/zero of="$1/disk/fill" bs=4k 2>/dev/null
    timeout 20 "$2" --headless --autoplay --levels 1 --data-dir "$1/disk/data" >"$1/out" 2>"$1/err"
    echo "full disk at start: exit $? ($(grep -c "\"result\"" "$1/out") run(s) played; $(grep -o "is full\|is not writable" "$1/err" | head -1))"
  ' _ "$work" "$quarrow"
else
  echo "full disk at start: skipped (no private mount namespace here)"
fi
