# shellcheck shell=bash
# Shell functions shared by the test harnesses (with-wayland.sh, with-gnome.sh,
# with-sound-server.sh): waiting for what they start, and stopping it, never for ever.
# The sourcing script sets `harness` (its name, for messages), `log` (the log whose tail a failure
# shows; may be empty until made), `log_label` (what that log is) and `patience_tenths`.

# Functions run by the traps and by wait_for look unused to shellcheck.
# shellcheck disable=SC2317,SC2154 # the sourcing script sets harness, log, log_label and patience_tenths

fail() {
  echo "$harness: $*" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "$harness: $log_label:" >&2
    tail -n 60 "$log" >&2
  fi
  exit 1
}

# Polls `condition...` (its output silenced) every tenth of a second; fails when `pid` ends or
# patience runs out.
wait_for() {  # what, pid, condition...
  local what=$1 pid=$2
  shift 2
  for _ in $(seq "$patience_tenths"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "$what: its process ended"
    sleep 0.1
  done
  fail "$what: not ready after $((patience_tenths / 10)) s"
}

descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}

# A process that has ended but is not yet reaped by its parent counts as gone.
alive() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Ends the given processes (a stopped one is let go on first), polls until they are gone, and
# kills what is left after five seconds.
end_all() {
  local p left=()
  [ $# -gt 0 ] || return 0
  for p in "$@"; do
    if alive "$p"; then kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; fi
  done
  for _ in $(seq 50); do
    left=()
    for p in "$@"; do
      if alive "$p"; then left+=("$p"); fi
    done
    [ ${#left[@]} -gt 0 ] || return 0
    sleep 0.1
  done
  for p in "${left[@]}"; do kill -KILL "$p" 2>/dev/null; done
}

# Stops a process we started and what it started on its own (which is not ours to wait for: each
# goes with its parent, and what is still there then is ended too).
stop() {
  local pid=$1 rest
  rest=$(descendants "$pid")
  end_all "$pid"
  wait "$pid" 2>/dev/null
  # shellcheck disable=SC2086 # a list of numbers
  end_all $rest
}
