#!/usr/bin/env bash
# One run of the tray benchmark: starts a program, waits until its tray icon is
# embedded in the tray host's panel, lets it idle for a second, prints the time
# from start to tray icon and its resident memory, and ends it.
#   bench/QeltApp/tray-bench.sh <window class> <program> [args...]
# Needs a display with a tray host (trayer) running: see bench/QeltApp/run.
set -euo pipefail
class=$1
shift
start=$(date +%s%N)
"$@" >/dev/null 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 2000); do
  if xwininfo -root -tree 2>/dev/null | awk '/"panel" "trayer"/ {p=1; next} p && /\("'"$class"'" /{f=1} END {exit !f}'; then
    shown=$(date +%s%N)
    break
  fi
  sleep 0.005
done
if [ -z "$shown" ]; then
  kill "$pid" 2>/dev/null || true
  echo "no tray icon" >&2
  exit 1
fi
sleep 1
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "tray_ms=$(( (shown - start) / 1000000 )) rss_kb=$rss"
kill "$pid"
wait "$pid" 2>/dev/null || true
