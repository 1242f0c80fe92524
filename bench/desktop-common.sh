# shellcheck shell=bash
# Sourced by the desktop benchmarks (bench/desktop-cpu.sh, bench/desktop-cost.sh).

# ticks PID...: user + system clock ticks of the processes and their children.
ticks() {
  local p total=0 t
  for p in "$@" $(for q in "$@"; do pgrep -P "$q" || true; done); do
    t=$(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null) || t=0
    total=$((total + t))
  done
  echo "$total"
}

# threads PID: each thread of the process: id, name, voluntary context
# switches, clock ticks.
threads() {
  local t name switches ticks
  for t in /proc/"$1"/task/*; do
    # A thread may end meanwhile (Qt's pool ends its idle ones).
    name=$(tr ' ' '_' 2>/dev/null <"$t/comm") || continue
    switches=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
    ticks=$(awk '{ print $14 + $15 }' "$t/stat" 2>/dev/null) || continue
    echo "${t##*/} $name $switches $ticks"
  done
}

# swinging_wav FILE: stereo sound for the recorded input: two tones mixed
# differently on each side, with a little noise, as the encoding bench's
# sound. Its level steps through the meter's bands every 150 ms, as speech
# would move it. (The same tone on both sides would cost lame's joint stereo
# next to nothing for the second channel, while our presets encode both: the
# anchor would do less work than the recording.)
swinging_wav() {
  python3 - "$1" <<'PY'
import math, random, struct, sys, wave
rate, peaks = 48000, [0.05, 0.3, 0.15, 0.6, 0.4, 0.85, 0.2, 0.7]
random.seed(12345)
frames = bytearray()
for i in range(rate * 6):
    level = peaks[(i * 1000 // rate // 150) % len(peaks)] * 32767 / 1.2
    t = i / rate
    a = math.sin(2 * math.pi * 220 * t)
    b = math.sin(2 * math.pi * 1375 * t)
    left = level * (0.6 * a + 0.4 * b + random.uniform(-0.02, 0.02))
    right = level * (0.6 * b + 0.4 * a + random.uniform(-0.02, 0.02))
    frames += struct.pack('<hh', int(left), int(right))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(frames)
PY
}
