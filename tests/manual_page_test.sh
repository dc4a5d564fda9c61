#!/bin/sh
# Renders the manual page for a UTF-8 terminal and fails on any warning.
set -eu
page=$1
warnings=$(groff -man -t -ww -z -K utf8 -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
grep -q '^\.SH SYNOPSIS' "$page"
