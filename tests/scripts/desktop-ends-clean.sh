#!/usr/bin/env bash
# scripts/with-desktop leaves nothing behind however it ends: when its command
# ends, on Ctrl+C (SIGINT to its whole process group, as a terminal sends it),
# and on SIGINT, SIGTERM (a time limit's) or SIGHUP (a closed terminal's) sent
# to the script alone while its command runs. After each, the TMPDIR it was
# given (an empty folder made here) is empty again (the session bus's socket
# lies there too, not in /tmp beside it), the X server's socket and lock are
# gone, the script ended as the signal ends a program, and no program
# of the desktop still runs: each carries a mark in its environment given to
# the script here, which programs that leave the process tree (the keyring
# daemonizes) keep too. The command stands in for a test program (see
# tests/common/TestEnvironment.cpp): a folder of its own in TMPDIR, removed
# by a guard outside its process tree once the program has ended, and a
# program it started that writes into the folder as it ends, asked to.
#   desktop-ends-clean.sh <source folder>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
mark_name=QELT_DESKTOP_END_CHECK
mark="$mark_name=$work"

# The stand-in: says the display once all is set up, then waits for its
# program, or ends it and ends.
cat >"$work/program" <<'PROGRAM'
set -u
folder=$(mktemp -d)
# The guard reads a pipe until the program's end of it closes; it runs in a
# session of its own, as a background job of a shell that has ended.
exec 3> >(exec setsid sh -c '(cat >/dev/null; rm -rf -- "$1") <&3 3<&- &' guard "$folder" 3<&0)
# The program it starts does not hold the pipe, ends at Ctrl+C as programs
# do, and asked to end, ends a moment later, writing into the folder.
env --default-signal=INT sh -c 'trap "sleep 0.5; mkdir -p \"\$1/written-at-its-end\"; exit 0" TERM
  while :; do sleep 1; done' started "$folder" 3>&- &
started=$!
echo "$DBUS_SESSION_BUS_ADDRESS" >"$1.bus"
echo "${DISPLAY#:}" >"$1.part" && mv "$1.part" "$1"
if [ "$2" = end ]; then kill -TERM "$started"; fi
wait
PROGRAM

# The processes that carry the mark (grep runs without it, so it is not one
# of them; a process that ended and waits to be reaped has no environment).
marked() {
  env -u "$mark_name" grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
describe() { # pid...
  local pid
  for pid in "$@"; do
    echo "  $pid: $(tr '\0\n' '  ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-100)"
  done
}
# Ends what a case left running, so that the next starts clean and nothing
# stays after this script.
end_marked() {
  local left
  left=$(marked)
  [ -n "$left" ] || return 0
  # shellcheck disable=SC2086
  kill -TERM $left 2>/dev/null || true
  for _ in $(seq 1 100); do
    left=$(marked)
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $left 2>/dev/null || true
}
desktop_pid=
finish() {
  if [ -n "$desktop_pid" ]; then kill -KILL "$desktop_pid" 2>/dev/null || true; fi
  end_marked
  rm -rf "$work"
}
trap finish EXIT

# Waits up to a minute for the condition (a command) to hold.
wait_for() {
  for _ in $(seq 1 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}
has_ended() { ! kill -0 "$desktop_pid" 2>/dev/null; }
is_ready() { [ -s "$work/display" ] || has_ended; }

failed=0
# name | how it ends: "command" (the command ends by itself), or the signal and
# whom it goes to ("group": the script's process group, as Ctrl+C)
cases=(
  "the command ends|command"
  "Ctrl+C|INT group"
  "SIGINT|INT script"
  "SIGTERM|TERM script"
  "SIGHUP|HUP script"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name how <<<"$case"
  tmp="$work/tmp"
  mkdir -p "$tmp"
  rm -f "$work/display" "$work/display.bus"
  ending=wait
  if [ "$how" = command ]; then ending=end; fi
  # A process group of its own, as a command a terminal runs, and the
  # signals' default handling whatever this script was started with.
  env --default-signal=INT,QUIT,TERM,HUP "$mark" TMPDIR="$tmp" \
    setsid bash "$source_dir/scripts/with-desktop" bash "$work/program" "$work/display" "$ending" >"$work/out" 2>&1 &
  desktop_pid=$!
  if ! wait_for is_ready || [ ! -s "$work/display" ]; then
    echo "$name: the desktop's command did not start"
    cat "$work/out"
    exit 1
  fi
  display=$(cat "$work/display")
  # The session bus's socket lies in the desktop's own folder, in TMPDIR,
  # never in /tmp beside it: it goes with the folder.
  bus=$(cat "$work/display.bus")
  case "$bus" in
  "unix:path=$tmp/"*) ;;
  *)
    echo "$name: the session bus listens outside TMPDIR: $bus"
    failed=1
    ;;
  esac
  # The desktop's X server, as its lock names it.
  server=$( { tr -d ' \n' <"/tmp/.X$display-lock"; } 2>/dev/null || true)
  expected=0
  if [ "$how" != command ]; then
    if [ "$(ps -o pgid= -p "$desktop_pid" | tr -d ' ')" != "$desktop_pid" ]; then
      echo "$name: the script does not lead a process group of its own"
      exit 1
    fi
    read -r signal whom <<<"$how"
    if [ "$whom" = group ]; then
      kill -s "$signal" -- "-$desktop_pid"
    else
      kill -s "$signal" "$desktop_pid"
    fi
    expected=$((128 + $(kill -l "$signal")))
  fi
  # (Quietly: the shell would report a signal's end on its own.)
  if ! wait_for has_ended 2>/dev/null; then
    echo "$name: with-desktop did not end within a minute"
    failed=1
    kill -KILL "$desktop_pid" 2>/dev/null || true
  fi
  status=0
  { wait "$desktop_pid"; } 2>/dev/null || status=$?
  desktop_pid=
  if [ "$status" -ne "$expected" ]; then
    echo "$name: with-desktop ended with $status, not $expected"
    cat "$work/out"
    failed=1
  fi
  left=$(cd "$tmp" && find . -mindepth 1 | sort)
  if [ -n "$left" ]; then
    echo "$name: these were left in TMPDIR:"
    echo "$left"
    failed=1
  fi
  # What the X server leaves when it does not end cleanly: its socket,
  # which nobody listens on any more, and its lock. Another desktop on this
  # machine may meanwhile take the display this one freed, with a socket and
  # a lock of its own: those belong to a server that runs.
  socket="/tmp/.X11-unix/X$display"
  if [ -e "$socket" ] && ! awk -v path="$socket" '$8 == path { found = 1 } END { exit !found }' /proc/net/unix; then
    echo "$name: the X server's $socket was left"
    failed=1
  fi
  lock="/tmp/.X$display-lock"
  owner=$( { tr -d ' \n' <"$lock"; } 2>/dev/null || true)
  if [ -e "$lock" ] && { [ -z "$owner" ] || [ "$owner" = "$server" ] || ! kill -0 "$owner" 2>/dev/null; }; then
    echo "$name: the X server's $lock was left"
    failed=1
  fi
  # shellcheck disable=SC2046
  running=$(describe $(marked))
  if [ -n "$running" ]; then
    echo "$name: these programs of the desktop still run:"
    echo "$running"
    failed=1
  fi
  end_marked
  rm -rf "$tmp"
done
exit "$failed"
