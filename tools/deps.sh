#!/usr/bin/env bash
# Checks the build and test dependencies; installs the missing ones with
# apt-get when run as root, otherwise prints the command to run and fails.
set -u
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
if ! pkg-config --exists ncursesw 2>/dev/null; then missing+=(libncurses-dev); fi
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" || exit 1
  exit 0
fi
echo "Missing build or test dependencies. Install them with:" >&2
echo "  sudo apt-get install ${missing[*]}" >&2
exit 1
