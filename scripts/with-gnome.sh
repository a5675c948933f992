#!/usr/bin/env bash
# Runs a command on a private headless GNOME desktop: gnome-shell with one virtual 1920x1080 monitor
# and its Xwayland, a session bus, a second private bus standing in for the system bus, the
# accessibility bus, PipeWire with WirePlumber, and the desktop portal with its GNOME backend,
# handed over only once all of them answer.
# Usage: with-gnome.sh [--] command [args...]
# The command gets WAYLAND_DISPLAY (an absolute path), DISPLAY (the shell's Xwayland), XAUTHORITY
# (Xwayland's cookie), XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE=wayland and
# XDG_CURRENT_DESKTOP=GNOME, and no AT_SPI_BUS_ADDRESS: AT-SPI clients find the desktop's
# accessibility bus through its session bus. HOME and the rest stay the caller's: a test gives the
# program a HOME or XDG_STATE_HOME of its own where it keeps state. The script exits with the
# command's status. VORLIX_GNOME_LOG=FILE keeps the desktop's log there.
#
# Everything runs as the caller (as root the shell shows a banner at the top centre; its top bar
# has a clock). The screen-cast portal asks in a "Screen Share" dialog, which
# tests/support/answer_screen_share.py answers through the accessibility bus.

# Functions run by the traps look unused to shellcheck.
# shellcheck disable=SC2317

set -euo pipefail
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: with-gnome.sh [--] command [args...]" >&2
  exit 2
fi
# Long enough for a loaded two-core machine; only a desktop that is broken takes this long.
patience_tenths=600
# A session mode of our own: the user's, without the overview it would start in (and which hides
# every window).
mode=vorlix-headless
harness=with-gnome
log_label="the desktop's log"
# shellcheck source=scripts/harness-lib.sh
source "$(dirname "$0")/harness-lib.sh"

pids=()  # what we started, in order; stopped in reverse
session_dir=
log=
shell_pid=
x_displays=()

# Services the buses started on demand (the permission store, dconf, the GTK backend, the
# accessibility registry) are re-parented away from them, and the command may leave some of its own
# behind: whatever has our runtime folder is ours. This script never exports it, so neither it nor
# its helpers match.
leftovers() {
  grep -lzxF "XDG_RUNTIME_DIR=$session_dir" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}
