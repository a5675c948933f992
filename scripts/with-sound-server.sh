#!/usr/bin/env bash
# Runs a command beside a private sound server (PulseAudio), never the machine's own: an output
# and a microphone that play only what the command's tests put into them.
# Usage: with-sound-server.sh [--] command [args...]
# The command gets:
#   PULSE_SERVER                 the private server's socket
#   VORLIX_TEST_DESKTOP_SINK     the default output (48 kHz stereo); its monitor is the desktop's sound
#   VORLIX_TEST_MIC_SINK         an output whose sound the microphone hears
#   VORLIX_TEST_MIC              the microphone, the default input
#   VORLIX_SOUND_SERVER_PIDS     the sound server's process, so that a test can stop or kill it
# and keeps its own XDG_RUNTIME_DIR and session bus (an X or Wayland wrapper's).
set -euo pipefail
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: with-sound-server.sh [--] command [args...]" >&2; exit 2; }

desktop_sink=vorlix_desktop
mic_sink=vorlix_mic_in
mic=vorlix_mic
# Long enough for a loaded two-core machine; only a broken server takes this long.
patience_tenths=600
harness=with-sound-server
log_label="the servers' log"
# shellcheck source=scripts/harness-lib.sh
source "$(dirname "$0")/harness-lib.sh"

# The server must never find or register on the caller's servers.
unset PULSE_SERVER

folder=
log=
pids=()
cleanup() {
  set +e  # clean up all there is, whatever fails on the way
  # A test may have stopped or killed the server already.
  end_all "${pids[@]}"
  local pid
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "$folder" ]; then rm -rf "$folder"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

folder=$(mktemp -d /tmp/vorlix-sound.XXXXXX)
chmod 700 "$folder"
log=$folder/servers.log
: >"$log"

# PulseAudio itself, not PipeWire's PulseAudio service: on a loaded machine PipeWire's null sinks
# run a few per cent slow and their latency reports wander by tens of milliseconds, which hides
# the very drift and offsets the sound tests measure. Nothing but the listed modules is loaded,
# and its folders (HOME for its cookie and state) are the run's own.
socket=$folder/native
env -u DBUS_SESSION_BUS_ADDRESS HOME="$folder" XDG_RUNTIME_DIR="$folder" \
  XDG_CONFIG_HOME="$folder/config" XDG_STATE_HOME="$folder/state" \
  pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
  --disallow-exit --log-target=stderr \
  --load="module-native-protocol-unix socket=$socket auth-anonymous=1" >>"$log" 2>&1 &
pids+=($!)
pulse_pid=$!
export PULSE_SERVER="unix:$socket"
wait_for "pulseaudio" "$pulse_pid" pactl info

load_module() {
  pactl load-module "$@" >/dev/null || fail "pactl load-module $*: refused"
}
default_is() {  # sink|source, name
  [ "$(pactl "get-default-$1")" = "$2" ]
}
set_default() {  # sink|source, name
  pactl "set-default-$1" "$2" && default_is "$1" "$2"
}
load_module module-null-sink sink_name=$desktop_sink rate=48000 channels=2 norewinds=1
load_module module-null-sink sink_name=$mic_sink rate=48000 channels=2 norewinds=1
load_module module-remap-source master=$mic_sink.monitor source_name=$mic
set_default sink $desktop_sink || fail "the default output $desktop_sink: refused"
set_default source $mic || fail "the default input $mic: refused"

export VORLIX_TEST_DESKTOP_SINK=$desktop_sink VORLIX_TEST_MIC_SINK=$mic_sink VORLIX_TEST_MIC=$mic
export VORLIX_SOUND_SERVER_PIDS=$pulse_pid

status=0
"$@" || status=$?
exit $status
