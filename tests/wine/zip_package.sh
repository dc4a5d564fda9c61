#!/bin/sh
# Makes the Windows ZIP and checks it: the exe, the README and the manual
# page as text are inside, and the exe, unpacked, derives a known password
# under wine.
#   zip_package.sh BUILD_DIR WINE64 PASSWORD_TABLE
set -eu
build=$1 wine64=$2 table=$3
expected=$(awk -F'\t' '$5 == "typical" { print $4 }' "$table")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -f "$build"/quenvale-*-windows-x86_64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/quenvale-0.1.0-windows-x86_64.zip)
(cd "$scratch" && cmake -E tar xf "$zip")
top=$scratch/quenvale-0.1.0-windows-x86_64
for f in bin/quenvale.exe README.md quenvale.1.txt; do
  [ -s "$top/$f" ] || { echo "missing from the zip: $f"; exit 1; }
done
grep -q 'Windows' "$top/README.md" || { echo "the README has no Windows section"; exit 1; }
# Rendered text, not the page's source: no roff requests left.
if grep -q '^\.TH' "$top/quenvale.1.txt"; then
  command -v groff >/dev/null && { echo "groff is there but the manual page is not rendered"; exit 1; }
fi
grep -q 'NAME' "$top/quenvale.1.txt" || { echo "the manual page has no NAME"; exit 1; }

out=$("$wine64" "$top/bin/quenvale.exe" 'my master password' github.com </dev/null)
line=$(printf '%s\n' "$out" | sed -n 3p)
[ "$line" = "$expected" ] || { echo "wrong output from the unpacked exe: $out"; exit 1; }
