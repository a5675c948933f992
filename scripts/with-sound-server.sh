#!/usr/bin/env bash
# Runs a command beside a private sound server (PipeWire with its PulseAudio service and
# WirePlumber), never the machine's own: an output and a microphone that play only what the
# command's tests put into them.
# Usage: with-sound-server.sh [--] command [args...]
# The command gets:
#   PULSE_SERVER                 the private server's socket
#   VORLIX_TEST_DESKTOP_SINK     the default output (48 kHz stereo); its monitor is the desktop's sound
#   VORLIX_TEST_MIC_SINK         an output whose sound the microphone hears
#   VORLIX_TEST_MIC              the microphone, the default input
#   VORLIX_SOUND_SERVER_PIDS     the sound server's processes, so that a test can stop or kill it
# and keeps its own XDG_RUNTIME_DIR and session bus (an X or Wayland wrapper's) when it has them.
set -euo pipefail
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: with-sound-server.sh [--] command [args...]" >&2; exit 2; }

desktop_sink=vorlix_desktop
mic_sink=vorlix_mic_in
mic=vorlix_mic
# Long enough for a loaded two-core machine; only a broken server takes this long.
patience_tenths=600

# What the command keeps of its own; the servers must not see the caller's servers.
command_runtime_dir=${XDG_RUNTIME_DIR:-}
command_bus_set=${DBUS_SESSION_BUS_ADDRESS+set}
command_bus=${DBUS_SESSION_BUS_ADDRESS:-}
unset PULSE_SERVER PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS

folder=
log=
pids=()
cleanup() {
  set +e  # clean up all there is, whatever fails on the way
  local i pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    # A test may have stopped or killed it already.
    kill -CONT "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_waiting "${pids[i]}"; done
  if [ -n "$folder" ]; then rm -rf "$folder"; fi
}
# Waits a little for the end of `pid`, then kills it.
stop_waiting() {
  local pid=$1
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

fail() {
  echo "with-sound-server: $*" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "with-sound-server: the servers' log:" >&2
    tail -n 40 "$log" >&2
  fi
  exit 1
}

# Polls `condition...` every tenth of a second; fails when `pid` ends or patience runs out.
wait_for() {  # what, pid, condition...
  local what=$1 pid=$2
  shift 2
  for _ in $(seq $patience_tenths); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "$what: its process ended"
    sleep 0.1
  done
  fail "$what: not ready after $((patience_tenths / 10)) s"
}

folder=$(mktemp -d /tmp/vorlix-sound.XXXXXX)
chmod 700 "$folder"
log=$folder/servers.log
: >"$log"
export XDG_RUNTIME_DIR=$folder

# A session bus that activates nothing: WirePlumber will not start without one.
bus=$folder/bus
cat >"$folder/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$folder/bus.conf" --nofork --nopidfile --nosyslog >>"$log" 2>&1 &
pids+=($!)
wait_for "the session bus" "$!" test -S "$bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"

pipewire >>"$log" 2>&1 &
pids+=($!)
pipewire_pid=$!
wait_for "pipewire" "$pipewire_pid" test -S "$folder/pipewire-0"
wireplumber >>"$log" 2>&1 &
pids+=($!)
wireplumber_pid=$!
pipewire-pulse >>"$log" 2>&1 &
pids+=($!)
pulse_pid=$!
export PULSE_SERVER="unix:$folder/pulse/native"
wait_for "pipewire-pulse" "$pulse_pid" pactl info

load_module() {
  pactl load-module "$@" >/dev/null || fail "pactl load-module $*: refused"
}
default_is() {  # sink|source, name
  [ "$(pactl "get-default-$1")" = "$2" ]
}
set_default() {  # sink|source, name
  pactl "set-default-$1" "$2" && default_is "$1" "$2"
}
load_module module-null-sink sink_name=$desktop_sink rate=48000 channels=2
load_module module-null-sink sink_name=$mic_sink rate=48000 channels=2
load_module module-remap-source master=$mic_sink.monitor source_name=$mic
# WirePlumber takes a moment to see the new devices before it lets them be the defaults.
wait_for "the default output $desktop_sink" "$wireplumber_pid" set_default sink $desktop_sink
wait_for "the default input $mic" "$wireplumber_pid" set_default source $mic

export VORLIX_TEST_DESKTOP_SINK=$desktop_sink VORLIX_TEST_MIC_SINK=$mic_sink VORLIX_TEST_MIC=$mic
export VORLIX_SOUND_SERVER_PIDS="$pipewire_pid $wireplumber_pid $pulse_pid"
# The command keeps its own folder and bus, if it has them (else it shares the servers', which
# activate nothing); the sound server is found through PULSE_SERVER alone.
if [ -n "$command_runtime_dir" ]; then export XDG_RUNTIME_DIR=$command_runtime_dir; fi
if [ -n "$command_bus_set" ]; then export DBUS_SESSION_BUS_ADDRESS=$command_bus; fi

status=0
"$@" || status=$?
exit $status
