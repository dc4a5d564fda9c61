#!/bin/sh
# Fails on any line wider than 80 columns, as a terminal shows it (a Chinese
# character takes two), in `quenvale --help` and in the manual page rendered
# as man renders it for an 80-column terminal.
#   width_test.sh PAGE COMMAND...   (COMMAND: the program, with its emulator)
set -eu
page=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$@" --help >"$scratch/help"
groff -man -t -K utf8 -Tutf8 -P-cbou -rLL=78n "$page" >"$scratch/page"
status=0
for text in help page; do
  [ -s "$scratch/$text" ] || { echo "no $text text"; exit 1; }
  while IFS= read -r line; do
    width=$(printf '%s' "$line" | LC_ALL=C.UTF-8 wc -L)
    if [ "$width" -gt 80 ]; then
      echo "$text: $width columns: $line"
      status=1
    fi
  done <"$scratch/$text"
done
exit $status
