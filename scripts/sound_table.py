#!/usr/bin/env python3
"""Measures a recording of the game's sound: levels, onsets and stereo width.

Record a run through SDL's disk audio driver (the game asks for 48 kHz stereo 32-bit floats):

    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=run.raw timeout 30 xvfb-run -a build/ci/quarrow --autoplay
    scripts/sound_table.py run.raw [more.raw ...]

One line per file: the level of the mix (RMS in dB full scale, mean and spread over 1 s windows),
the bed under the events (median of 10 ms windows), the loudest events (99.5th percentile of
10 ms windows, and the peak), onsets a second (a 10 ms window 6 dB or more above the 50 ms
before it, at least 30 ms after the last onset) and the stereo width (side over mid, dB; -inf
for mono). The first `--skip` seconds (the opening fade) are left out.
"""
import argparse
import array
import math
import statistics
import sys

RATE = 48000


def db(x):
    return 20.0 * math.log10(x) if x > 1e-9 else float("-inf")


def measure(path, skip):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    frames = len(samples) // 2
    start = min(frames, int(skip * RATE))
    left = samples[2 * start::2]
    right = samples[2 * start + 1::2]
    n = min(len(left), len(right))
    win = RATE // 100  # 10 ms
    energies, mids, sides = [], 0.0, 0.0
    peak = 0.0
    for w in range(0, n - win + 1, win):
        e = 0.0
        for i in range(w, w + win):
            l, r = left[i], right[i]
            m, s = 0.5 * (l + r), 0.5 * (l - r)
            mids += m * m
            sides += s * s
            e += 0.5 * (l * l + r * r)
            a = abs(l) if abs(l) > abs(r) else abs(r)
            if a > peak:
                peak = a
        energies.append(e / win)
    if not energies:
        return None
    seconds = len(energies) / 100.0
    per_second = [math.sqrt(sum(energies[i:i + 100]) / 100.0) for i in range(0, len(energies) - 99, 100)]
    levels = [db(math.sqrt(e)) for e in energies]
    onsets, last = 0, -10
    for i in range(5, len(energies)):
        before = sum(energies[i - 5:i]) / 5.0
        if energies[i] > 1e-8 and energies[i] >= before * 3.98 and i - last >= 3:
            onsets += 1
            last = i
    loud = sorted(levels)[int(0.995 * (len(levels) - 1))]
    second_db = [db(x) for x in per_second] or [db(math.sqrt(sum(energies) / len(energies)))]
    return {
        "file": path,
        "seconds": seconds,
        "level": statistics.fmean(second_db),
        "spread": statistics.pstdev(second_db) if len(second_db) > 1 else 0.0,
        "bed": statistics.median(levels),
        "loud": loud,
        "peak": db(peak),
        "onsets": onsets / seconds,
        "width": db(math.sqrt(sides / max(mids, 1e-12))) if sides > 0 else float("-inf"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+")
    parser.add_argument("--skip", type=float, default=3.0, help="seconds left out at the start (default 3)")
    args = parser.parse_args()
    print("| recording | seconds | level dB (1 s, mean ± sd) | bed dB | loudest dB (99.5 %) | peak dB | onsets/s | stereo width dB |")
    print("|---|---|---|---|---|---|---|---|")
    for path in args.files:
        m = measure(path, args.skip)
        if m is None:
            print(f"{path}: too short", file=sys.stderr)
            continue
        print(f"| {m['file']} | {m['seconds']:.1f} | {m['level']:.1f} ± {m['spread']:.1f} | {m['bed']:.1f} | "
              f"{m['loud']:.1f} | {m['peak']:.1f} | {m['onsets']:.1f} | {m['width']:.1f} |")


if __name__ == "__main__":
    main()
