#!/usr/bin/env bash
# scripts/run checks the display before it installs packages or builds
# anything (both take long on a fresh machine): without DISPLAY, or with one
# that nobody serves, it says so in one line in the session's language and
# ends with 1; with the desktop's own display it goes on. Each way of asking
# the X server is tried: xdpyinfo as the tests install it, libX11 through
# python3 alone, and the server's socket with neither. It runs in a copy of
# the scripts whose bootstrap and cmake only leave a mark when called, with a
# PATH that holds the commands of the case and nothing else.
#   run-display-check.sh <source folder>
# Runs under scripts/with-desktop: $DISPLAY is a display that is served.
set -euo pipefail
source_dir=$1
if [ -z "${DISPLAY:-}" ]; then
  echo "no DISPLAY: run this under scripts/with-desktop"
  exit 1
fi
served=$DISPLAY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clone/scripts" "$work/stubs"
cp "$source_dir/scripts/run" "$work/clone/scripts/run"
printf '#!/bin/sh\n: >"%s/bootstrap-ran"\n' "$work" >"$work/clone/scripts/bootstrap"
printf '#!/bin/sh\n: >"%s/cmake-ran"\n' "$work" >"$work/stubs/cmake"
chmod +x "$work/clone/scripts/bootstrap" "$work/stubs/cmake"

# A display number with neither a server's socket nor its lock.
free=150
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
nobodys=":$free"

# The commands scripts/run calls, with those of the way of asking: a folder
# of links to the system's own (not a user's python3 shim, say).
tools_for() { # asking-way
  local folder="$work/tools-$1"
  if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    local tools=(bash dirname timeout dpkg-query grep nproc)
    case "$1" in
      installed) tools+=(xdpyinfo python3) ;;
      python) tools+=(python3) ;;
      socket) ;;
    esac
    for tool in "${tools[@]}"; do
      local path
      path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$tool") || { echo "$tool is missing: run scripts/bootstrap --tests" >&2; return 1; }
      ln -s "$path" "$folder/$tool"
    done
    ln -s "$work/stubs/cmake" "$folder/cmake"
  fi
  echo "$folder"
}

failed=0
# asking-way  display  LANG  says (empty: goes on to the build)
cases=(
  "installed|-|en_US.UTF-8|Qelt needs an X11 session: DISPLAY is not set."
  "socket|-|zh_CN.UTF-8|Qelt 需要 X11 会话：没有设置 DISPLAY。"
  "installed|$nobodys|en_US.UTF-8|Qelt cannot open the X11 display “$nobodys”"
  "installed|$nobodys|zh_CN.UTF-8|Qelt 打不开 X11 显示“$nobodys”"
  "python|$nobodys|en_US.UTF-8|Qelt cannot open the X11 display “$nobodys”"
  "socket|$nobodys|zh_CN.UTF-8|Qelt 打不开 X11 显示“$nobodys”"
  "installed|$served|en_US.UTF-8|"
  "python|$served|zh_CN.UTF-8|"
  "socket|$served|en_US.UTF-8|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r way display language says <<<"$case"
  name="$way, DISPLAY=$display, LANG=$language"
  rm -f "$work/bootstrap-ran" "$work/cmake-ran"
  tools=$(tools_for "$way")
  environment=(env -i HOME="$HOME" PATH="$tools" LANG="$language")
  if [ "$display" != "-" ]; then environment+=(DISPLAY="$display"); fi
  if [ -n "${XAUTHORITY:-}" ]; then environment+=(XAUTHORITY="$XAUTHORITY"); fi
  status=0
  "${environment[@]}" "$BASH" "$work/clone/scripts/run" >"$work/out" 2>&1 || status=$?
  if [ -n "$says" ]; then
    if [ "$status" -ne 1 ]; then
      echo "$name: scripts/run ended with $status, not 1"
      failed=1
    fi
    if [ "$(head -n 1 "$work/out")" != "$(cat "$work/out")" ] || ! grep -qF "$says" "$work/out"; then
      echo "$name: scripts/run did not say in one line: $says"
      cat "$work/out"
      failed=1
    fi
    for step in bootstrap cmake; do
      if [ -e "$work/$step-ran" ]; then
        echo "$name: scripts/run ran $step before it checked the display"
        failed=1
      fi
    done
  else
    # Past the check it installs, configures and builds (stubs here), then
    # finds no program to start in the copy.
    for step in bootstrap cmake; do
      if [ ! -e "$work/$step-ran" ]; then
        echo "$name: scripts/run stopped before $step on a display that is served (it ended with $status):"
        cat "$work/out"
        failed=1
      fi
    done
  fi
done
exit "$failed"
