#!/usr/bin/env bash
# A private PipeWire with its PulseAudio service in a folder of its own, for
# tests: pipewire, wireplumber (on a private session bus, which it needs) and
# pipewire-pulse, each stopped by its process id.
#   pipewire-server.sh start DIR   starts it, prints PULSE_SERVER=unix:DIR/native
#   pipewire-server.sh play DIR SINK HZ   plays a sine into SINK until the stop
#   pipewire-server.sh stop DIR    stops it
# DIR/pid holds the PulseAudio service's process id (what a client talks to).
# The same devices as pulse-server.sh, made through the PulseAudio service:
# sinks "vantrel_out" (the default) and "vantrel_mic_feed", which feeds the
# microphone "vantrel_mic" (the default source), and "vantrel_tone", a steady
# 997 Hz sine. The service has no sine modules: the tone is a pipe source fed
# by a generator that the pipe keeps at the server's pace.
set -u
cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|stop|play DIR" >&2
  exit 2
fi
tools=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=stop-pid.sh
source "$tools/stop-pid.sh"
# shellcheck source=wait.sh
source "$tools/wait.sh"
stop() {
  local f
  for f in "$dir"/play-*.pid; do stop_pid "$f"; done
  stop_pid "$dir/pid"
  stop_pid "$dir/wireplumber.pid"
  stop_pid "$dir/pipewire.pid"
  stop_pid "$dir/tone.pid"
  "$tools/session-bus.sh" stop "$dir/bus"
}

# sine HZ: endless 48000 Hz 16-bit stereo at half of full scale. One second
# holds a whole number of periods, so it repeats without a seam. The pipe it
# fills holds seconds of sound: a busy machine may not run it for a while.
sine() {
  exec /usr/bin/python3 -c '
import fcntl, math, struct, sys
try:
    fcntl.fcntl(1, fcntl.F_SETPIPE_SZ, 1 << 20)
except OSError:
    pass
hz, amp = int(sys.argv[1]), 0.5 * 32767
second = b"".join(struct.pack("<hh", v, v)
                  for v in (round(amp * math.sin(2 * math.pi * hz * i / 48000)) for i in range(48000)))
out = sys.stdout.buffer
while True:
    out.write(second)
' "$1"
}

# run NAME COMMAND...: one daemon of the server in the background.
run() {
  local name=$1
  shift
  "$@" </dev/null >>"$dir/$name.log" 2>&1 &
  echo $! >"$dir/$name.pid"
}

pactl_() { PULSE_SERVER="unix:$dir/native" pactl "$@" >/dev/null; }

devices() {
  pactl_ load-module module-null-sink sink_name=vantrel_out rate=48000 format=s16le channels=2 \
    sink_properties=device.description=Speakers &&
    pactl_ load-module module-null-sink sink_name=vantrel_mic_feed rate=48000 format=s16le channels=2 \
      sink_properties=device.description=Microphone_Feed &&
    pactl_ load-module module-remap-source source_name=vantrel_mic master=vantrel_mic_feed.monitor \
      'source_properties="device.description=Microphone device.form_factor=microphone"' &&
    pactl_ load-module module-pipe-source source_name=vantrel_tone file="$dir/tone.fifo" \
      rate=48000 format=s16le channels=2 source_properties=device.description=Test_Tone &&
    pactl_ set-default-sink vantrel_out &&
    pactl_ set-default-source vantrel_mic
}

# play SINK HZ: the service has no sine player module; a client with a long
# buffer (about two seconds) fed by the generator does not run dry on a busy
# machine.
play() {
  local n=$RANDOM
  mkfifo "$dir/play-$n.fifo"
  (sine "$2" >"$dir/play-$n.fifo") </dev/null 2>>"$dir/tone.log" &
  echo $! >"$dir/play-$n-sine.pid"
  PULSE_SERVER="unix:$dir/native" pacat --latency-msec=2000 --raw --format=s16le --rate=48000 \
    --channels=2 -d "$1" "$dir/play-$n.fifo" </dev/null >>"$dir/tone.log" 2>&1 &
  echo $! >"$dir/play-$n-pacat.pid"
}

defaults_set() {
  [[ $(PULSE_SERVER="unix:$dir/native" pactl get-default-sink 2>/dev/null) == vantrel_out &&
    $(PULSE_SERVER="unix:$dir/native" pactl get-default-source 2>/dev/null) == vantrel_mic ]]
}

start() {
  mkdir -p "$dir/runtime" "$dir/state" "$dir/config" "$dir/services"
  chmod 700 "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  local bus
  bus=$("$tools/session-bus.sh" start "$dir/bus" --services "$dir/services") || { stop; return 1; }
  # Graph cycles of 43 ms rather than 21: on a busy test machine a client
  # that misses its cycle leaves a gap in every stream it feeds.
  mkdir -p "$dir/config/pipewire/pipewire.conf.d"
  echo 'context.properties = { default.clock.quantum = 2048 default.clock.min-quantum = 2048 }' \
    >"$dir/config/pipewire/pipewire.conf.d/vantrel-test.conf"
  rm -f "$dir/tone.fifo"
  mkfifo "$dir/tone.fifo"
  ln -sfn "$dir/runtime/pulse/native" "$dir/native"
  (
    unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER
    export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
    export "${bus?}"
    run pipewire pipewire
    wait_until 10 test -S "$dir/runtime/pipewire-0" || exit 1
    run wireplumber wireplumber
    run pulse pipewire-pulse
  ) && mv "$dir/pulse.pid" "$dir/pid" &&
    wait_until 10 pactl_ info &&
    (sine 997 >"$dir/tone.fifo" 2>>"$dir/tone.log" </dev/null &
      echo $! >"$dir/tone.pid") &&
    devices &&
    # The session manager makes the chosen devices the defaults.
    wait_until 10 defaults_set && {
    echo "PULSE_SERVER=unix:$dir/native"
    return 0
  }
  echo "pipewire-server.sh: the server did not start (see $dir/*.log)" >&2
  stop
  return 1
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  play) play "$3" "$4" ;;
  *) echo "usage: $0 start|stop|play DIR" >&2; exit 2 ;;
esac
