#!/bin/sh
# Runs the README's --copy example that is marked to run as written with no
# display, and compares what it prints with what the README shows.
#   readme_copy_test.sh README PROGRAM [EMULATOR]
# The README's program path (build/release/cmd/quenvale) stands for PROGRAM,
# run under EMULATOR when one is given.
set -eu
readme=$1 program=$2 emulator=${3:-}
block=$(awk '/^<!-- Run as written, with no display/ { marked = 1; next }
             marked && /^```/ { if (inside) exit; inside = 1; next }
             inside { print }' "$readme")
command=$(printf '%s\n' "$block" | sed -n '1s/^\$ //p')
expected=$(printf '%s\n' "$block" | sed 1d)
if [ -z "$command" ] || [ -z "$expected" ]; then
  echo "no marked example in $readme"
  exit 1
fi
case $command in
  *build/release/cmd/quenvale*) ;;
  *) echo "the example does not run build/release/cmd/quenvale: $command"; exit 1 ;;
esac
run=$(printf '%s\n' "$command" | sed "s|build/release/cmd/quenvale|${emulator:+$emulator }$program|")
actual=$(env -u DISPLAY -u WAYLAND_DISPLAY sh -c "$run" 2>&1)
if [ "$actual" != "$expected" ]; then
  printf 'The README shows:\n%s\nRun as written with no display:\n%s\n' "$expected" "$actual"
  exit 1
fi