# Mutter leaves its X displays' lock files and sockets behind; a lock that names a process other
# than our shell belongs by now to a desktop that took the number over.
remove_x_leftovers() {
  local n owner
  for n in "${x_displays[@]}"; do
    owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$n-lock") || continue
    if [ "$owner" = "$shell_pid" ]; then rm -f "/tmp/.X11-unix/X$n" "/tmp/.X$n-lock"; fi
  done
}
cleanup() {
  set +e  # clean up all there is, whatever fails on the way
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  if [ -n "$session_dir" ]; then
    # shellcheck disable=SC2046 # a list of numbers
    end_all $(leftovers)
    if [ ${#x_displays[@]} -gt 0 ]; then remove_x_leftovers; fi
  fi
  if [ -n "${VORLIX_GNOME_LOG:-}" ] && [ -n "$log" ] && [ -s "$log" ]; then cp "$log" "$VORLIX_GNOME_LOG"; fi
  if [ -n "$session_dir" ]; then rm -rf "$session_dir"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

session_dir=$(mktemp -d /tmp/vorlix-gnome.XXXXXX)
chmod 700 "$session_dir"
log=$session_dir/desktop.log
: >"$log"
# Every copy has a runtime folder of its own, but the name shows in the shell's log and in the
# Wayland clients' errors: one per desktop makes them easy to tell apart.
wayland_name=wayland-${session_dir##*/}
mkdir -p "$session_dir/share/gnome-shell/modes"
echo '{"parentMode": "user", "hasOverview": false}' >"$session_dir/share/gnome-shell/modes/$mode.json"
# Mutter refuses an X socket folder that is not world-writable and sticky, and makes a missing one
# itself under the umask, which leaves it without either (a later run then fails).
# Only its owner (root, as a rule) can put it right.
mkdir -p /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix 2>/dev/null || true

# Clean environments for the desktop's processes: nothing of the caller's (another python3 or
# library path first, a DISPLAY) leaks in. The buses hand their own environment to the services
# they start, so they get one too. The desktop keeps its settings and its portal permissions (the
# restore tokens among them) in its own folder, for its own life.
base_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
bus=$session_dir/bus
system_bus=$session_dir/system-bus
clean_env=(env -i HOME="$session_dir" PATH="$base_path" LANG=C.UTF-8 XDG_RUNTIME_DIR="$session_dir"
  XDG_CONFIG_HOME="$session_dir/config" XDG_DATA_HOME="$session_dir/data" XDG_CACHE_HOME="$session_dir/cache"
  XDG_STATE_HOME="$session_dir/state" XDG_DATA_DIRS="$session_dir/share:/usr/local/share:/usr/share"
  XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME DBUS_SYSTEM_BUS_ADDRESS="unix:path=$system_bus")

"${clean_env[@]}" dbus-daemon --session --nofork --address="unix:path=$bus" >>"$log" 2>&1 &
pids+=($!)
wait_for "the session bus" "$!" test -S "$bus"
# The shell stops without a system bus (it asks logind there); a bus of our own is enough.
"${clean_env[@]}" dbus-daemon --session --nofork --address="unix:path=$system_bus" >>"$log" 2>&1 &
pids+=($!)
wait_for "the system bus" "$!" test -S "$system_bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"

desktop_env=("${clean_env[@]}" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")

name_owned() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# The accessibility bus, up before any application asks for it, so that the portal's dialog is
# on it from the start.
"${desktop_env[@]}" /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
pids+=($!)
wait_for "the accessibility bus" "$!" name_owned org.a11y.Bus

"${desktop_env[@]}" pipewire >>"$log" 2>&1 &
pids+=($!)
wait_for "pipewire" "$!" test -S "$session_dir/pipewire-0"
"${desktop_env[@]}" wireplumber >>"$log" 2>&1 &
pids+=($!)

"${desktop_env[@]}" gnome-shell --headless --wayland --virtual-monitor 1920x1080 \
  --wayland-display="$wayland_name" --mode="$mode" >>"$log" 2>&1 &
pids+=($!)
shell_pid=$!
# Xwayland comes at once; the shell names its display, and the one it keeps for its own services:
# "Using public X11 display :N, (using :M for managed services)".
x_display_line() { grep -m1 -o 'Using public X11 display :[0-9]*, (using :[0-9]*' "$log"; }
quietly() { "$@" >/dev/null; }
wait_for "the shell's Xwayland" "$shell_pid" quietly x_display_line
read -r -a x_displays <<<"$(x_display_line | grep -o ':[0-9]*' | tr -d : | tr '\n' ' ')"
DISPLAY=:${x_displays[0]}
wait_for "the shell" "$shell_pid" grep -q 'GNOME Shell started' "$log"
WAYLAND_DISPLAY=$session_dir/$wayland_name
wait_for "the shell's Wayland display" "$shell_pid" test -S "$WAYLAND_DISPLAY"
x_cookie() {
  local f
  for f in "$session_dir"/.mutter-Xwaylandauth.*; do [ -s "$f" ] && { printf '%s\n' "$f"; return 0; }; done
  return 1
}
wait_for "Xwayland's cookie" "$shell_pid" quietly x_cookie
XAUTHORITY=$(x_cookie)
x_answers() { DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY xdpyinfo >/dev/null 2>&1; }
wait_for "Xwayland" "$shell_pid" x_answers
# What the screen cast and gnome-screenshot ask of the shell.
wait_for "the shell's screen cast" "$shell_pid" name_owned org.gnome.Mutter.ScreenCast
wait_for "the shell's screenshots" "$shell_pid" name_owned org.gnome.Shell.Screenshot

desktop_env+=(WAYLAND_DISPLAY="$WAYLAND_DISPLAY" DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY")
"${desktop_env[@]}" dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY \
  XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR XDG_DATA_DIRS XDG_CONFIG_HOME XDG_DATA_HOME \
  XDG_CACHE_HOME XDG_STATE_HOME DBUS_SYSTEM_BUS_ADDRESS HOME >>"$log" 2>&1 ||
  fail "the session bus took no activation environment"

"${desktop_env[@]}" /usr/libexec/xdg-desktop-portal-gnome >>"$log" 2>&1 &
pids+=($!)
# Owned before the portal starts, or the portal would have the bus start another one.
wait_for "xdg-desktop-portal-gnome" "$!" name_owned org.freedesktop.impl.portal.desktop.gnome
# Only the backends this desktop has: the front end would else fall back, for an interface that
# neither offers (GlobalShortcuts), to whatever other desktop's backend the machine has installed,
# and the bus would start that.
portals=$session_dir/portals
mkdir -p "$portals"
cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$portals/"
if [ -e /usr/share/xdg-desktop-portal/portals/gtk.portal ]; then
  cp /usr/share/xdg-desktop-portal/portals/gtk.portal "$portals/"
fi
"${desktop_env[@]}" XDG_DESKTOP_PORTAL_DIR="$portals" /usr/libexec/xdg-desktop-portal >>"$log" 2>&1 &
pids+=($!)
wait_for "xdg-desktop-portal" "$!" name_owned org.freedesktop.portal.Desktop

# Exported for the command alone: the clean-up knows the desktop's processes by their runtime
# folder, and this script's helpers must not have it. The command runs in the background, with our
# standard input, so that a TERM or INT for this script is acted on at once, not when it ends.
exec 3<&0
(
  unset AT_SPI_BUS_ADDRESS
  export WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_RUNTIME_DIR=$session_dir XDG_SESSION_TYPE=wayland \
    XDG_CURRENT_DESKTOP=GNOME
  exec "$@" <&3 3<&-
) &
pids+=($!)
status=0
wait $! || status=$?
unset 'pids[-1]'  # reaped: its number may be another process's by now
exit $status
