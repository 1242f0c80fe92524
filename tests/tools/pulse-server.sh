#!/usr/bin/env bash
# A private PulseAudio server in a folder of its own, for tests.
#   pulse-server.sh start DIR   starts it, prints PULSE_SERVER=unix:DIR/native
#   pulse-server.sh stop DIR    stops it
# Sinks: "vantrel_out" (the default; its monitor is the mix of what is
# playing) and "vantrel_mic_feed", which feeds the virtual source
# "vantrel_mic" (the default source, a microphone). The source "vantrel_tone"
# is a steady 997 Hz sine. Everything runs at 48000 Hz, 16 bit.
set -u
cmd=${1:-}
dir=${2:-}
if [[ -z "$cmd" || -z "$dir" ]]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

# shellcheck source=stop-pid.sh
source "$(dirname "$0")/stop-pid.sh"
# shellcheck source=wait.sh
source "$(dirname "$0")/wait.sh"
stop() { stop_pid "$dir/pid"; }
answers() { PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; }

start() {
  mkdir -p "$dir/runtime" "$dir/state" "$dir/config"
  chmod 700 "$dir/runtime"
  dir=$(cd "$dir" && pwd)
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=vantrel_out rate=48000 format=s16le channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=vantrel_mic_feed rate=48000 format=s16le channels=2 sink_properties=device.description=Microphone_Feed
load-module module-virtual-source source_name=vantrel_mic master=vantrel_mic_feed.monitor source_properties="device.description=Microphone device.form_factor=microphone"
load-module module-sine-source source_name=vantrel_tone rate=48000 frequency=997 source_properties=device.description=Test_Tone
set-default-sink vantrel_out
set-default-source vantrel_mic
PA
  (
    unset DISPLAY
    export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" XDG_CONFIG_HOME="$dir/config"
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    exec pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --realtime=no --high-priority=no --disable-shm=yes --log-target=file:"$dir/server.log"
  ) </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pid"
  if wait_alive "$(cat "$dir/pid")" 10 answers; then
    echo "PULSE_SERVER=unix:$dir/native"
    return 0
  fi
  echo "pulse-server.sh: the server did not answer (see $dir/server.log)" >&2
  stop
  return 1
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
