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

With a log of the sounds started beside a recording (QUARROW_SOUND_LOG=run.starts; the game
appends "SECONDS BUS NAME" for each sound it starts, timed in the output's own frames), it also
gives one line per kind of sound: how often it started, how many of its starts stand out as an
onset of the mix (a 10 ms window 6 dB over the 50 ms before, within 20 ms of the start), the
mix's level over the 50 ms from each start (mean in dB of the energy, and the loudest start),
its peak sample, and its rise over the 50 ms before. Music is the mix where no effect started
in the 0.6 s before: its mean level and peak.

    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=run.raw QUARROW_SOUND_LOG=run.starts timeout 30 \
        xvfb-run -a build/ci/quarrow --autoplay
    scripts/sound_table.py run.raw --starts run.starts
"""
import argparse
import array
import math
import statistics
import sys

RATE = 48000


def db(x):
    return 20.0 * math.log10(x) if x > 1e-9 else float("-inf")


def read_samples(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def read_starts(path):
    """(seconds, kind) of each sound started, from the last run in the log (the game appends)."""
    starts = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            parts = line.split(maxsplit=2)
            if len(parts) < 3 or parts[1] not in ("effects", "music"):
                sys.exit(f"{path}:{number}: not a sound start: {line.strip()!r}")
            try:
                t = float(parts[0])
            except ValueError:
                sys.exit(f"{path}:{number}: not a time: {parts[0]!r}")
            if starts and t < starts[-1][0]:
                starts = []  # a later run appended to the same log
            starts.append((t, "music" if parts[1] == "music" else parts[2].strip()))
    return starts


def by_kind(path, starts_path, skip):
    samples = read_samples(path)
    frames = len(samples) // 2
    block = RATE // 1000  # 1 ms
    energy, peak = [], []
    for b in range(0, frames - block + 1, block):
        e, p = 0.0, 0.0
        for i in range(2 * b, 2 * (b + block)):
            x = samples[i]
            e += x * x
            if abs(x) > p:
                p = abs(x)
        energy.append(e / (2 * block))
        peak.append(p)
    n = len(energy)
    sums = [0.0]
    for e in energy:
        sums.append(sums[-1] + e)

    def mean(a, b):
        a, b = max(0, a), min(n, b)
        return (sums[b] - sums[a]) / (b - a) if b > a else 0.0

    # Onsets of the whole mix, by 10 ms windows as in the whole-mix line, in 1 ms steps.
    def onset_at(ms):
        return mean(ms, ms + 10) > 1e-8 and mean(ms, ms + 10) >= 3.98 * mean(ms - 50, ms)

    logged = read_starts(starts_path)
    starts = [(t, k) for t, k in logged if t >= skip and int(t * 1000) + 50 <= n]
    effects = sorted(int(t * 1000) for t, k in logged if k != "music")
    kinds = {}
    for t, kind in starts:
        if kind == "music":
            continue
        ms = int(t * 1000)
        level = mean(ms, ms + 50)
        kinds.setdefault(kind, []).append({
            "level": level,
            "peak": max(peak[ms:ms + 50]),
            "rise": db(math.sqrt(level)) - db(math.sqrt(mean(ms - 50, ms))) if mean(ms - 50, ms) > 0 else float("inf"),
            "heard": any(onset_at(m) for m in range(ms - 5, ms + 20)),
        })
    seconds = max(1e-9, n / 1000.0 - skip)
    rows = []
    for kind, hits in sorted(kinds.items(), key=lambda kv: -len(kv[1])):
        rises = sorted(h["rise"] for h in hits)
        rows.append((kind, len(hits), len(hits) / seconds, sum(h["heard"] for h in hits) / len(hits),
                     db(math.sqrt(statistics.fmean(h["level"] for h in hits))),
                     db(math.sqrt(max(h["level"] for h in hits))), db(max(h["peak"] for h in hits)),
                     rises[len(rises) // 2]))
    # Music: 10 ms windows with no effect started in the 0.6 s before them.
    quiet, quiet_peak, j = [], 0.0, 0
    for w in range(int(skip * 1000), n - 9, 10):
        while j < len(effects) and effects[j] <= w + 10:
            j += 1
        if j == 0 or w - effects[j - 1] > 600:
            quiet.append(mean(w, w + 10))
            quiet_peak = max(quiet_peak, max(peak[w:w + 10]))
    if quiet:
        rows.append(("music (no effect for 0.6 s)", sum(1 for t, k in logged if k == "music"), len(quiet) / 100.0,
                     None, db(math.sqrt(statistics.fmean(quiet))), db(math.sqrt(max(quiet))), db(quiet_peak), None))
    return rows


def measure(path, skip):
    samples = read_samples(path)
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
    parser.add_argument("--starts", action="append", default=[],
                        help="the game's log of sounds started during a recording (once per file, in order)")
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
    if args.starts:
        if len(args.starts) != len(args.files):
            sys.exit("give one --starts log for each recording")
        print()
        print("| recording | sound | starts | a second | heard as an onset | level dB (50 ms, mean) | loudest start dB |"
              " peak dB | rise dB (median) |")
        print("|---|---|---|---|---|---|---|---|---|")
        for path, starts in zip(args.files, args.starts):
            for kind, count, rate, heard, level, loudest, peak, rise in by_kind(path, starts, args.skip):
                if heard is None:  # music: the seconds it was heard alone
                    print(f"| {path} | {kind} | {count} | {rate:.1f} s alone | | {level:.1f} | {loudest:.1f} | {peak:.1f} | |")
                else:
                    print(f"| {path} | {kind} | {count} | {rate:.1f} | {100 * heard:.0f} % | {level:.1f} | {loudest:.1f} |"
                          f" {peak:.1f} | {rise:.1f} |")


if __name__ == "__main__":
    main()
