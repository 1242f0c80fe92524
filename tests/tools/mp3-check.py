#!/usr/bin/env python3
"""mp3-check.py FILE RATE CHANNELS HZ SECONDS [SLACK [JOINS [HOLE]]]

Checks a recording as a player sees it: ffprobe's sample rate and channel
count, mp3val with no error and no warning but a missing tag, a length of
SECONDS within SLACK (default 2.5: a null sink's monitor delivers in bursts),
and a decoded signal that is the HZ tone all through, with no silent hole.
A piece counts as the tone when the tone holds most of its energy. JOINS
(default 0) is how many places may join two stretches of the tone out of
phase, as a pause and resume does: the pieces around such a join are not
pure tone. HOLE (default none) allows one silent hole of at least HOLE
seconds, as sound the server dropped leaves; its edges count as joins."""
import array
import json
import math
import subprocess
import sys

WINDOW = 0.1  # seconds per analysed piece
DECODE_RATE = 8000


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=sample_rate,channels:format=duration", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    info = json.loads(out)
    stream = info["streams"][0]
    return int(stream["sample_rate"]), int(stream["channels"]), float(info["format"]["duration"])


def mp3val_faults(path):
    out = subprocess.run(["mp3val", path], capture_output=True, text=True).stdout
    return [line for line in out.splitlines()
            if line.startswith(("WARNING", "ERROR")) and "No supported tags" not in line]


def decode(path):
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar",
         str(DECODE_RATE), "-"], check=True, capture_output=True).stdout
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    return samples


def tone_share(piece, hz):
    """Share of the piece's energy at hz (Goertzel), and its RMS."""
    coeff = 2 * math.cos(2 * math.pi * hz / DECODE_RATE)
    s1 = s2 = 0.0
    energy = 0.0
    for x in piece:
        s1, s2 = x + coeff * s1 - s2, s1
        energy += x * x
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    if energy == 0:
        return 0.0, 0.0
    return 2 * power / (len(piece) * energy), math.sqrt(energy / len(piece))


def main():
    path, rate, channels, hz, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
        float(sys.argv[4]), float(sys.argv[5])
    slack = float(sys.argv[6]) if len(sys.argv) > 6 else 2.5
    joins = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    hole = float(sys.argv[8]) if len(sys.argv) > 8 else None
    faults = []
    got_rate, got_channels, duration = probe(path)
    print(f"{path}: {got_rate} Hz, {got_channels} channels, {duration:.2f} s "
          f"(recorded about {seconds:.2f} s)")
    if (got_rate, got_channels) != (rate, channels):
        faults.append(f"{got_rate} Hz / {got_channels} channels, expected {rate} / {channels}")
    if abs(duration - seconds) > slack:
        faults.append(f"length {duration:.2f} s, expected {seconds:.2f} +- {slack} s")
    faults += mp3val_faults(path)

    samples = decode(path)
    n = int(WINDOW * DECODE_RATE)
    pieces = [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]
    # The edges may hold the start of capture and the encoder's padding.
    inner = pieces[5:-5]
    if not inner:
        faults.append("too short to analyse")
    else:
        results = [tone_share(p, hz) for p in inner]
        level = sorted(r for _, r in results)[len(results) // 2]
        print(f"median level {level:.0f} of 32767")
        if level < 30:
            faults.append(f"no sound: median level {level:.0f}")
        impure = []
        quiet = [i for i, (_, rms) in enumerate(results) if rms < level / 4]
        allowed = set()
        if hole is not None:
            if quiet and quiet[-1] - quiet[0] + 1 == len(quiet) and len(quiet) * WINDOW >= hole - WINDOW:
                allowed = set(quiet)
                print(f"one hole of {len(quiet) * WINDOW:.1f} s at {(quiet[0] + 5) * WINDOW:.1f} s")
            else:
                faults.append(f"not one hole of {hole} s or more")
        for i, (share, rms) in enumerate(results):
            t = (i + 5) * WINDOW
            if i in allowed:
                continue
            if rms < level / 4:
                faults.append(f"a hole at {t:.1f} s (level {rms:.0f})")
            elif share < 0.5:
                impure.append((i, f"not the {hz:g} Hz tone at {t:.1f} s ({share:.0%} of the energy)"))
            if len(faults) > 10:
                break
        # A join spoils at most the two pieces it falls between.
        places = [i for n, (i, _) in enumerate(impure) if n == 0 or impure[n - 1][0] != i - 1]
        if len(places) > joins:
            faults += [text for _, text in impure]
    for f in faults:
        print("fault:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
