#!/usr/bin/env bash
# run-on-x.sh [--screen WIDTHxHEIGHT] PROGRAM [ARGS...]: runs PROGRAM on an X server of its own
# (Xvfb on a free display, with openbox as the window manager) on Qt's xcb platform, and exits
# with PROGRAM's status. Every run has its own server, so focus and activation in one test never
# reach another. The screen is 1280x800 pixels unless --screen names another size.
set -u
screen=1280x800
if [ "${1:-}" = --screen ]; then
  [[ "${2:-}" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "run-on-x: --screen takes WIDTHxHEIGHT, such as 1024x768" >&2; exit 2; }
  screen=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--screen WIDTHxHEIGHT] PROGRAM [ARGS...]" >&2; exit 2; }

for tool in Xvfb openbox xprop xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "run-on-x: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 125; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/run-on-x.XXXXXX") || exit 1
xvfb_pid="" wm_pid="" prog_pid=""

stop() {  # pid: ends a process we started and waits for it
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  stop "$prog_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {  # message: says why the X server is not there, with its log
  echo "run-on-x: $1" >&2
  for log in "$work"/xvfb.log "$work"/openbox.log; do
    [ -s "$log" ] && sed "s|^|run-on-x: $(basename "$log"): |" "$log" >&2
  done
  exit 125
}

# Xvfb picks a free display itself and writes its number to the pipe once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 60 display <"$work/display"
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"

# Dialogs take typed keys and windows become active only with a window manager. Openbox names
# itself on the root window before it takes on windows; a window mapped in between stays
# unmanaged and never becomes active, so wait for the command it runs once it is running.
openbox --sm-disable --startup "touch '$work/wm-running'" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 600); do
  [ -e "$work/wm-running" ] && break
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended at once"
  sleep 0.05
done
[ -e "$work/wm-running" ] || fail "openbox did not come up"
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox does not name itself"

# Waiting in the background keeps the traps live while the program runs.
# On X, a library of the GL stack that Qt loads and unloads again leaves an allocation that
# LeakSanitizer can no longer name; the offscreen runs of the same tests check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
QT_QPA_PLATFORM=xcb "$@" &
prog_pid=$!
wait "$prog_pid"
status=$?
prog_pid=""

# A key sent to a window that closed can stay held on the server.
if command -v xdotool >/dev/null; then
  xdotool keyup Shift_L Shift_R Control_L Control_R Alt_L Alt_R Super_L Super_R 2>/dev/null
fi
exit "$status"
