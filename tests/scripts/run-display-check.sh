#!/usr/bin/env bash
# scripts/run without a display stops at once, with a clear message, before
# it installs packages or builds anything (both take long on a fresh machine).
# It runs here in a copy of the scripts whose bootstrap and cmake only leave a
# mark when called.
#   run-without-display.sh <source folder>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clone/scripts" "$work/bin"
cp "$source_dir/scripts/run" "$work/clone/scripts/run"
printf '#!/bin/sh\ntouch "%s/bootstrap-ran"\n' "$work" >"$work/clone/scripts/bootstrap"
printf '#!/bin/sh\ntouch "%s/cmake-ran"\n' "$work" >"$work/bin/cmake"
chmod +x "$work/clone/scripts/bootstrap" "$work/bin/cmake"

status=0
env -u DISPLAY PATH="$work/bin:$PATH" bash "$work/clone/scripts/run" >"$work/out" 2>&1 || status=$?
failed=0
if [ "$status" -ne 1 ]; then
  echo "scripts/run ended with $status, not 1"
  failed=1
fi
if ! grep -q "DISPLAY is not set" "$work/out"; then
  echo "scripts/run did not say that DISPLAY is not set:"
  cat "$work/out"
  failed=1
fi
for step in bootstrap cmake; do
  if [ -e "$work/$step-ran" ]; then
    echo "scripts/run ran $step before it checked the display"
    failed=1
  fi
done
exit "$failed"
