#!/usr/bin/env bash
# The tests leave the user's home folder and TMPDIR as they found them: test
# programs run with HOME and TMPDIR set to empty folders made here, inside a
# private desktop of their own (scripts/with-desktop, whose window manager,
# D-Bus services and sound server would write into them too), and both
# folders must still be empty when they end. Each program runs the tests
# named for it, in the environment given before it: tests that resolve
# standard paths and switch the autostart entry, the real program beside an
# editor (whose settings go through the D-Bus session), the clipboard tools,
# and the desktop tests that start browsers and copies of their own program,
# which they end.
#   home-left-as-found.sh <source folder> [NAME=VALUE]... <test program> <gtest filter> [[NAME=VALUE]... <test program> <gtest filter>]...
set -euo pipefail
source_dir=$1
shift
home=$(mktemp -d)
tmp=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$home" "$tmp" "$log"' EXIT
failed=0
while [ $# -ge 2 ]; do
  settings=()
  while [[ $1 =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do
    settings+=("$1")
    shift
  done
  program=$1
  filter=$2
  shift 2
  status=0
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" TMPDIR="$tmp" \
    "${settings[@]}" bash "$source_dir/scripts/with-desktop" "$program" --gtest_filter="$filter" >"$log" 2>&1 \
    || status=$?
  # The tests must have run: a program that fails, skips or finds no test of
  # the filter tested nothing here.
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' "$log"; then
    cat "$log"
    echo "$(basename "$program") --gtest_filter=$filter ended with $status"
    failed=1
  fi
done
for folder in home TMPDIR; do
  if [ "$folder" = home ]; then path=$home; else path=$tmp; fi
  left=$(cd "$path" && find . -mindepth 1 | sort)
  if [ -n "$left" ]; then
    echo "the tests left these in the $folder folder:"
    echo "$left"
    failed=1
  fi
done
exit "$failed"
