#!/usr/bin/env bash
# The tests leave the user's home folder as they found it: test programs run
# with HOME set to an empty folder made here, inside a private desktop of
# their own (scripts/with-desktop, whose window manager, D-Bus services and
# sound server would write into the home too), and the folder must still be
# empty when they end. Each program runs the tests named for it: tests that
# resolve standard paths and switch the autostart entry, the real program
# beside an editor (whose settings go through the D-Bus session), and the
# clipboard tools.
#   home-left-as-found.sh <source folder> <test program> <gtest filter> [<test program> <gtest filter>]...
set -euo pipefail
source_dir=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home" "$home.log"' EXIT
failed=0
while [ $# -ge 2 ]; do
  program=$1
  filter=$2
  shift 2
  status=0
  env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
    bash "$source_dir/scripts/with-desktop" "$program" --gtest_filter="$filter" >"$home.log" 2>&1 || status=$?
  # The tests must have run: a program that fails, skips or finds no test of
  # the filter tested nothing here.
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' "$home.log"; then
    cat "$home.log"
    echo "$(basename "$program") --gtest_filter=$filter ended with $status"
    failed=1
  fi
  rm -f "$home.log"
done
left=$(cd "$home" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
  echo "the tests left these in the home folder:"
  echo "$left"
  failed=1
fi
exit "$failed"
