#!/usr/bin/env bash
# Sound benchmark, on a private 1920x1080 Xvfb desktop beside a private sound server:
#  - what recording sound costs: the whole screen at 1080p and FPS fps with a window moving over a
#    busy desktop and a tone playing into the desktop's output and into the microphone, with
#    --audio both against --audio none, into AVI (Video 1, PCM) and Matroska (H.264, Opus): frames
#    written against the slots of the time, CPU seconds per recorded second, and the difference
#    the sound makes;
#  - staying in step over a long recording: flash_and_beep flashes and beeps every ten seconds for
#    DRIFT_MINUTES minutes under a 25 fps recording with --audio desktop; its first and last events'
#    offsets (flash frame against beep onset) and the drift between them, per hour.
# Takes SECONDS x 4 plus DRIFT_MINUTES minutes; run it on a quiet machine, and read the figures as
# relative ones on a shared one.
#
#   bench/sound/run_sound_bench.sh BUILD_DIR [SECONDS] [FPS] [DRIFT_MINUTES]
#
# VORLIX_BENCH_PARTS="cost drift" chooses the parts (both by default; DRIFT_MINUTES 0 skips drift).
# Needs in BUILD_DIR: vorlix, bench/recording/recording_scene, and the tests' build:
# tests/e2e/flash_and_beep, tests/e2e/flash_and_beep_offsets.
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS] [FPS] [DRIFT_MINUTES]}" && pwd)
seconds=${2:-10}
fps=${3:-50}
drift_minutes=${4:-10}
parts=${VORLIX_BENCH_PARTS:-cost drift}
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts

# Once more inside the private desktop and sound server.
if [ "${VORLIX_SOUND_BENCH_INSIDE:-0}" != 1 ]; then
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at start"
  VORLIX_SOUND_BENCH_INSIDE=1 exec "$scripts/with-xserver.sh" --size 1920x1080 -- \
    "$scripts/with-sound-server.sh" -- bash "$0" "$@"
fi

work=$(mktemp -d /tmp/vorlix-sound-bench.XXXXXX)
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb
# No bus is autolaunched (and forked) as the recording starts: see the recording benchmark.
export DBUS_SESSION_BUS_ADDRESS=disabled:

time_field() { grep -F "$2" "$1" | head -n1 | awk -F': ' '{print $2}'; }

tone() {  # SINK FREQUENCY SECONDS: plays in the background
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$2:sample_rate=48000:duration=$3" -ac 2 "$work/tone$2.wav"
  paplay --device="$1" "$work/tone$2.wav" &
  children+=($!)
}

cost_row() {  # EXTENSION SOURCES
  local out="$work/cost.$1" times="$work/times" log="$work/log"
  rm -f "$out"
  /usr/bin/time -v -o "$times" "$build/vorlix" --record "$seconds" "$out" --fps "$fps" --no-cursor --audio "$2" \
    >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  local written dropped cpu sound
  written=$(sed -n 's/^frames written: //p' "$log")
  dropped=$(sed -n 's/^slots dropped: //p' "$log")
  cpu=$(awk -v u="$(time_field "$times" "User time")" -v s="$(time_field "$times" "System time")" -v t="$seconds" \
    'BEGIN{printf "%.2f", (u+s)/t}')
  sound=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$out" | head -n1)
  printf '%-5s %-8s %-10s %5s/%-5s %6.1f %% %8s %9s\n' "$1" "$2" "${sound:-none}" "$written" $((seconds * fps)) \
    "$(awk -v w="$written" -v s=$((seconds * fps)) 'BEGIN{print 100*w/s}')" "$dropped" "$cpu"
  last_cpu=$cpu
}

bench_cost() {
  "$build/bench/recording/recording_scene" --write-desktop "$work/desktop.png"
  display -window root "$work/desktop.png" || true  # sets the background, then exits with 1
  "$build/bench/recording/recording_scene" >/dev/null 2>&1 &
  children+=($!)
  tone "$VORLIX_TEST_DESKTOP_SINK" 1000 $((seconds * 5 + 60))
  tone "$VORLIX_TEST_MIC_SINK" 440 $((seconds * 5 + 60))
  sleep 1
  echo "== what sound costs: the whole 1920x1080 screen, $seconds s at $fps fps, tones playing =="
  printf '%-5s %-8s %-10s %11s %8s %8s %9s\n' file audio sound written ratio dropped "CPU s/s"
  local extension none both
  for extension in avi mkv; do
    cost_row $extension none
    none=$last_cpu
    cost_row $extension both
    both=$last_cpu
    echo "      the sound's CPU: $(awk -v a="$both" -v b="$none" 'BEGIN{printf "%+.2f", a-b}') s/s"
  done
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  children=()
  echo
}

bench_drift() {
  [ "$drift_minutes" -gt 0 ] || return 0
  local every=10 out="$work/drift.mkv" log="$work/drift.log"
  local count=$((drift_minutes * 60 / every))
  xsetroot -solid black
  echo "== staying in step: flash and beep every $every s for $drift_minutes min, 320x240 at 25 fps into .mkv =="
  "$build/vorlix" --record 0 "$out" --region 100,100,320,240 --fps 25 --no-cursor --audio desktop >"$log" 2>&1 &
  local vorlix=$!
  children+=($vorlix)
  for _ in $(seq 600); do [ -s "$out" ] && break; sleep 0.1; done
  sleep 2
  "$build/tests/e2e/flash_and_beep" --sink "$VORLIX_TEST_DESKTOP_SINK" --rect 80,80,360,280 --first 1 --flash-ms 300 \
    --every $every --count "$count" >"$work/events"
  kill -TERM $vorlix
  wait $vorlix || { cat "$log" >&2; return 1; }
  echo "the tool's own lag, flash shown after the beep (ms): $(awk '/^event/{printf "%.1f ", ($8-$4)*1000}' \
    "$work/events" | tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END{print "median " a[int((NR+1)/2)] ", max " a[NR]}')"
  "$build/tests/e2e/flash_and_beep_offsets" "$out" >"$work/offsets"
  head -n1 "$work/offsets"
  tail -n3 "$work/offsets"
  echo
}

for part in $parts; do
  case $part in
    cost) bench_cost ;;
    drift) bench_drift ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
